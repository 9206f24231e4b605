// The self-contained Linux folder on real systems: minimal Debian 11, 12 and
// 13 roots (make_root.sh, debootstrap, kept between runs), as a user's
// machine with X and no Qt, its program run in them (in_root.sh, chroot) on
// the test's bare X server:
//
// - Debian 12 and 13: setup comes up with the system's C++ library (13's is
//   newer than the folder's);
// - Debian 12 with Debian 11's C++ library (GLIBCXX_3.4.28): setup comes up
//   on the folder's fallback, installs, and the installed ZOR gets the
//   session's environment exactly;
// - Debian 12 without libOpenGL, and Debian 11 (glibc 2.31): one line that
//   says what is missing, exit 255.
//
// ZOR_DESKTOP_SCREENSHOTS=folder keeps the screenshot of each window case
// ("Roots-Debian12WithDebian11Cxx.png", ...).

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
using e2e::PollUntil;
using e2e::ReadFile;
using e2e::RunCommand;
using e2e::TempFolder;

const std::filesystem::path kArchive = ZOR_BUNDLE_ARCHIVE;

// The vendor's ZOR.exe: records its environment, with the root's shell.
constexpr const char *kVendorProgram = "#!/bin/sh\n"
                                       "export -p >zor-environment.txt\n";

enum class Expect { Window, Refusal };

struct Root {
    const char *name;
    const char *suite;
    const char *variant; // of make_root.sh, or ""
    const char *hide;    // a library of the root to hide, or ""
    Expect expect;
    bool fallback;       // the folder's libstdc++ is mapped, else the system's
    const char *refusal; // the one line, for Refusal
};

void PrintTo(const Root &root, std::ostream *out)
{
    *out << root.name;
}

// The session the program gets inside the root, all of it: what the
// installed ZOR must get too.
std::map<std::string, std::string> Session(const std::string &display, const std::filesystem::path &shared)
{
    return {{"DISPLAY", display},
            {"HOME", (shared / "home").string()},
            {"XDG_RUNTIME_DIR", (shared / "runtime").string()},
            {"ZOR_SETUP_DRIVE_C", (shared / "drive_c").string()},
            {"LANG", "C.UTF-8"},
            {"PATH", "/usr/local/bin:/usr/bin:/bin"},
            {"QT_QPA_PLATFORM", "xcb"},
            // A library path of the session's own, which the fallback must
            // neither replace nor outlive.
            {"LD_LIBRARY_PATH", "/opt/session-libraries"}};
}

// `export -p` of dash: "export NAME='value'" lines (values without quotes).
std::map<std::string, std::string> Exported(const std::string &text)
{
    std::map<std::string, std::string> variables;
    for (const std::string &line : Lines(text)) {
        const std::string prefix = "export ";
        std::size_t equals = line.find('=');
        if (line.rfind(prefix, 0) != 0 || equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        variables[line.substr(prefix.size(), equals - prefix.size())] = value;
    }
    return variables;
}

class RootsTest : public ::testing::TestWithParam<Root> {
  protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kArchive))
            GTEST_SKIP() << "no " << kArchive << ": make it with packaging/linux-folder/build.sh";
        if (::geteuid() != 0)
            GTEST_SKIP() << "a root of another system takes chroot and a mount namespace, which take root";
        if (std::string missing = MissingPrograms(DesktopKind::BareX); !missing.empty())
            GTEST_SKIP() << "not installed: " << missing;
        // The bundle_roots test made the roots: this finds them in the cache.
        std::vector<std::string> make = {"bash", ZOR_MAKE_ROOT, GetParam().suite};
        if (*GetParam().variant != '\0')
            make.push_back(GetParam().variant);
        e2e::CommandResult made = RunCommand(make, {}, 1200s);
        ASSERT_EQ(made.status, 0) << made.output;
        root_ = Lines(made.output).back();
        ASSERT_TRUE(std::filesystem::is_directory(root_ + "/usr")) << root_;

        shared_ = std::filesystem::canonical(shared_folder_.path());
        ASSERT_EQ(RunCommand({"tar", "-xzf", kArchive.string(), "-C", shared_.string()}, {}, 120s).status, 0);
        folder_ = shared_ / kArchive.stem().stem();
        ASSERT_TRUE(std::filesystem::is_regular_file(folder_ / "zor-setup")) << folder_;
        for (const char *name : {"home", "runtime", "drive_c/Program Files", "desktop"})
            std::filesystem::create_directories(shared_ / name);
        std::filesystem::permissions(shared_ / "runtime", std::filesystem::perms::owner_all);
        desktop_ = Desktop::Start(DesktopKind::BareX, shared_ / "desktop");
        ASSERT_EQ(desktop_->problem(), "");
        session_ = Session(*desktop_->ProgramEnvironment()["DISPLAY"], shared_);
    }

    void TearDown() override { setup_.reset(); }

    // Starts the folder's zor-setup in the root, with the session alone.
    void StartSetup()
    {
        ChildOptions options;
        options.argv = {"bash", ZOR_IN_ROOT, root_, shared_.string()};
        if (*GetParam().hide != '\0')
            options.argv.insert(options.argv.end(), {"--hide", GetParam().hide});
        options.argv.insert(options.argv.end(), {"--cd", folder_.string(), "--", "env", "-i"});
        for (const auto &[name, value] : session_)
            options.argv.push_back(name + "=" + value);
        options.argv.push_back("./zor-setup");
        options.stderrFile = shared_ / "setup-stderr.txt";
        setup_ = std::make_unique<ChildProcess>(options);
        ASSERT_TRUE(setup_->started());
    }

    std::string Errors() const { return ReadFile(shared_ / "setup-stderr.txt").value_or(""); }
    std::filesystem::path InstallFolder() const { return shared_ / "drive_c" / "Program Files" / "ZOR"; }

    // The recipe: the demo payload out, the vendor's ZOR.exe in, packed.
    void PutVendorPayload()
    {
        std::filesystem::create_directory(shared_ / "vendor");
        std::ofstream(shared_ / "vendor" / "ZOR.exe") << kVendorProgram;
        std::filesystem::copy_file(e2e::DemoSourceFolder() / "ZOR.hlp", shared_ / "vendor" / "ZOR.hlp");
        std::filesystem::copy_file(e2e::DemoSourceFolder() / "ZOR.cnt", shared_ / "vendor" / "ZOR.cnt");
        for (const char *file : {"ZOR.exe", "ZOR.hlp", "ZOR.cnt"}) {
            std::string name = file;
            std::string packed = name.substr(0, name.size() - 1) + "_";
            std::filesystem::remove(folder_ / packed);
            ASSERT_EQ(
                RunCommand({ZOR_PACKER, (shared_ / "vendor" / name).string(), (folder_ / packed).string()}, {}).status,
                0);
        }
    }

    TempFolder shared_folder_{"zor-roots"};
    std::filesystem::path shared_;
    std::string root_;
    std::filesystem::path folder_;
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<ChildProcess> setup_;
    std::map<std::string, std::string> session_;
};

TEST_P(RootsTest, SetupComesUpWithTheNewerCxxLibraryOrSaysWhatIsMissing)
{
    const Root &root = GetParam();
    if (root.expect == Expect::Window && root.fallback) {
        ASSERT_NO_FATAL_FAILURE(PutVendorPayload());
    }
    ASSERT_NO_FATAL_FAILURE(StartSetup());

    if (root.expect == Expect::Refusal) {
        std::optional<int> status = setup_->Wait(60s);
        ASSERT_TRUE(status.has_value()) << "setup ran on";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ": " << Errors();
        EXPECT_EQ(WEXITSTATUS(*status), 255);
        EXPECT_EQ(Errors(), std::string(root.refusal) + "\n");
        EXPECT_TRUE(Titled(*desktop_, kSetupTitle).empty());
        return;
    }

    std::vector<DesktopWindow> windows;
    PollUntil(
        [&] {
            windows = Titled(*desktop_, kSetupTitle);
            return windows.size() >= 2 || setup_->Wait(0ms).has_value();
        },
        120s, 200ms);
    ASSERT_EQ(windows.size(), 2u) << "setup said: " << Errors();
    bool firstIsLarger =
        windows[0].rect.width() * windows[0].rect.height() > windows[1].rect.width() * windows[1].rect.height();
    const DesktopWindow backdrop = firstIsLarger ? windows[0] : windows[1];
    const DesktopWindow dialog = firstIsLarger ? windows[1] : windows[0];

    // The C++ library it maps: the folder's fallback, or the root's own (the
    // file its libstdc++.so.6 leads to), and never both.
    const std::string maps = ReadFile("/proc/" + std::to_string(setup_->pid()) + "/maps").value_or("");
    const std::string fallback = "/lib/fallback/libstdc++/libstdc++.so.6";
    const std::string system =
        "/x86_64-linux-gnu/" +
        std::filesystem::path(std::filesystem::canonical(root_ + "/usr/lib/x86_64-linux-gnu/libstdc++.so.6"))
            .filename()
            .string();
    EXPECT_EQ(maps.find(fallback + "\n") != std::string::npos, root.fallback) << maps;
    EXPECT_EQ(maps.find(system + "\n") != std::string::npos, !root.fallback) << "the root's " << system << ":\n"
                                                                             << maps;
    // The GCC runtime of each root is as new as the folder's: the system's.
    EXPECT_EQ(maps.find("/lib/fallback/libgcc_s/"), std::string::npos) << maps;

    QImage screen;
    PollUntil(
        [&] {
            screen = desktop_->Screenshot();
            return LooksShown(screen, dialog);
        },
        30s, 200ms);
    EXPECT_TRUE(LooksShown(screen, dialog)) << "the dialog does not show";
    EXPECT_GT(Share(screen, backdrop.rect, IsPureBlue), 0.0) << "the backdrop does not show";
    if (const char *keep = std::getenv("ZOR_DESKTOP_SCREENSHOTS"); keep != nullptr && *keep != '\0')
        screen.save(QString::fromStdString(
                        (std::filesystem::path(keep) / ("Roots-" + std::string(root.name) + ".png")).string()),
                    "PNG");
    if (!root.fallback)
        return;

    // On the fallback, Continue and Yes: it installs and starts ZOR, which
    // gets the session's environment, no more, no less.
    ASSERT_TRUE(desktop_->Click(DialogPoint(*desktop_, dialog, kContinueDu)));
    std::optional<DesktopWindow> question;
    PollUntil(
        [&] {
            for (const DesktopWindow &window : Titled(*desktop_, kSetupTitle)) {
                if (window.id != backdrop.id && window.id != dialog.id)
                    question = window;
            }
            return question.has_value() || setup_->Wait(0ms).has_value();
        },
        60s, 100ms);
    ASSERT_TRUE(question.has_value()) << "Continue asked nothing; setup said: " << Errors();
    ASSERT_TRUE(desktop_->Key("y", &*question));
    std::optional<int> status = setup_->Wait(60s);
    ASSERT_TRUE(status.has_value()) << "setup did not end after Yes";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "; setup said: " << Errors();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << Errors();
    std::optional<std::string> recorded;
    ASSERT_TRUE(
        PollUntil([&] { return (recorded = ReadFile(InstallFolder() / "zor-environment.txt")).has_value(); }, 30s))
        << "the installed ZOR did not start; setup said: " << Errors();
    std::map<std::string, std::string> exported = Exported(*recorded);
    exported.erase("PWD"); // the shell's own
    std::map<std::string, std::string> expected(session_.begin(), session_.end());
    EXPECT_EQ(exported, expected) << *recorded;
}

INSTANTIATE_TEST_SUITE_P(
    Debian, RootsTest,
    ::testing::Values(
        Root{"Debian12", "bookworm", "", "", Expect::Window, false, ""},
        Root{"Debian13", "trixie", "", "", Expect::Window, false, ""},
        Root{"Debian12WithDebian11Cxx", "bookworm", "libstdc++-of-bullseye", "", Expect::Window, true, ""},
        Root{"Debian12WithoutOpenGL", "bookworm", "", "/usr/lib/x86_64-linux-gnu/libOpenGL.so.0", Expect::Refusal,
             false,
             "zor-setup: this folder needs libOpenGL.so.0, which this system lacks: install libopengl0 (Debian, "
             "Ubuntu) or libglvnd-opengl (Fedora)"},
        Root{"Debian11", "bullseye", "", "", Expect::Refusal, false,
             "zor-setup: this folder needs the GNU C library 2.35 or later; this system has 2.31"}),
    [](const ::testing::TestParamInfo<Root> &param) { return std::string(param.param.name); });

} // namespace
} // namespace zor::desktops
