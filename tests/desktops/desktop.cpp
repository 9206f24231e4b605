#include "desktop.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace zor::desktops {
namespace {

using namespace std::chrono_literals;
using e2e::ChildOptions;
using e2e::ChildProcess;
using e2e::CommandResult;
using e2e::PollUntil;
using e2e::RunCommand;

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// A window id as X tools print it: decimal, or hexadecimal after "0x".
std::optional<unsigned long> ParseId(const std::string &text)
{
    try {
        std::size_t used = 0;
        unsigned long id = std::stoul(text, &used, 0);
        return used == 0 ? std::nullopt : std::optional<unsigned long>(id);
    } catch (...) {
        return std::nullopt;
    }
}

std::string Hex(unsigned long id)
{
    std::ostringstream out;
    out << "0x" << std::hex << id;
    return out.str();
}

QImage LoadScreenshot(const std::filesystem::path &file)
{
    QImage image(QString::fromStdString(file.string()));
    std::filesystem::remove(file);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

class X11Desktop : public Desktop {
  public:
    X11Desktop(DesktopKind kind, const std::filesystem::path &scratch) : Desktop(kind), scratch_(scratch)
    {
        XServer::Options options;
        options.log = scratch / "xvfb.log";
        server_ = std::make_unique<XServer>(options);
        if (server_->name().empty()) {
            problem_ = "Xvfb did not start";
            return;
        }
        if (kind != DesktopKind::Openbox)
            return;
        // openbox with a home of its own, so that it leaves nothing in the
        // test runner's.
        std::filesystem::create_directories(scratch / "openbox-home");
        ChildOptions wm;
        wm.argv = {"openbox", "--sm-disable"};
        wm.environment = XEnvironment();
        wm.environment["HOME"] = (scratch / "openbox-home").string();
        wm.environment["XDG_CONFIG_HOME"] = std::nullopt;
        wm.environment["XDG_CACHE_HOME"] = std::nullopt;
        wm.stderrFile = scratch / "openbox.log";
        windowManager_ = std::make_unique<ChildProcess>(wm);
        bool managing = PollUntil(
            [&] {
                CommandResult check = RunCommand({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, XEnvironment());
                return check.output.find("window id #") != std::string::npos || windowManager_->Wait(0ms).has_value();
            },
            30s, 50ms);
        if (!managing || windowManager_->Wait(0ms).has_value())
            problem_ = "openbox did not start: " + e2e::ReadFile(scratch / "openbox.log").value_or("");
    }

    ~X11Desktop() override
    {
        windowManager_.reset();
        server_.reset();
    }

    Environment ProgramEnvironment() const override
    {
        return {{"DISPLAY", server_->name()},
                {"QT_QPA_PLATFORM", "xcb"},
                {"WAYLAND_DISPLAY", std::nullopt},
                {"XDG_SESSION_TYPE", "x11"}};
    }

    std::vector<DesktopWindow> Windows() const override
    {
        std::vector<unsigned long> visible;
        for (const std::string &line :
             Lines(RunCommand({"xdotool", "search", "--onlyvisible", "--name", "."}, XEnvironment()).output)) {
            if (std::optional<unsigned long> id = ParseId(line))
                visible.push_back(*id);
        }
        std::vector<DesktopWindow> windows;
        for (unsigned long id : StackingTopFirst()) {
            if (std::find(visible.begin(), visible.end(), id) == visible.end())
                continue;
            DesktopWindow window;
            window.id = id;
            window.title = RunCommand({"xdotool", "getwindowname", std::to_string(id)}, XEnvironment()).output;
            if (!window.title.empty() && window.title.back() == '\n')
                window.title.pop_back();
            // xwininfo, not xdotool: under a reparenting window manager,
            // xdotool counts the frame's offset twice.
            int x = 0, y = 0, width = 0, height = 0;
            for (const std::string &line :
                 Lines(RunCommand({"xwininfo", "-id", std::to_string(id)}, XEnvironment()).output)) {
                std::size_t colon = line.find(':');
                if (colon == std::string::npos)
                    continue;
                std::string key = line.substr(line.find_first_not_of(' '), colon - line.find_first_not_of(' '));
                int value = std::atoi(line.c_str() + colon + 1);
                if (key == "Absolute upper-left X")
                    x = value;
                else if (key == "Absolute upper-left Y")
                    y = value;
                else if (key == "Width")
                    width = value;
                else if (key == "Height")
                    height = value;
            }
            window.rect = QRect(x, y, width, height);
            if (!window.title.empty() && !window.rect.isEmpty())
                windows.push_back(window);
        }
        return windows;
    }

    QImage Screenshot() const override
    {
        std::filesystem::path file = scratch_ / "screenshot.png";
        std::filesystem::remove(file);
        RunCommand({"import", "-window", "root", file.string()}, XEnvironment());
        return LoadScreenshot(file);
    }

    bool Click(QPoint at) override
    {
        return RunCommand(
                   {"xdotool", "mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y()), "click", "1"},
                   XEnvironment())
                   .status == 0;
    }

    bool Key(const std::string &key, const DesktopWindow *target) override
    {
        std::vector<std::string> command = {"xdotool"};
        if (target != nullptr)
            command.insert(command.end(), {"windowfocus", "--sync", std::to_string(target->id)});
        command.insert(command.end(), {"key", key});
        return RunCommand(command, XEnvironment()).status == 0;
    }

    std::optional<unsigned long> TransientFor(const DesktopWindow &window) const override
    {
        std::string said = RunCommand({"xprop", "-id", Hex(window.id), "WM_TRANSIENT_FOR"}, XEnvironment()).output;
        std::size_t mark = said.find("window id # ");
        if (mark == std::string::npos)
            return std::nullopt;
        return ParseId(said.substr(mark + 12));
    }

    bool RequestClose(const DesktopWindow &window) override
    {
        if (kind_ != DesktopKind::Openbox)
            return false;
        return RunCommand({"wmctrl", "-i", "-c", Hex(window.id)}, XEnvironment()).status == 0;
    }

  private:
    Environment XEnvironment() const { return {{"DISPLAY", server_->name()}}; }

    // The window manager's stacking order of the windows it manages; without
    // one, the root window's children (xwininfo lists them topmost first).
    std::vector<unsigned long> StackingTopFirst() const
    {
        std::vector<unsigned long> order;
        if (kind_ == DesktopKind::Openbox) {
            std::string said = RunCommand({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"}, XEnvironment()).output;
            std::size_t mark = said.find("window id # ");
            std::istringstream ids(mark == std::string::npos ? std::string() : said.substr(mark + 12));
            std::string id;
            while (std::getline(ids, id, ',')) {
                if (std::optional<unsigned long> parsed = ParseId(id.substr(id.find_first_not_of(' '))))
                    order.insert(order.begin(), *parsed); // the property lists the bottom first
            }
            return order;
        }
        for (const std::string &line : Lines(RunCommand({"xwininfo", "-root", "-children"}, XEnvironment()).output)) {
            std::size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos || line.compare(start, 2, "0x") != 0)
                continue;
            if (std::optional<unsigned long> id = ParseId(line.substr(start)))
                order.push_back(*id);
        }
        return order;
    }

    std::filesystem::path scratch_;
    std::unique_ptr<XServer> server_;
    std::unique_ptr<ChildProcess> windowManager_;
};

class WestonDesktop : public Desktop {
  public:
    WestonDesktop(DesktopKind kind, const std::filesystem::path &scratch) : Desktop(kind), scratch_(scratch)
    {
        if (kind == DesktopKind::Weston) {
            XServer::Options options;
            options.log = scratch / "xvfb.log";
            host_ = std::make_unique<XServer>(options);
            if (host_->name().empty()) {
                problem_ = "Xvfb did not start";
                return;
            }
        }
        runtime_ = scratch / "runtime";
        std::filesystem::create_directories(runtime_);
        ::chmod(runtime_.c_str(), 0700);
        std::filesystem::create_directories(scratch / "shots");
        static std::atomic<int> counter{0};
        socket_ = "zor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        std::ofstream(scratch / "weston.ini") << "[core]\nidle-time=0\n"
                                              << "[shell]\npanel-position=none\nlocking=false\n"
                                              << "animation=none\nclose-animation=none\n"
                                              << "startup-animation=none\nfocus-animation=none\n";
        ChildOptions compositor;
        compositor.argv = {"weston",       host_ ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
                           "--use-pixman", "--width=1024",
                           "--height=768", "--socket=" + socket_,
                           "--debug",      "--config=" + (scratch / "weston.ini").string()};
        compositor.environment = {{"DISPLAY", host_ ? std::optional<std::string>(host_->name()) : std::nullopt},
                                  {"XDG_RUNTIME_DIR", runtime_.string()},
                                  {"WAYLAND_DISPLAY", std::nullopt},
                                  {"WAYLAND_SOCKET", std::nullopt}};
        compositor.stderrFile = scratch / "weston.log";
        weston_ = std::make_unique<ChildProcess>(compositor);
        // Ready once its shell has put up the background.
        bool ready = PollUntil(
            [&] {
                return weston_->Wait(0ms).has_value() ||
                       SceneGraph().find("background for output") != std::string::npos;
            },
            60s, 100ms);
        if (!ready || weston_->Wait(0ms).has_value())
            problem_ = "weston did not start: " + e2e::ReadFile(scratch / "weston.log").value_or("");
    }

    ~WestonDesktop() override
    {
        weston_.reset();
        host_.reset();
    }

    Environment ProgramEnvironment() const override
    {
        return {{"WAYLAND_DISPLAY", socket_},
                {"XDG_RUNTIME_DIR", runtime_.string()},
                {"QT_QPA_PLATFORM", "wayland"},
                {"XDG_SESSION_TYPE", "wayland"},
                {"DISPLAY", std::nullopt}};
    }

    // weston's scene graph lists layers topmost first, and in each layer its
    // views topmost first:
    //   View 0 (role xdg_toplevel, PID 1, surface ID 7, top-level window 'Title' of app, 0x...):
    //           position: (0, 0) -> (1024, 768)
    std::vector<DesktopWindow> Windows() const override
    {
        std::vector<DesktopWindow> windows;
        std::optional<DesktopWindow> pending;
        for (const std::string &line : Lines(SceneGraph())) {
            if (line.find("View ") != std::string::npos) {
                pending.reset();
                std::size_t title = line.find("top-level window '");
                std::size_t surface = line.find("surface ID ");
                if (line.find("role xdg_toplevel") == std::string::npos || title == std::string::npos ||
                    surface == std::string::npos)
                    continue;
                std::size_t titleEnd = line.find("' of ", title);
                DesktopWindow window;
                window.id = ParseId(line.substr(surface + 11)).value_or(0);
                window.title = line.substr(title + 18, titleEnd == std::string::npos ? 0 : titleEnd - title - 18);
                pending = window;
            } else if (pending && line.find("position: (") != std::string::npos) {
                int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                if (std::sscanf(line.c_str() + line.find("position: ("), "position: (%d, %d) -> (%d, %d)", &x1, &y1,
                                &x2, &y2) == 4) {
                    pending->rect = QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1));
                    windows.push_back(*pending);
                }
                pending.reset();
            }
        }
        return windows;
    }

    QImage Screenshot() const override
    {
        std::filesystem::path shots = scratch_ / "shots";
        for (const auto &entry : std::filesystem::directory_iterator(shots))
            std::filesystem::remove(entry.path());
        RunShooter(shots);
        for (const auto &entry : std::filesystem::directory_iterator(shots)) {
            if (entry.path().extension() == ".png")
                return LoadScreenshot(entry.path());
        }
        return QImage();
    }

    // weston's X11 back end moves its pointer by the X pointer's moves, and
    // stops it at the edges of its output: the pointer is first pushed into
    // the top left corner, so that it then goes where it is sent.
    bool Click(QPoint at) override
    {
        if (!host_)
            return false;
        return RunCommand({"xdotool", "mousemove", "--sync", "0", "0", "mousemove", "--sync", std::to_string(at.x()),
                           std::to_string(at.y()), "click", "1"},
                          {{"DISPLAY", host_->name()}})
                   .status == 0;
    }

    // A target is given the keyboard by a click near its left edge, half-way
    // down, where a message box has nothing to press.
    bool Key(const std::string &key, const DesktopWindow *target) override
    {
        if (!host_ || (target != nullptr && !Click(QPoint(target->rect.left() + 6, target->rect.center().y()))))
            return false;
        return RunCommand({"xdotool", "key", key}, {{"DISPLAY", host_->name()}}).status == 0;
    }

    bool RectHoldsDrawnCaption() const override { return true; }

  private:
    Environment WaylandEnvironment() const
    {
        return {{"WAYLAND_DISPLAY", socket_}, {"XDG_RUNTIME_DIR", runtime_.string()}, {"DISPLAY", std::nullopt}};
    }

    std::string SceneGraph() const
    {
        return RunCommand({"weston-debug", "scene-graph"}, WaylandEnvironment(), 10s).output;
    }

    void RunShooter(const std::filesystem::path &folder) const
    {
        ChildOptions options;
        options.argv = {"weston-screenshooter"};
        options.environment = WaylandEnvironment();
        options.directory = folder;
        ChildProcess shooter(options);
        shooter.Wait(20s);
    }

    std::filesystem::path scratch_;
    std::filesystem::path runtime_;
    std::string socket_;
    std::unique_ptr<XServer> host_;
    std::unique_ptr<ChildProcess> weston_;
};

} // namespace

const char *NameOf(DesktopKind kind)
{
    switch (kind) {
    case DesktopKind::BareX:
        return "BareX";
    case DesktopKind::Openbox:
        return "Openbox";
    case DesktopKind::Weston:
        return "Weston";
    case DesktopKind::WestonHeadless:
        return "WestonHeadless";
    }
    return "?";
}

void PrintTo(DesktopKind kind, std::ostream *out)
{
    *out << NameOf(kind);
}

XServer::XServer(const Options &options)
{
    ChildOptions child;
    child.argv = {"Xvfb",      "-displayfd",
                  "3",         "-screen",
                  "0",         std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
                  "-nolisten", "tcp"};
    if (!options.resetWhenLastClientLeaves)
        child.argv.push_back("-noreset");
    if (options.auditClients)
        child.argv.insert(child.argv.end(), {"-audit", "4"});
    child.stderrFile = options.log;
    child.pipeFd = 3;
    server_ = std::make_unique<ChildProcess>(child);
    if (std::optional<std::string> number = server_->ReadPipeLine(30s); number && !number->empty())
        name_ = ":" + *number;
}

std::unique_ptr<Desktop> Desktop::Start(DesktopKind kind, const std::filesystem::path &scratch)
{
    if (kind == DesktopKind::Weston || kind == DesktopKind::WestonHeadless)
        return std::make_unique<WestonDesktop>(kind, scratch);
    return std::make_unique<X11Desktop>(kind, scratch);
}

std::string MissingPrograms(DesktopKind kind)
{
    std::vector<std::string> needed = {"Xvfb", "xdotool", "xprop"};
    switch (kind) {
    case DesktopKind::BareX:
        needed.insert(needed.end(), {"xwininfo", "import"});
        break;
    case DesktopKind::Openbox:
        needed.insert(needed.end(), {"xwininfo", "openbox", "wmctrl", "import"});
        break;
    case DesktopKind::Weston:
        needed.insert(needed.end(), {"weston", "weston-debug", "weston-screenshooter"});
        break;
    case DesktopKind::WestonHeadless:
        needed = {"weston", "weston-debug", "weston-screenshooter"};
        break;
    }
    std::string missing;
    for (const std::string &program : needed) {
        if (!e2e::FindProgram(program))
            missing += (missing.empty() ? "" : ", ") + program;
    }
    return missing;
}

} // namespace zor::desktops
