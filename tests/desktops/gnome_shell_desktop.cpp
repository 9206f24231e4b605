// GNOME on Wayland: GNOME Shell as a headless Wayland compositor with one
// virtual monitor. It runs in a session of its own: a private session bus,
// a second private bus standing for the system bus, a runtime folder and a
// home. In its unsafe mode its D-Bus interface evaluates JavaScript in the
// shell, which tells the windows, their stacking and the focus, and clicks
// and types through a virtual pointer and keyboard; its screenshot interface
// takes pictures.

#include "desktop_parts.h"

#include <QJsonDocument>

namespace zor::desktops {
namespace {

using namespace std::chrono_literals;
using e2e::ChildOptions;
using e2e::ChildProcess;
using e2e::PollUntil;

// The keyvals of the keys the tests press.
std::optional<unsigned> KeyvalOf(const std::string &key)
{
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z')
        return static_cast<unsigned>(key[0]);
    if (key == "Escape")
        return 0xff1bu;
    return std::nullopt;
}

std::string Quoted(const std::string &text)
{
    return QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1)
        .toStdString();
}

class GnomeShellDesktop : public Desktop {
  public:
    explicit GnomeShellDesktop(const std::filesystem::path &scratch) : Desktop(DesktopKind::GnomeWayland)
    {
        scratch_ = scratch;
        runtime_ = MakeRuntimeFolder(scratch / "runtime");
        socket_ = UniqueSocketName();
        std::filesystem::path home = scratch / "gnome-home";
        std::filesystem::create_directories(home);
        Environment environment = {{"HOME", home.string()},           {"XDG_RUNTIME_DIR", runtime_.string()},
                                   {"XDG_CURRENT_DESKTOP", "GNOME"},  {"XDG_SESSION_TYPE", "wayland"},
                                   {"DISPLAY", std::nullopt},         {"WAYLAND_DISPLAY", std::nullopt},
                                   {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_CACHE_HOME", std::nullopt},
                                   {"XDG_DATA_HOME", std::nullopt},   {"XDG_STATE_HOME", std::nullopt}};
        sessionBus_ = std::make_unique<PrivateBus>(runtime_ / "bus", environment, scratch / "session-bus.log");
        systemBus_ = std::make_unique<PrivateBus>(runtime_ / "system-bus", environment, scratch / "system-bus.log");
        if (sessionBus_->address().empty() || systemBus_->address().empty()) {
            problem_ = "the buses did not start: " + e2e::ReadFile(scratch / "session-bus.log").value_or("");
            return;
        }
        environment["DBUS_SESSION_BUS_ADDRESS"] = sessionBus_->address();
        environment["DBUS_SYSTEM_BUS_ADDRESS"] = systemBus_->address();
        ChildOptions shell;
        shell.argv = {"gnome-shell",   "--wayland", "--headless",   "--virtual-monitor",           "1280x800",
                      "--unsafe-mode", "--no-x11",  "--sm-disable", "--wayland-display=" + socket_};
        shell.environment = environment;
        shell.stderrFile = scratch / "gnome-shell.log";
        shell_ = std::make_unique<ChildProcess>(shell);
        // Ready once its start-up is over, which ends in its overview.
        problem_ = WaitUntilReady([&] { return Eval("Main.layoutManager._startingUp") == "false"; }, *shell_,
                                  "gnome-shell", shell.stderrFile);
        if (!problem_.empty()) {
            problem_ += "(still starting up: " + Eval("Main.layoutManager._startingUp").value_or("no answer") + ")";
            return;
        }
        // The user leaves the overview first. The input devices are made
        // once, and kept: clients take the pointer and the keyboard that a
        // new device brings only a moment later. Notifications (running as
        // root is one) stay out of the way.
        std::optional<std::string> prepared =
            Eval("(function () {"
                 "  const Clutter = imports.gi.Clutter;"
                 "  const seat = Clutter.get_default_backend().get_default_seat();"
                 "  global.zorPointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);"
                 "  global.zorKeyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);"
                 "  Main.messageTray.bannerBlocked = true;"
                 "  Main.overview.hide();"
                 "  return true;"
                 "})()");
        if (prepared != "true") {
            problem_ = "gnome-shell did not take the test's input devices";
            return;
        }
        if (!PollUntil([&] { return Eval("Main.overview.visible || Main.overview.animationInProgress") == "false"; },
                       30s, 100ms))
            problem_ = "gnome-shell stayed in its overview";
    }

    ~GnomeShellDesktop() override
    {
        shell_.reset();
        systemBus_.reset();
        sessionBus_.reset();
    }

    QSize screen() const override { return {1280, 800}; }

    Environment ProgramEnvironment() const override
    {
        return {{"WAYLAND_DISPLAY", socket_},
                {"XDG_RUNTIME_DIR", runtime_.string()},
                {"DBUS_SESSION_BUS_ADDRESS", sessionBus_->address()},
                {"QT_QPA_PLATFORM", "wayland"},
                {"XDG_SESSION_TYPE", "wayland"},
                {"XDG_CURRENT_DESKTOP", "GNOME"},
                {"DISPLAY", std::nullopt}};
    }

    // A new window is listed before it is placed and shown; it is hidden
    // until then.
    std::vector<DesktopWindow> Windows() const override
    {
        std::optional<std::string> said =
            Eval("global.display.sort_windows_by_stacking(global.display.list_all_windows()).reverse()"
                 "  .filter(w => w.showing_on_its_workspace() && !w.is_hidden())"
                 "  .map(w => { const r = w.get_frame_rect();"
                 "    return {id: String(w.get_id()), title: w.get_title(),"
                 "            x: r.x, y: r.y, width: r.width, height: r.height}; })");
        return said ? WindowsFromJson(QJsonDocument::fromJson(QByteArray::fromStdString(*said)).array())
                    : std::vector<DesktopWindow>();
    }

    std::optional<std::string> Focused() const override
    {
        std::optional<std::string> said =
            Eval("global.display.focus_window ? [String(global.display.focus_window.get_id())] : ['']");
        if (!said)
            return std::string();
        return QJsonDocument::fromJson(QByteArray::fromStdString(*said)).array().at(0).toString().toStdString();
    }

    QImage Screenshot() const override
    {
        std::filesystem::path file = scratch_ / "screenshot.png";
        std::filesystem::remove(file);
        CallMethod(sessionBus_->address(), "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot",
                   "org.gnome.Shell.Screenshot.Screenshot",
                   {"boolean:false", "boolean:false", "string:" + file.string()});
        return LoadScreenshot(file);
    }

    bool Click(QPoint at) override
    {
        return Eval("(function () {"
                    "  const Clutter = imports.gi.Clutter;"
                    "  const t = imports.gi.GLib.get_monotonic_time();"
                    "  global.zorPointer.notify_absolute_motion(t, " +
                    std::to_string(at.x()) + ", " + std::to_string(at.y()) +
                    ");"
                    "  global.zorPointer.notify_button(t + 1000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.PRESSED);"
                    "  global.zorPointer.notify_button(t + 2000, Clutter.BUTTON_PRIMARY, Clutter.ButtonState.RELEASED);"
                    "  return true;"
                    "})()") == "true";
    }

    bool Key(const std::string &key, const DesktopWindow *target) override
    {
        std::optional<unsigned> keyval = KeyvalOf(key);
        if (!keyval)
            return false;
        if (target != nullptr) {
            Eval(WindowById(target->id) + "; if (w) w.activate(global.get_current_time())");
            if (!PollUntil([&] { return Focused() == target->id; }, 10s, 50ms))
                return false;
        }
        std::string value = std::to_string(*keyval);
        return Eval("(function () {"
                    "  const Clutter = imports.gi.Clutter;"
                    "  const t = imports.gi.GLib.get_monotonic_time();"
                    "  global.zorKeyboard.notify_keyval(t, " +
                    value +
                    ", Clutter.KeyState.PRESSED);"
                    "  global.zorKeyboard.notify_keyval(t + 1000, " +
                    value +
                    ", Clutter.KeyState.RELEASED);"
                    "  return true;"
                    "})()") == "true";
    }

    bool RequestClose(const DesktopWindow &window) override
    {
        return Eval(WindowById(window.id) + "; if (w) w.delete(global.get_current_time()); !!w") == "true";
    }

    bool RectHoldsDrawnCaption() const override { return true; }

  private:
    // The JSON text of what the JavaScript evaluates to, or nothing when it
    // failed. The shell answers whether it succeeded, then the text.
    std::optional<std::string> Eval(const std::string &script) const
    {
        if (!sessionBus_ || sessionBus_->address().empty())
            return std::nullopt;
        std::optional<std::string> reply = CallMethod(sessionBus_->address(), "org.gnome.Shell", "/org/gnome/Shell",
                                                      "org.gnome.Shell.Eval", {"string:" + script});
        if (!reply || reply->find("boolean true") == std::string::npos)
            return std::nullopt;
        return FirstString(reply);
    }

    static std::string WindowById(const std::string &id)
    {
        return "const w = global.display.list_all_windows().find(w => String(w.get_id()) === " + Quoted(id) + ")";
    }

    std::filesystem::path scratch_;
    std::filesystem::path runtime_;
    std::string socket_;
    std::unique_ptr<PrivateBus> sessionBus_;
    std::unique_ptr<PrivateBus> systemBus_;
    std::unique_ptr<ChildProcess> shell_;
};

} // namespace

std::unique_ptr<Desktop> StartGnomeShellDesktop(const std::filesystem::path &scratch)
{
    return std::make_unique<GnomeShellDesktop>(scratch);
}

} // namespace zor::desktops
