// The self-contained Linux folder (packaging/linux-folder/build.sh) as a user
// gets it: unpacked from its archive, with its demo payload on X11 (bare Xvfb)
// in German, and with a vendor's payload in its place, as its recipe says, on
// Wayland (weston) in English; started in a mount namespace where the Qt
// packages (Qt's translations among them) and every package the folder
// carries a library of are hidden, in a session whose
// QT_PLUGIN_PATH, QT_QPA_PLATFORM_PLUGIN_PATH and LD_LIBRARY_PATH lead to
// plugins and libraries that end any process that loads them. The same
// session first ends the program of the build folder, which Qt and the
// dynamic loader serve in their usual order: the broken plugins and
// libraries are picked wherever they are searched.
//
// ZOR_DESKTOP_SCREENSHOTS=folder keeps the screenshots of the folder's program
// at start, with the create question up and, with the demo payload, of the
// installed stand-in ("Bundle-BareXDemoPayloadInGerman-start.png",
// "...-question.png", "...-installed.png").

#include "tests/desktops/desktop.h"

#include <QString>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <sys/wait.h>
#include <unistd.h>

namespace zor::desktops {
namespace {

using namespace std::chrono_literals;
using e2e::ChildOptions;
using e2e::ChildProcess;
using e2e::CommandResult;
using e2e::PollUntil;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::TempFolder;

const std::filesystem::path kArchive = ZOR_BUNDLE_ARCHIVE;

// The vendor's ZOR.exe: records its environment, then where it was started,
// with the shell's own commands alone (the namespace hides the libraries of
// most others).
constexpr const char *kVendorProgram = "#!/bin/sh\n"
                                       "export -p >zor-environment.txt\n"
                                       "printf '%s\\n%s\\n%s\\n' \"$0\" \"$PWD\" \"$$\" >zor-started.txt\n";

// Unpacks the archive into `into`; the one folder it holds, or an empty path.
std::filesystem::path Unpack(const std::filesystem::path &into)
{
    if (RunCommand({"tar", "-xzf", kArchive.string(), "-C", into.string()}, {}, 120s).status != 0)
        return {};
    std::vector<std::filesystem::path> entries;
    for (const auto &entry : std::filesystem::directory_iterator(into))
        entries.push_back(entry.path());
    return entries.size() == 1 && std::filesystem::is_directory(entries[0]) ? entries[0] : std::filesystem::path();
}

// The file names of the shared libraries the folder may take from the system:
// those of the packages of packaging/linux-folder/from-the-system, for this architecture.
std::set<std::string> SystemLibraryNames()
{
    std::string architecture = RunCommand({"dpkg", "--print-architecture"}, {}).output;
    architecture.erase(architecture.find_last_not_of('\n') + 1);
    std::set<std::string> names;
    for (const std::string &package : Lines(ReadFile(ZOR_FROM_THE_SYSTEM).value_or(""))) {
        if (package.empty() || package[0] == '#')
            continue;
        for (const std::string &path :
             Lines(RunCommand({"dpkg-query", "-L", package + ":" + architecture}, {}).output)) {
            std::string name = std::filesystem::path(path).filename().string();
            if (name.find(".so") != std::string::npos)
                names.insert(name);
        }
    }
    return names;
}

// The files a process maps, each once.
std::set<std::string> MappedFiles(pid_t pid)
{
    std::set<std::string> files;
    for (const std::string &line : Lines(ReadFile("/proc/" + std::to_string(pid) + "/maps").value_or(""))) {
        std::size_t path = line.find('/');
        if (path != std::string::npos)
            files.insert(line.substr(path));
    }
    return files;
}

bool IsSharedObject(const std::string &path)
{
    std::string name = std::filesystem::path(path).filename().string();
    std::size_t so = name.find(".so");
    return so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.');
}

// The path of the QtCore library that this test maps: the system's.
std::string SystemQtCore()
{
    for (const std::string &file : MappedFiles(::getpid())) {
        if (std::filesystem::path(file).filename().string().rfind("libQt6Core.so", 0) == 0)
            return file;
    }
    return {};
}

struct Run {
    DesktopKind desktop;
    bool vendorPayload;   // else the folder's demo payload
    const char *language; // "German" or "English"
    const char *lang;     // the session's LANG
    const char *yesKey;   // the mnemonic of the Yes button in that language
};

std::string NameOf(const Run &run)
{
    return std::string(desktops::NameOf(run.desktop)) + (run.vendorPayload ? "VendorPayload" : "DemoPayload") +
           "In" + run.language;
}

void PrintTo(const Run &run, std::ostream *out)
{
    *out << NameOf(run);
}

class BundleTest : public ::testing::TestWithParam<Run> {
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kArchive))
            GTEST_SKIP() << "no " << kArchive << ": make it with packaging/linux-folder/build.sh";
        if (::geteuid() != 0)
            GTEST_SKIP() << "hiding packages takes a mount namespace of its own, which takes root";
        if (std::string missing = MissingPrograms(GetParam().desktop); !missing.empty())
            GTEST_SKIP() << "not installed: " << missing;
        folder_ = Unpack(unpacked_.path());
        ASSERT_FALSE(folder_.empty()) << "cannot unpack " << kArchive;
        if (GetParam().vendorPayload) {
            ASSERT_NO_FATAL_FAILURE(PutVendorPayload());
        }
        for (const auto &library : std::filesystem::directory_iterator(folder_ / "lib"))
            std::filesystem::copy_file(ZOR_BROKEN_LIBRARY, brokenLibraries_.path() / library.path().filename());
        std::filesystem::create_directory(drive_.path() / "Program Files");
        desktop_ = Desktop::Start(GetParam().desktop, scratch_.path());
        ASSERT_EQ(desktop_->problem(), "");
    }

    void TearDown() override
    {
        setup_.reset();
        if (std::optional<e2e::StartMarker> marker = e2e::ReadStartMarker(InstallFolder()))
            e2e::EndForeignProcess(marker->pid);
        desktop_.reset();
    }

    // The recipe: the demo payload out, the vendor's three files in, packed.
    void PutVendorPayload()
    {
        for (const char *packed : {"ZOR.ex_", "ZOR.hl_", "ZOR.cn_"})
            ASSERT_TRUE(std::filesystem::remove(folder_ / packed)) << "the folder holds no " << packed;
        std::filesystem::create_directory(vendor_.path() / "in");
        std::ofstream(vendor_.path() / "in" / "ZOR.exe") << kVendorProgram;
        std::filesystem::copy_file(e2e::DemoSourceFolder() / "ZOR.hlp", vendor_.path() / "in" / "ZOR.hlp");
        std::filesystem::copy_file(e2e::DemoSourceFolder() / "ZOR.cnt", vendor_.path() / "in" / "ZOR.cnt");
        for (const char *file : {"ZOR.exe", "ZOR.hlp", "ZOR.cnt"}) {
            std::string name = file;
            std::string packed = name.substr(0, name.size() - 1) + "_";
            ASSERT_EQ(RunCommand({ZOR_PACKER, (vendor_.path() / "in" / name).string(), (folder_ / packed).string()}, {})
                          .status,
                      0)
                << "cannot pack " << name;
        }
    }

    // The desktop's variables, a home, configuration and drive C of the
    // test's own.
    Environment SessionEnvironment() const
    {
        Environment environment = desktop_->ProgramEnvironment();
        // No session bus but the desktop's.
        environment.try_emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        environment["ZOR_SETUP_DRIVE_C"] = drive_.path().string();
        environment["HOME"] = home_.path().string();
        environment["XDG_CONFIG_HOME"] = config_.path().string();
        environment["LANG"] = GetParam().lang;
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            environment[name] = std::nullopt;
        for (const char *name :
             {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "WINEPREFIX", "QT_PLUGIN_PATH",
              "QT_QPA_PLATFORM_PLUGIN_PATH", "LD_LIBRARY_PATH", "LD_PRELOAD", "ZOR_DEMO_EXIT_AFTER_MS"})
            environment[name] = std::nullopt;
        return environment;
    }

    // What the session sets for another Qt: all of it broken.
    std::vector<std::pair<std::string, std::string>> ForeignQt() const
    {
        return {{"QT_PLUGIN_PATH", std::string(ZOR_BROKEN_PLATFORMS) + ":" + ZOR_BROKEN_PLUGINS},
                {"QT_QPA_PLATFORM_PLUGIN_PATH", std::string(ZOR_BROKEN_PLATFORMS) + "/platforms"},
                {"LD_LIBRARY_PATH", brokenLibraries_.path().string()}};
    }

    // The Qt packages, and the packages of the libraries the folder carries
    // but for those it takes from the system where the system's are as new
    // (the C++ runtime, of which it carries a fallback).
    std::vector<std::string> PackagesToHide() const
    {
        std::set<std::string> fromTheSystem;
        for (const std::string &line : Lines(ReadFile(ZOR_FROM_THE_SYSTEM).value_or("")))
            fromTheSystem.insert(line);
        std::vector<std::string> packages = {"libqt6*", "qt6-*"};
        for (const std::string &line : Lines(ReadFile(folder_ / "licenses" / "PACKAGES").value_or(""))) {
            std::string package = line.substr(0, line.find(' '));
            if (fromTheSystem.count(package) == 0)
                packages.push_back(package);
        }
        return packages;
    }

    // ZOR_DESKTOP_SCREENSHOTS keeps the screenshot of a moment.
    void Keep(const QImage &screen, const std::string &moment) const
    {
        const char *keep = std::getenv("ZOR_DESKTOP_SCREENSHOTS");
        if (keep == nullptr || *keep == '\0')
            return;
        std::filesystem::path file =
            std::filesystem::path(keep) / ("Bundle-" + NameOf(GetParam()) + "-" + moment + ".png");
        EXPECT_TRUE(screen.save(QString::fromStdString(file.string()), "PNG")) << "cannot save " << file;
    }

    std::filesystem::path InstallFolder() const { return drive_.path() / "Program Files" / "ZOR"; }
    std::string Errors() const { return ReadFile(scratch_.path() / "setup-stderr.txt").value_or(""); }
    bool SetupEnded() { return setup_->Wait(0ms).has_value(); }

    TempFolder scratch_{"zor-bundle"};
    TempFolder unpacked_{"zor-bundle-unpacked"};
    TempFolder vendor_{"zor-bundle-vendor"};
    TempFolder brokenLibraries_{"zor-bundle-broken-libraries"};
    TempFolder drive_{"zor-bundle-drive-c"};
    TempFolder home_{"zor-bundle-home"};
    TempFolder config_{"zor-bundle-config"};
    std::filesystem::path folder_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<ChildProcess> setup_;
};

TEST_P(BundleTest, StartsAndInstallsWithoutQtInstalledAndIgnoresAnotherQtsPluginsAndLibraries)
{
    // The session's broken plugins and libraries end a program that looks
    // for plugins and libraries in Qt's and the loader's usual order: a
    // plugin aborts once loaded; the loader fails on a library's missing
    // symbols, naming it, before any of it runs.
    struct Control {
        std::string name;
        std::string value;
        std::string evidence; // in what the program says
    };
    const std::string brokenLibraries = brokenLibraries_.path().string();
    for (const Control &control : {Control{"QT_PLUGIN_PATH", ZOR_BROKEN_PLATFORMS, "a broken plugin (platforms)"},
                                   Control{"QT_PLUGIN_PATH", ZOR_BROKEN_PLUGINS, "a broken plugin"},
                                   Control{"LD_LIBRARY_PATH", brokenLibraries, brokenLibraries + "/libQt6"}}) {
        ChildOptions options;
        options.argv = {e2e::SetupProgram().string()};
        options.directory = folder_;
        options.environment = SessionEnvironment();
        options.environment[control.name] = control.value;
        options.stderrFile = scratch_.path() / "control-stderr.txt";
        ChildProcess program(options);
        std::optional<int> status = program.Wait(60s);
        ASSERT_TRUE(status.has_value()) << "the build's program ran on with " << control.name << "=" << control.value;
        EXPECT_FALSE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << control.name << "=" << control.value;
        std::string said = ReadFile(scratch_.path() / "control-stderr.txt").value_or("");
        EXPECT_NE(said.find(control.evidence), std::string::npos)
            << "with " << control.name << "=" << control.value << " the build's program said:\n"
            << said;
    }

    // The folder's program, with the packages hidden, in that session.
    ChildOptions options;
    options.argv = {"bash", ZOR_WITHOUT_PACKAGES};
    for (const std::string &package : PackagesToHide())
        options.argv.push_back(package);
    options.argv.insert(options.argv.end(), {"--", "env"});
    for (const auto &[name, value] : ForeignQt())
        options.argv.push_back(name + "=" + value);
    options.argv.push_back("./zor-setup");
    options.directory = folder_;
    options.environment = SessionEnvironment();
    options.stderrFile = scratch_.path() / "setup-stderr.txt";
    setup_ = std::make_unique<ChildProcess>(options);
    ASSERT_TRUE(setup_->started());

    std::vector<DesktopWindow> windows;
    PollUntil(
        [&] {
            windows = Titled(*desktop_, kSetupTitle);
            return windows.size() >= 2 || SetupEnded();
        },
        180s, 200ms);
    ASSERT_EQ(windows.size(), 2u) << "setup said: " << Errors();
    bool firstIsLarger =
        windows[0].rect.width() * windows[0].rect.height() > windows[1].rect.width() * windows[1].rect.height();
    const DesktopWindow backdrop = firstIsLarger ? windows[0] : windows[1];
    const DesktopWindow dialog = firstIsLarger ? windows[1] : windows[0];

    // Qt is not there for it, nor Qt's translations, and it maps no library
    // from outside the folder but the C library's and the graphics stack's
    // dispatch libraries.
    std::string qtCore = SystemQtCore();
    ASSERT_FALSE(qtCore.empty());
    const std::string programRoot = "/proc/" + std::to_string(setup_->pid()) + "/root";
    EXPECT_FALSE(std::filesystem::exists(programRoot + qtCore)) << qtCore << " is not hidden from the program";
    const std::string qtGerman = std::string(ZOR_QT_TRANSLATIONS) + "/qtbase_de.qm";
    ASSERT_TRUE(std::filesystem::exists(qtGerman)) << "Qt's translations are not installed (qt6-translations-l10n)";
    EXPECT_FALSE(std::filesystem::exists(programRoot + qtGerman)) << qtGerman << " is not hidden from the program";
    std::set<std::string> allowed = SystemLibraryNames();
    std::string inside = std::filesystem::canonical(folder_).string() + "/";
    std::string foreign;
    bool dialogModule = false;
    const std::set<std::string> mapped = MappedFiles(setup_->pid());
    for (const std::string &file : mapped) {
        dialogModule = dialogModule || file == inside + "lib/libzor-wayland-dialogs.so";
        if (file.rfind(inside, 0) == 0)
            continue;
        if (file.find("Qt6") != std::string::npos || file.find("/qt6/") != std::string::npos ||
            (IsSharedObject(file) && allowed.count(std::filesystem::path(file).filename().string()) == 0))
            foreign += "  " + file + "\n";
    }
    EXPECT_EQ(foreign, "") << "mapped from outside the folder";
    // On Wayland setup loads its dialog module from lib/, as its owned
    // windows are shown; on X11 it has no use for it.
    EXPECT_EQ(dialogModule, GetParam().desktop != DesktopKind::BareX) << "setup said: " << Errors();

    QImage screen;
    PollUntil(
        [&] {
            screen = desktop_->Screenshot();
            return LooksShown(screen, dialog);
        },
        30s, 200ms);
    Keep(screen, "start");
    EXPECT_TRUE(LooksShown(screen, dialog)) << "the dialog does not show";
    EXPECT_GT(Share(screen, backdrop.rect, IsPureBlue), 0.0) << "the backdrop does not show";

    // Continue, then Yes to creating the folder: it installs and starts ZOR.
    ASSERT_TRUE(desktop_->Click(DialogPoint(*desktop_, dialog, kContinueDu)));
    std::optional<DesktopWindow> question;
    PollUntil(
        [&] {
            for (const DesktopWindow &window : Titled(*desktop_, kSetupTitle)) {
                if (window.id != backdrop.id && window.id != dialog.id)
                    question = window;
            }
            return question.has_value() || SetupEnded();
        },
        60s, 100ms);
    ASSERT_TRUE(question.has_value()) << "Continue asked nothing; setup said: " << Errors();
    Keep(desktop_->Screenshot(), "question");
    // Yes by its mnemonic in the session's language ("&Ja" in German), which
    // only the folder's translation gives.
    ASSERT_TRUE(desktop_->Key(GetParam().yesKey, &*question));
    std::optional<int> status = setup_->Wait(60s);
    ASSERT_TRUE(status.has_value()) << "setup did not end after Yes (key " << GetParam().yesKey << " in "
                                    << GetParam().language << ")";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "; setup said: " << Errors();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << Errors();

    std::optional<e2e::StartMarker> marker;
    ASSERT_TRUE(PollUntil([&] { return (marker = e2e::ReadStartMarker(InstallFolder())).has_value(); }, 60s))
        << "the installed ZOR did not start";
    EXPECT_EQ(std::filesystem::path(marker->directory), InstallFolder());
    EXPECT_EQ(ReadFile(InstallFolder() / "ZOR.hlp"), ReadFile(e2e::DemoSourceFolder() / "ZOR.hlp"));
    if (GetParam().vendorPayload) {
        EXPECT_EQ(e2e::ListFiles(InstallFolder()), "ZOR.cnt\nZOR.exe\nZOR.hlp\nzor-environment.txt\nzor-started.txt\n");
        EXPECT_EQ(ReadFile(InstallFolder() / "ZOR.exe"), kVendorProgram);
        // The program setup starts gets the session's variables as they were.
        std::string environment = ReadFile(InstallFolder() / "zor-environment.txt").value_or("");
        for (const auto &[name, value] : ForeignQt())
            EXPECT_NE(environment.find("export " + name + "='" + value + "'\n"), std::string::npos)
                << name << " did not reach ZOR as it was:\n"
                << environment;
    } else {
        // The demo's ZOR needs no Qt either: it shows its window.
        EXPECT_EQ(e2e::ListFiles(InstallFolder()), "ZOR.cnt\nZOR.exe\nZOR.hlp\nzor-started.txt\n");
        EXPECT_EQ(ReadFile(InstallFolder() / "ZOR.exe"), ReadFile(ZOR_DEMO_X11_PROGRAM));
        EXPECT_EQ(std::filesystem::path(marker->executable), InstallFolder() / "ZOR.exe");
        EXPECT_TRUE(PollUntil([&] { return !Titled(*desktop_, "ZOR").empty(); }, 30s))
            << "the demo's ZOR shows no window";
        Keep(desktop_->Screenshot(), "installed");
    }

    // Nothing said but the line of the script that hides the packages.
    std::string said;
    for (const std::string &line : Lines(Errors())) {
        if (line.rfind("without-packages: ", 0) != 0)
            said += line + "\n";
    }
    EXPECT_EQ(said, "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, BundleTest,
                         ::testing::Values(Run{DesktopKind::BareX, false, "German", "de_DE.UTF-8", "j"},
                                           Run{DesktopKind::Weston, true, "English", "C.UTF-8", "y"}),
                         [](const ::testing::TestParamInfo<Run> &param) { return NameOf(param.param); });

// QT_QPA_PLATFORM_PLUGIN_PATH is where Qt looks for a platform that its own
// plugin folders lack, as one asked for by name in QT_QPA_PLATFORM: the
// build's program loads it from there; the folder's has no such platform.
TEST(BundlePlatformPluginPath, BringsNoPlatformIntoTheFolder)
{
    if (!std::filesystem::exists(kArchive))
        GTEST_SKIP() << "no " << kArchive << ": make it with packaging/linux-folder/build.sh";
    TempFolder unpacked("zor-bundle-platform");
    std::filesystem::path folder = Unpack(unpacked.path());
    ASSERT_FALSE(folder.empty()) << "cannot unpack " << kArchive;

    struct Case {
        std::filesystem::path program;
        bool ended;   // by the broken plugin (SIGABRT)
        int exitCode; // else
    };
    for (const Case &run : {Case{e2e::SetupProgram(), true, 0}, Case{folder / "zor-setup", false, 255}}) {
        ChildOptions options;
        options.argv = {run.program.string()};
        options.directory = folder;
        options.environment = {{"QT_QPA_PLATFORM", "zor-foreign"},
                               {"QT_QPA_PLATFORM_PLUGIN_PATH", std::string(ZOR_BROKEN_PLATFORMS) + "/platforms"},
                               {"QT_PLUGIN_PATH", std::nullopt},
                               {"LD_LIBRARY_PATH", std::nullopt},
                               {"DISPLAY", std::nullopt},
                               {"WAYLAND_DISPLAY", std::nullopt}};
        options.stderrFile = unpacked.path() / "stderr.txt";
        ChildProcess setup(options);
        std::optional<int> status = setup.Wait(60s);
        ASSERT_TRUE(status.has_value()) << run.program << " ran on";
        std::string said = ReadFile(unpacked.path() / "stderr.txt").value_or("");
        if (run.ended) {
            EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT) << run.program << ": status " << *status;
            EXPECT_NE(said.find("a broken plugin (platforms) was loaded"), std::string::npos) << said;
        } else {
            ASSERT_TRUE(WIFEXITED(*status)) << run.program << ": ended by signal " << WTERMSIG(*status) << ": " << said;
            EXPECT_EQ(WEXITSTATUS(*status), run.exitCode) << said;
            EXPECT_EQ(Lines(said).size(), 1u) << said;
            EXPECT_NE(said.find("zor-foreign: the platform plugin is not installed"), std::string::npos) << said;
        }
    }
}

// The folder's ICU data keeps the collation of every language: the folder
// picker sorts names as it would with the full data, and Qt has nothing to
// say about it.
TEST(BundledIcuData, SortsNamesAsTheFullDataDoes)
{
    if (!std::filesystem::exists(kArchive))
        GTEST_SKIP() << "no " << kArchive << ": make it with packaging/linux-folder/build.sh";
    TempFolder unpacked("zor-bundle-icu");
    std::filesystem::path folder = Unpack(unpacked.path());
    ASSERT_FALSE(folder.empty()) << "cannot unpack " << kArchive;

    CommandResult full = RunCommand({ZOR_COLLATION_PROBE}, {{"LD_LIBRARY_PATH", std::nullopt}});
    CommandResult trimmed = RunCommand({ZOR_COLLATION_PROBE}, {{"LD_LIBRARY_PATH", (folder / "lib").string()}});
    ASSERT_EQ(full.status, 0);
    ASSERT_EQ(trimmed.status, 0);
    std::vector<std::string> fullLines = Lines(full.output);
    std::vector<std::string> trimmedLines = Lines(trimmed.output);
    ASSERT_FALSE(fullLines.empty());
    ASSERT_FALSE(trimmedLines.empty());
    // The first line names the ICU data each one used.
    EXPECT_EQ(trimmedLines[0].rfind("ICU data: " + std::filesystem::canonical(folder).string() + "/lib/", 0), 0u)
        << trimmedLines[0];
    EXPECT_EQ(fullLines[0].find(folder.string()), std::string::npos) << fullLines[0];
    fullLines.erase(fullLines.begin());
    trimmedLines.erase(trimmedLines.begin());
    EXPECT_EQ(trimmedLines, fullLines);
}

} // namespace
} // namespace zor::desktops
