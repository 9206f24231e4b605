// The real program on seven desktops (bare X, openbox, GNOME and KDE on X11;
// weston, GNOME and KDE on Wayland), driven with the mouse and the keyboard
// as a user would, and checked through the window manager's or compositor's
// own view: the stacking order, the focus, where the windows are, and
// screenshots.
//
// ZOR_DESKTOP_SCREENSHOTS=folder keeps the screenshots checked there, named
// after the desktop and the moment ("GnomeWayland-start.png").

#include "desktop.h"

#include <QColor>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <thread>

#include <sys/wait.h>

namespace zor::desktops {
namespace {

using namespace std::chrono_literals;
using e2e::ChildOptions;
using e2e::ChildProcess;
using e2e::PollUntil;
using e2e::TempFolder;

constexpr const char *kPickerTitle = "Select the folder in which to install ZOR.";

// How a caption that the program draws shows its window: active (the blue
// of the selection) or inactive (grey, darker when GNOME dims the window
// under a modal box).
enum class CaptionLook { Active, Inactive, Neither };

const char *NameOf(CaptionLook look)
{
    return look == CaptionLook::Active ? "active" : look == CaptionLook::Inactive ? "inactive" : "neither";
}

CaptionLook LookOfCaption(const QImage &screen, const QRect &window)
{
    // The caption's left end, away from the title in its middle.
    QRect end(window.left() + 3, window.top() + 3, 24, 10);
    auto blue = [](QRgb pixel) { return qBlue(pixel) >= qRed(pixel) + 60 && qBlue(pixel) >= 120; };
    auto grey = [](QRgb pixel) {
        return std::abs(qRed(pixel) - qGreen(pixel)) <= 16 && std::abs(qGreen(pixel) - qBlue(pixel)) <= 16;
    };
    if (Share(screen, end, blue) >= 0.9)
        return CaptionLook::Active;
    if (Share(screen, end, grey) >= 0.9)
        return CaptionLook::Inactive;
    return CaptionLook::Neither;
}

int IndexOf(const std::vector<DesktopWindow> &windows, const std::string &id)
{
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

std::string Describe(const std::vector<DesktopWindow> &windows)
{
    std::string text;
    for (const DesktopWindow &window : windows) {
        text += "  " + window.id + " '" + window.title + "' " + std::to_string(window.rect.x()) + "," +
                std::to_string(window.rect.y()) + " " + std::to_string(window.rect.width()) + "x" +
                std::to_string(window.rect.height()) + "\n";
    }
    return text;
}

class DesktopTest : public ::testing::TestWithParam<DesktopKind> {
  protected:
    void SetUp() override
    {
        if (std::string missing = MissingPrograms(GetParam()); !missing.empty())
            GTEST_SKIP() << "not installed: " << missing;
        desktop_ = Desktop::Start(GetParam(), scratch_.path());
        ASSERT_EQ(desktop_->problem(), "");
        std::filesystem::create_directory(drive_.path() / "Program Files");
        e2e::CopyDemoPayload(work_.path());
    }

    void TearDown() override
    {
        setup_.reset();
        if (std::optional<e2e::StartMarker> marker = e2e::ReadStartMarker(InstallFolder()))
            e2e::EndForeignProcess(marker->pid);
        desktop_.reset();
    }

    // Starts setup from the payload folder, with a home and a configuration
    // folder of its own, both empty.
    void StartSetup()
    {
        ChildOptions options;
        options.argv = {e2e::SetupProgram().string()};
        options.directory = work_.path();
        options.stderrFile = scratch_.path() / "setup-stderr.txt";
        options.environment = desktop_->ProgramEnvironment();
        // No session bus unless the desktop gives one: the D-Bus library may
        // then start one of its own for the display, which must not happen.
        options.environment.try_emplace("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        // Every process that setup starts, or that is started for it,
        // inherits this, so that none is overlooked when setup has ended.
        options.environment["ZOR_TEST_SETUP_RUN"] = runMarker_;
        if (sessionBus_)
            options.environment["DBUS_SESSION_BUS_ADDRESS"] = *sessionBus_;
        options.environment["ZOR_SETUP_DRIVE_C"] = drive_.path().string();
        options.environment["ZOR_DEMO_EXIT_AFTER_MS"] = "1000";
        options.environment["HOME"] = home_.path().string();
        options.environment["XDG_CONFIG_HOME"] = config_.path().string();
        // The boxes are answered with their English buttons' keys (y, n),
        // whatever the language of the machine that runs the tests.
        options.environment["LANG"] = "C.UTF-8";
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            options.environment[name] = std::nullopt;
        for (const char *name : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "WINEPREFIX"})
            options.environment[name] = std::nullopt;
        setup_ = std::make_unique<ChildProcess>(options);
        ASSERT_TRUE(setup_->started());
    }

    // The processes, other than setup, that carry this run's marker in their
    // environment: "PID NAME" lines.
    std::string ProcessesStartedForSetup() const
    {
        std::string found;
        const std::string wanted = "ZOR_TEST_SETUP_RUN=" + runMarker_;
        for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos ||
                (setup_ && pid == std::to_string(setup_->pid())))
                continue;
            std::optional<std::string> environment = e2e::ReadFile(entry.path() / "environ");
            if (!environment)
                continue;
            for (std::size_t at = 0; at < environment->size();) {
                std::size_t end = environment->find('\0', at);
                if (end == std::string::npos)
                    end = environment->size();
                if (environment->compare(at, end - at, wanted) == 0) {
                    std::string name = e2e::ReadFile(entry.path() / "comm").value_or("?\n");
                    found += pid + " " + name;
                    break;
                }
                at = end + 1;
            }
        }
        return found;
    }

    std::filesystem::path InstallFolder() const { return drive_.path() / "Program Files" / "ZOR"; }
    std::string SetupErrors() const { return e2e::ReadFile(scratch_.path() / "setup-stderr.txt").value_or(""); }
    bool SetupEnded() { return setup_->Wait(0ms).has_value(); }

    std::vector<DesktopWindow> Titled(const std::string &title) const { return desktops::Titled(*desktop_, title); }

    // Waits for the backdrop (the larger) and the dialog.
    void WaitForBackdropAndDialog()
    {
        std::vector<DesktopWindow> windows;
        bool shown = PollUntil(
            [&] {
                windows = Titled(kSetupTitle);
                return windows.size() >= 2 || SetupEnded();
            },
            60s, 100ms);
        if (!shown) {
            // Kept after the test, for a look at what the desktop showed.
            std::filesystem::path shot = std::filesystem::temp_directory_path() /
                                         ("zor-desktop-not-shown-" + std::to_string(::getpid()) + ".png");
            desktop_->Screenshot().save(QString::fromStdString(shot.string()));
            ASSERT_TRUE(shown) << "setup said: " << SetupErrors() << "\n"
                               << Describe(desktop_->Windows()) << "screenshot: " << shot;
        }
        ASSERT_EQ(windows.size(), 2u) << "setup said: " << SetupErrors() << "\n" << Describe(desktop_->Windows());
        bool firstIsLarger =
            windows[0].rect.width() * windows[0].rect.height() > windows[1].rect.width() * windows[1].rect.height();
        backdrop_ = firstIsLarger ? windows[0] : windows[1];
        dialog_ = firstIsLarger ? windows[1] : windows[0];
    }

    // Waits until a window with this title, other than the backdrop and the
    // dialog, is shown, and where it stays (in the same place at two looks).
    std::optional<DesktopWindow> WaitForNew(const std::string &title)
    {
        std::optional<DesktopWindow> found;
        std::optional<DesktopWindow> before;
        PollUntil(
            [&] {
                before = found;
                found.reset();
                for (const DesktopWindow &window : Titled(title)) {
                    if (window.id != backdrop_.id && window.id != dialog_.id)
                        found = window;
                }
                return (found && before && found->id == before->id && found->rect == before->rect) ||
                       SetupEnded();
            },
            60s, 100ms);
        return found;
    }

    // Waits until the window with this id is gone.
    bool WaitUntilGone(const DesktopWindow &window)
    {
        return PollUntil([&] { return IndexOf(desktop_->Windows(), window.id) == -1; }, 30s, 100ms);
    }

    QPoint DialogPoint(QPointF du) const { return desktops::DialogPoint(*desktop_, dialog_, du); }

    // A point of the backdrop that no other window of the program covers.
    QPoint FreeBackdropPoint() const
    {
        const QRect &area = backdrop_.rect;
        for (QPoint candidate : {area.bottomLeft() + QPoint(40, -40), area.bottomRight() + QPoint(-40, -40),
                                 area.topLeft() + QPoint(40, 120), area.topRight() + QPoint(-40, 120)}) {
            if (!dialog_.rect.adjusted(-40, -40, 40, 40).contains(candidate))
                return candidate;
        }
        return area.center();
    }


    // How the captions the program draws should look on the desktop's view:
    // each active exactly while its window has the keyboard. Empty where the
    // program draws no captions, or the desktop does not tell the focus.
    std::vector<std::pair<DesktopWindow, CaptionLook>> CaptionsFollowingFocus(std::vector<DesktopWindow> windows)
    {
        std::optional<std::string> focused = desktop_->Focused();
        std::vector<std::pair<DesktopWindow, CaptionLook>> looks;
        if (!desktop_->RectHoldsDrawnCaption() || !focused)
            return looks;
        for (const DesktopWindow &window : windows)
            looks.emplace_back(window, window.id == *focused ? CaptionLook::Active : CaptionLook::Inactive);
        return looks;
    }

    // A screenshot once `window` shows on it (a window is painted a moment
    // after it is mapped) and the drawn captions look as `captions` say, or
    // the last one taken within the time allowed. ZOR_DESKTOP_SCREENSHOTS
    // keeps it.
    QImage ScreenshotShowing(const DesktopWindow &window, const std::string &moment,
                             const std::vector<std::pair<DesktopWindow, CaptionLook>> &captions = {}) const
    {
        QImage screen;
        PollUntil(
            [&] {
                screen = desktop_->Screenshot();
                return LooksShown(screen, window) &&
                       std::all_of(captions.begin(), captions.end(), [&](const auto &caption) {
                           return LookOfCaption(screen, caption.first.rect) == caption.second;
                       });
            },
            30s, 200ms);
        if (const char *keep = std::getenv("ZOR_DESKTOP_SCREENSHOTS"); keep != nullptr && *keep != '\0') {
            std::filesystem::path file =
                std::filesystem::path(keep) / (std::string(NameOf(GetParam())) + "-" + moment + ".png");
            EXPECT_TRUE(screen.save(QString::fromStdString(file.string()), "PNG")) << "cannot save " << file;
        }
        return screen;
    }

    // The window is on the screen: its inner part shows a dialog's grey (the
    // picker: grey and white), never the backdrop's blue.
    void ExpectShown(const DesktopWindow &window, const QImage &screen, const char *what)
    {
        ASSERT_FALSE(screen.isNull()) << "no screenshot";
        EXPECT_GE(Share(screen, Inner(window.rect), IsDialogGrey), 0.75) << what << " is not on the screen";
        EXPECT_EQ(Share(screen, Inner(window.rect), IsPureBlue), 0.0) << what << " shows the backdrop's blue";
    }

    // Each drawn caption looks as it should (see CaptionsFollowingFocus).
    void ExpectCaptions(const QImage &screen, const std::vector<std::pair<DesktopWindow, CaptionLook>> &captions,
                        const char *when)
    {
        for (const auto &[window, look] : captions) {
            EXPECT_STREQ(NameOf(LookOfCaption(screen, window.rect)), NameOf(look))
                << "the caption of '" << window.title << "' " << when;
        }
    }

    // Where the program draws a window's caption (Wayland), the caption
    // shows no buttons: its right end, where close, maximise and minimise
    // would be, is all of one colour.
    void ExpectCaptionWithoutButtons(const QImage &screen, const DesktopWindow &window, const char *what)
    {
        if (!desktop_->RectHoldsDrawnCaption())
            return;
        QRect end(window.rect.right() - 80, window.rect.top() + 2, 76, 14);
        QRgb first = screen.pixel(end.topLeft());
        auto sameColour = [first](QRgb pixel) {
            return std::abs(qRed(pixel) - qRed(first)) + std::abs(qGreen(pixel) - qGreen(first)) +
                       std::abs(qBlue(pixel) - qBlue(first)) <=
                   12;
        };
        for (int y = end.top(); y <= end.bottom(); ++y) {
            for (int x = end.left(); x <= end.right(); ++x)
                ASSERT_TRUE(sameColour(screen.pixel(x, y)))
                    << "something drawn in the caption of " << what << " at " << x << "," << y;
        }
    }

    // `upper` is above `lower` in the desktop's stacking order.
    void ExpectAbove(const DesktopWindow &upper, const DesktopWindow &lower, const char *what)
    {
        std::vector<DesktopWindow> windows = desktop_->Windows();
        int upperIndex = IndexOf(windows, upper.id);
        int lowerIndex = IndexOf(windows, lower.id);
        EXPECT_NE(upperIndex, -1) << what << "\n" << Describe(windows);
        EXPECT_NE(lowerIndex, -1) << what << "\n" << Describe(windows);
        EXPECT_LT(upperIndex, lowerIndex) << what << "\n" << Describe(windows);
    }

    // `owned` is centred over `owner`. A box and its owner have the same
    // frame from the window manager, so their client areas share a centre
    // too. The dialog is centred by its own size: where a window manager
    // puts a title bar above it, it stands lower by half of that, as much as
    // the backdrop's client area under its own title bar.
    void ExpectCentredOn(const DesktopWindow &owned, const DesktopWindow &owner, const char *what, int lower = 0)
    {
        if (!desktop_->CentresDialogs())
            return;
        QPoint offCentre = owned.rect.center() - owner.rect.center();
        EXPECT_LE(std::abs(offCentre.x()), 2)
            << what << " is off its owner's centre by " << offCentre.x() << "," << offCentre.y() << "\n"
            << Describe(desktop_->Windows());
        EXPECT_LE(std::abs(offCentre.y()), 2 + lower)
            << what << " is off its owner's centre by " << offCentre.x() << "," << offCentre.y() << "\n"
            << Describe(desktop_->Windows());
    }

    void ExpectTransientFor(const DesktopWindow &owned, const DesktopWindow &owner, const char *what)
    {
        std::optional<std::string> transientFor = desktop_->TransientFor(owned);
        if (transientFor) {
            EXPECT_EQ(*transientFor, owner.id) << what;
        } else if (!desktop_->RectHoldsDrawnCaption()) { // Wayland has no such property
            ADD_FAILURE() << what << " is transient for nothing";
        }
    }

    // The window has the keyboard, where the desktop tells.
    void ExpectKeyboardOn(const DesktopWindow &window, const char *what)
    {
        std::optional<std::string> focused;
        PollUntil([&] { return (focused = desktop_->Focused()) == std::nullopt || *focused == window.id; }, 10s, 100ms);
        if (focused) {
            EXPECT_EQ(*focused, window.id) << what << " does not have the keyboard\n" << Describe(desktop_->Windows());
        }
    }

    // Gives the window manager or compositor time to act on a click whose
    // outcome is that nothing changes.
    static void Settle() { std::this_thread::sleep_for(500ms); }

    std::optional<std::string> sessionBus_; // the address setup is given, if any
    const std::string runMarker_ = std::to_string(::getpid()) + "-" + std::to_string(std::rand());
    TempFolder scratch_{"zor-desktop"};
    TempFolder work_{"zor-desktop-payload"};
    TempFolder drive_{"zor-desktop-drive-c"};
    TempFolder home_{"zor-desktop-home"};
    TempFolder config_{"zor-desktop-config"};
    std::unique_ptr<Desktop> desktop_;
    std::unique_ptr<ChildProcess> setup_;
    DesktopWindow backdrop_;
    DesktopWindow dialog_;
};

TEST_P(DesktopTest, TheDialogComesUpActiveAndCentredItsBoxesAboveItAndSetupInstalls)
{
    StartSetup();
    ASSERT_NO_FATAL_FAILURE(WaitForBackdropAndDialog());
    // The backdrop covers the screen, but for a title bar or a top bar.
    EXPECT_EQ(backdrop_.rect.width(), desktop_->screen().width());
    EXPECT_GE(backdrop_.rect.height(), desktop_->screen().height() - 45);

    // At start the dialog is above the backdrop, on the screen, owned by it,
    // centred over it, and it has the keyboard; a caption it draws says so.
    ExpectAbove(dialog_, backdrop_, "at start");
    ExpectTransientFor(dialog_, backdrop_, "the dialog");
    ExpectCentredOn(dialog_, backdrop_, "the dialog",
                    desktop_->RectHoldsDrawnCaption() ? 0 : (backdrop_.rect.top() + 1) / 2);
    ExpectKeyboardOn(dialog_, "the dialog at start");
    std::vector<std::pair<DesktopWindow, CaptionLook>> activeDialog;
    if (desktop_->RectHoldsDrawnCaption())
        activeDialog.emplace_back(dialog_, CaptionLook::Active);
    QImage start = ScreenshotShowing(dialog_, "start", activeDialog);
    ExpectShown(dialog_, start, "the dialog at start");
    ExpectCaptionWithoutButtons(start, dialog_, "the dialog");
    ExpectCaptions(start, activeDialog, "at start");

    // A close request from the window manager on the dialog does what it does
    // on Windows: nothing (the dialog has no IDCANCEL).
    if (desktop_->RequestClose(dialog_)) {
        Settle();
        EXPECT_EQ(Titled(kSetupTitle).size(), 2u) << Describe(desktop_->Windows());
        EXPECT_FALSE(SetupEnded());
    }

    // A click on the backdrop leaves the dialog above it.
    ASSERT_TRUE(desktop_->Click(FreeBackdropPoint()));
    Settle();
    ExpectAbove(dialog_, backdrop_, "after a click on the backdrop");
    ExpectShown(dialog_, ScreenshotShowing(dialog_, "after-click"), "the dialog after a click on the backdrop");

    // The folder picker comes up above the dialog and centred over it, with
    // the keyboard; Escape cancels it.
    ASSERT_TRUE(desktop_->Click(DialogPoint(kBrowseDu)));
    std::optional<DesktopWindow> picker = WaitForNew(kPickerTitle);
    ASSERT_TRUE(picker.has_value()) << "no folder picker; setup said: " << SetupErrors() << "\n"
                                    << Describe(desktop_->Windows());
    ExpectAbove(*picker, dialog_, "the picker");
    ExpectTransientFor(*picker, dialog_, "the picker");
    ExpectCentredOn(*picker, dialog_, "the picker");
    ExpectKeyboardOn(*picker, "the picker");
    QImage picking = ScreenshotShowing(*picker, "picker", CaptionsFollowingFocus({*picker, dialog_}));
    ExpectShown(*picker, picking, "the picker");
    ExpectCaptionWithoutButtons(picking, *picker, "the picker");
    ExpectCaptions(picking, CaptionsFollowingFocus({*picker, dialog_}), "with the picker up");
    ASSERT_TRUE(desktop_->Key("Escape"));
    ASSERT_TRUE(WaitUntilGone(*picker)) << "the picker stayed";

    // Cancel asks; the question comes up above the dialog and centred over
    // it. A click on the backdrop leaves it there, and each drawn caption
    // shows whether its window has the keyboard. No goes back to the dialog.
    ASSERT_TRUE(desktop_->Click(DialogPoint(kCancelDu)));
    std::optional<DesktopWindow> question = WaitForNew(kSetupTitle);
    ASSERT_TRUE(question.has_value()) << "Cancel asked nothing; setup said: " << SetupErrors() << "\n"
                                      << Describe(desktop_->Windows());
    ExpectAbove(*question, dialog_, "the cancel question");
    ExpectTransientFor(*question, dialog_, "the cancel question");
    ExpectCentredOn(*question, dialog_, "the cancel question");
    ExpectKeyboardOn(*question, "the cancel question");
    std::vector<std::pair<DesktopWindow, CaptionLook>> captions = CaptionsFollowingFocus({*question, dialog_});
    QImage asked = ScreenshotShowing(*question, "question", captions);
    ExpectShown(*question, asked, "the cancel question");
    ExpectCaptionWithoutButtons(asked, *question, "the cancel question");
    ExpectCaptions(asked, captions, "with the question up");
    ASSERT_TRUE(desktop_->Click(FreeBackdropPoint()));
    Settle();
    ExpectAbove(*question, dialog_, "the cancel question after a click on the backdrop");
    ExpectAbove(dialog_, backdrop_, "the dialog under the cancel question");
    captions = CaptionsFollowingFocus({*question, dialog_});
    QImage clicked = ScreenshotShowing(*question, "question-after-click", captions);
    ExpectShown(*question, clicked, "the cancel question after a click on the backdrop");
    ExpectCaptions(clicked, captions, "after a click on the backdrop with the question up");
    ASSERT_TRUE(desktop_->Key("n", &*question));
    ASSERT_TRUE(WaitUntilGone(*question)) << "the question stayed after No";
    EXPECT_FALSE(SetupEnded());

    // Continue: the install folder does not exist; Yes creates it, the files
    // go in, the installed ZOR starts, and setup ends.
    ASSERT_TRUE(desktop_->Click(DialogPoint(kContinueDu)));
    std::optional<DesktopWindow> folderQuestion = WaitForNew(kSetupTitle);
    ASSERT_TRUE(folderQuestion.has_value()) << "Continue asked nothing; setup said: " << SetupErrors() << "\n"
                                            << Describe(desktop_->Windows());
    ExpectAbove(*folderQuestion, dialog_, "the folder question");
    ASSERT_TRUE(desktop_->Key("y", &*folderQuestion));
    std::optional<int> status = setup_->Wait(60s);
    ASSERT_TRUE(status.has_value()) << "setup did not end after Yes";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << SetupErrors();
    std::optional<e2e::StartMarker> marker;
    ASSERT_TRUE(PollUntil([&] { return (marker = e2e::ReadStartMarker(InstallFolder())).has_value(); }, 60s))
        << "the installed ZOR did not start";
    EXPECT_EQ(std::filesystem::path(marker->executable), InstallFolder() / "ZOR.exe");
    EXPECT_EQ(std::filesystem::path(marker->directory), InstallFolder());
    EXPECT_EQ(e2e::ReadFile(InstallFolder() / "ZOR.exe"), e2e::ReadFile(e2e::DemoProgram()));

    // Nothing was written but the installed files (and the stand-in's
    // marker): not in the home folder, nor in the configuration folder.
    EXPECT_EQ(e2e::ListFiles(drive_.path()), "Program Files/ZOR/ZOR.cnt\nProgram Files/ZOR/ZOR.exe\n"
                                             "Program Files/ZOR/ZOR.hlp\nProgram Files/ZOR/zor-started.txt\n");
    EXPECT_EQ(e2e::ListEverything(home_.path()), "");
    EXPECT_EQ(e2e::ListEverything(config_.path()), "");
    // Nothing was started for setup that outlives it (a session bus, say):
    // the stand-in ZOR ends by itself a moment after it started.
    std::string left;
    EXPECT_TRUE(PollUntil([&] { return (left = ProcessesStartedForSetup()).empty(); }, 20s, 200ms)) << left;
}

// The processes connected to a bus, by their process ids.
std::vector<std::string> BusClients(const std::string &address)
{
    const Environment none;
    std::vector<std::string> pids;
    e2e::CommandResult names =
        e2e::RunCommand({"/usr/bin/dbus-send", "--bus=" + address, "--print-reply", "--dest=org.freedesktop.DBus",
                         "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"},
                        none);
    std::istringstream lines(names.output);
    for (std::string line; std::getline(lines, line);) {
        std::size_t open = line.find("string \":");
        if (open == std::string::npos)
            continue;
        std::string name = line.substr(open + 8, line.rfind('"') - open - 8);
        e2e::CommandResult pid = e2e::RunCommand({"/usr/bin/dbus-send", "--bus=" + address, "--print-reply",
                                                  "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + name},
                                                 none);
        if (std::size_t at = pid.output.find("uint32 "); at != std::string::npos)
            pids.push_back(pid.output.substr(at + 7, pid.output.find_first_not_of("0123456789", at + 7) - at - 7));
    }
    return pids;
}

// Where the session gives a bus, setup uses it (accessibility looks for its
// own bus there), and starts no bus or anything else of its own.
class GivenSessionBusTest : public DesktopTest {};

TEST_P(GivenSessionBusTest, SetupUsesTheSessionBusAndStartsNothingElse)
{
    const std::filesystem::path socket = scratch_.path() / "session-bus";
    ChildOptions busOptions;
    busOptions.argv = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                       "--address=unix:path=" + socket.string()};
    busOptions.stderrFile = scratch_.path() / "bus-stderr.txt";
    ChildProcess bus(busOptions);
    ASSERT_TRUE(bus.started());
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(socket); }, 20s)) << "the session bus did not start";
    sessionBus_ = "unix:path=" + socket.string();

    StartSetup();
    ASSERT_NO_FATAL_FAILURE(WaitForBackdropAndDialog());
    const std::string setupPid = std::to_string(setup_->pid());
    std::vector<std::string> clients;
    EXPECT_TRUE(PollUntil(
        [&] {
            clients = BusClients(*sessionBus_);
            return std::find(clients.begin(), clients.end(), setupPid) != clients.end();
        },
        20s, 200ms))
        << "setup (" << setupPid << ") is not on the session bus";

    ASSERT_TRUE(desktop_->Click(DialogPoint(kCancelDu)));
    std::optional<DesktopWindow> question = WaitForNew(kSetupTitle);
    ASSERT_TRUE(question.has_value()) << "Cancel asked nothing; setup said: " << SetupErrors();
    ASSERT_TRUE(desktop_->Key("y", &*question));
    std::optional<int> status = setup_->Wait(60s);
    ASSERT_TRUE(status.has_value()) << "setup did not end after Yes";
    EXPECT_EQ(*status, 0) << SetupErrors();
    EXPECT_EQ(ProcessesStartedForSetup(), "");
    EXPECT_EQ(e2e::ListEverything(home_.path()), "");
    EXPECT_EQ(e2e::ListEverything(config_.path()), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, GivenSessionBusTest, ::testing::Values(DesktopKind::BareX),
                         [](const ::testing::TestParamInfo<DesktopKind> &param) { return NameOf(param.param); });

// weston's headless back end takes no input: only what comes up at start.
class HeadlessDesktopTest : public DesktopTest {};

TEST_P(HeadlessDesktopTest, TheDialogIsAboveTheBackdropFromTheFirstFrame)
{
    StartSetup();
    ASSERT_NO_FATAL_FAILURE(WaitForBackdropAndDialog());
    ExpectAbove(dialog_, backdrop_, "at start");
    QImage start = ScreenshotShowing(dialog_, "start");
    ExpectShown(dialog_, start, "the dialog at start");
    ExpectCaptionWithoutButtons(start, dialog_, "the dialog");
}

INSTANTIATE_TEST_SUITE_P(Desktops, HeadlessDesktopTest, ::testing::Values(DesktopKind::WestonHeadless),
                         [](const ::testing::TestParamInfo<DesktopKind> &param) { return NameOf(param.param); });

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest,
                         ::testing::Values(DesktopKind::BareX, DesktopKind::Openbox, DesktopKind::GnomeX11,
                                           DesktopKind::KdeX11, DesktopKind::Weston, DesktopKind::GnomeWayland,
                                           DesktopKind::KdeWayland),
                         [](const ::testing::TestParamInfo<DesktopKind> &param) { return NameOf(param.param); });

} // namespace
} // namespace zor::desktops
