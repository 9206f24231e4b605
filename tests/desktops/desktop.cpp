/*
 * Shared helpers for the desktop end-to-end tests: splitting text into lines, parsing window ids,
 * loading screenshots, making runtime folders, calling D-Bus methods through dbus-send and reading
 * window lists from JSON. Desktop::Start picks a starter for each desktop kind through StartOnce
 * and tries once more on failure. XServer and PrivateBus start Xvfb and dbus-daemon and read the
 * display number or bus address each writes to file descriptor 3. Titled, DialogPoint, Share and
 * LooksShown then work on the window list and screenshots that a Desktop gives.
 */
#include "desktop_parts.h"

#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace zor::desktops {

using namespace std::chrono_literals;
using e2e::ChildOptions;
using e2e::ChildProcess;
using e2e::CommandResult;
using e2e::RunCommand;

// Splits on '\n' with getline, so a trailing newline adds no empty last line, "a\n\nb" gives "a",
// "" and "b", and empty text gives no lines.
std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Base 0 lets "0x1a00003" parse as hex and "42" as decimal; text after the digits is ignored, and
// no digits or an out-of-range value throws, which becomes nullopt.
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

// The file is removed whether or not it loaded; a loaded image is converted to RGB32 so the pixel
// tests below read plain RGB values.
QImage LoadScreenshot(const std::filesystem::path &file)
{
    QImage image(QString::fromStdString(file.string()));
    std::filesystem::remove(file);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_RGB32);
}

// Anything left in the folder from an earlier run is removed first, and 0700 gives the owner-only
// access a runtime folder needs.
std::filesystem::path MakeRuntimeFolder(const std::filesystem::path &folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

// Process id plus a counter keeps names apart across processes and across calls in one process,
// e.g. "zor-1234-0", then "zor-1234-1".
std::string UniqueSocketName()
{
    static std::atomic<int> counter{0};
    return "zor-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::optional<std::string> CallMethod(const std::string &address, const std::string &destination,
                                      const std::string &path, const std::string &method,
                                      const std::vector<std::string> &arguments)
{
    // The 15 s reply timeout is shorter than RunCommand's 20 s limit, so dbus-send reports the
    // timeout itself and exits nonzero, which gives nullopt.
    std::vector<std::string> command = {
        "dbus-send", "--bus=" + address, "--print-reply", "--reply-timeout=15000", "--dest=" + destination, path,
        method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    CommandResult result = RunCommand(command, {}, 20s);
    if (result.status != 0)
        return std::nullopt;
    return result.output;
}

std::optional<std::string> FirstString(const std::optional<std::string> &reply)
{
    // "   string "..."": the value stands between the first quote after the
    // type and the last quote of the reply.
    if (!reply)
        return std::nullopt;
    // "string \"" is 8 characters, so the value starts at mark + 8: for `   string "abc"` mark is
    // 3, end is 14 and the value is substr(11, 3), "abc"; `string ""` gives an empty value.
    std::size_t mark = reply->find("string \"");
    std::size_t end = reply->rfind('"');
    if (mark == std::string::npos || end < mark + 8)
        return std::nullopt;
    return reply->substr(mark + 8, end - mark - 8);
}

std::vector<DesktopWindow> WindowsFromJson(const QJsonArray &windows)
{
    std::vector<DesktopWindow> found;
    for (const QJsonValue &value : windows) {
        QJsonObject object = value.toObject();
        DesktopWindow window;
        window.id = object.value(QStringLiteral("id")).toString().toStdString();
        window.title = object.value(QStringLiteral("title")).toString().toStdString();
        window.rect =
            QRect(object.value(QStringLiteral("x")).toInt(), object.value(QStringLiteral("y")).toInt(),
                  object.value(QStringLiteral("width")).toInt(), object.value(QStringLiteral("height")).toInt());
        // Missing keys read as "" or 0, so an entry without a title or size is dropped.
        if (!window.title.empty() && !window.rect.isEmpty())
            found.push_back(window);
    }
    return found;
}

std::string WaitUntilReady(const std::function<bool()> &ready, ChildProcess &process, const std::string &what,
                           const std::filesystem::path &log)
{
    // Succeeds only if ready() holds while the process still runs; an exited process counts as a
    // failure, and the message carries the log.
    bool done = e2e::PollUntil([&] { return process.Wait(0ms).has_value() || ready(); }, 60s, 100ms);
    if (done && !process.Wait(0ms).has_value())
        return {};
    return what + " did not start: " + e2e::ReadFile(log).value_or("");
}

const char *NameOf(DesktopKind kind)
{
    switch (kind) {
    case DesktopKind::BareX:
        return "BareX";
    case DesktopKind::Openbox:
        return "Openbox";
    case DesktopKind::GnomeX11:
        return "GnomeX11";
    case DesktopKind::KdeX11:
        return "KdeX11";
    case DesktopKind::Weston:
        return "Weston";
    case DesktopKind::GnomeWayland:
        return "GnomeWayland";
    case DesktopKind::KdeWayland:
        return "KdeWayland";
    case DesktopKind::WestonHeadless:
        return "WestonHeadless";
    }
    // Reached only for a value outside the enum.
    return "?";
}

void PrintTo(DesktopKind kind, std::ostream *out)
{
    *out << NameOf(kind);
}

XServer::XServer(const Options &options)
{
    ChildOptions child;
    // -displayfd 3 makes Xvfb write its display number to descriptor 3, read below as one line;
    // with none within 30 s, name_ stays empty.
    child.argv = {"Xvfb",      "-displayfd",
                  "3",         "-screen",
                  "0",         std::to_string(options.width) + "x" + std::to_string(options.height) + "x24",
                  "-nolisten", "tcp"};
    // -noreset keeps the server's state when its last client disconnects.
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

PrivateBus::PrivateBus(const std::filesystem::path &socket, const Environment &environment,
                       const std::filesystem::path &log)
{
    ChildOptions child;
    // --print-address=3 writes the bus address to descriptor 3; address_ stays empty if none
    // arrives within 30 s.
    child.argv = {"dbus-daemon",      "--session", "--nofork", "--nopidfile", "--address=unix:path=" + socket.string(),
                  "--print-address=3"};
    child.environment = environment;
    child.stderrFile = log;
    child.pipeFd = 3;
    daemon_ = std::make_unique<ChildProcess>(child);
    if (std::optional<std::string> address = daemon_->ReadPipeLine(30s); address && !address->empty())
        address_ = *address;
}

namespace {

std::unique_ptr<Desktop> StartOnce(DesktopKind kind, const std::filesystem::path &scratch)
{
    switch (kind) {
    case DesktopKind::Weston:
    case DesktopKind::WestonHeadless:
        return StartWestonDesktop(kind, scratch);
    case DesktopKind::GnomeWayland:
        return StartGnomeShellDesktop(scratch);
    case DesktopKind::KdeWayland:
        return StartKWinWaylandDesktop(scratch);
    case DesktopKind::BareX:
    case DesktopKind::Openbox:
    case DesktopKind::GnomeX11:
    case DesktopKind::KdeX11:
        break;
    }
    // The X11 kinds share one starter, reached after the switch.
    return StartX11Desktop(kind, scratch);
}

} // namespace

// A desktop that did not come up is started once more, afresh: on a busy
// machine a compositor's own start-up now and then does not end within the
// wait (GNOME Shell on Wayland, once in a while, with both cores loaded by
// other tests), and what the tests check begins once the desktop is up. A
// second failure is reported, with both reasons.
std::unique_ptr<Desktop> Desktop::Start(DesktopKind kind, const std::filesystem::path &scratch)
{
    // Each attempt gets its own scratch folder, so files of a failed first attempt cannot affect
    // the second.
    std::filesystem::create_directories(scratch / "first");
    std::unique_ptr<Desktop> desktop = StartOnce(kind, scratch / "first");
    if (desktop->problem().empty())
        return desktop;
    std::string first = desktop->problem();
    // The first desktop is destroyed before the second one starts.
    desktop.reset();
    std::filesystem::create_directories(scratch / "again");
    desktop = StartOnce(kind, scratch / "again");
    if (!desktop->problem().empty())
        desktop->problem_ = "twice: " + first + "\nthen: " + desktop->problem();
    return desktop;
}

std::string MissingPrograms(DesktopKind kind)
{
    std::vector<std::string> needed;
    switch (kind) {
    case DesktopKind::BareX:
        needed = {"Xvfb", "xdotool", "xprop", "xwininfo", "import"};
        break;
    case DesktopKind::Openbox:
        needed = {"Xvfb", "xdotool", "xprop", "xwininfo", "import", "openbox", "wmctrl"};
        break;
    case DesktopKind::GnomeX11:
        needed = {"Xvfb", "xdotool", "xprop", "xwininfo", "import", "wmctrl", "mutter", "dbus-daemon"};
        break;
    case DesktopKind::KdeX11:
        needed = {"Xvfb", "xdotool", "xprop", "xwininfo", "import", "wmctrl", "kwin_x11", "dbus-daemon"};
        break;
    case DesktopKind::Weston:
        needed = {"Xvfb", "xdotool", "weston", "weston-debug", "weston-screenshooter"};
        break;
    case DesktopKind::GnomeWayland:
        needed = {"gnome-shell", "dbus-daemon", "dbus-send"};
        break;
    case DesktopKind::KdeWayland:
        needed = {"kwin_wayland", "dbus-daemon", "dbus-send"};
        break;
    case DesktopKind::WestonHeadless:
        needed = {"weston", "weston-debug", "weston-screenshooter"};
        break;
    }
    // Lists the programs not found, comma separated, e.g. "openbox, wmctrl"; empty when all are
    // present.
    std::string missing;
    for (const std::string &program : needed) {
        if (!e2e::FindProgram(program))
            missing += (missing.empty() ? "" : ", ") + program;
    }
    return missing;
}

std::vector<DesktopWindow> Titled(const Desktop &desktop, const std::string &title)
{
    std::vector<DesktopWindow> found;
    for (const DesktopWindow &window : desktop.Windows()) {
        // Exact title match, kept in the order Windows() gives.
        if (window.title == title)
            found.push_back(window);
    }
    return found;
}

QPoint DialogPoint(const Desktop &desktop, const DesktopWindow &dialog, QPointF du)
{
    const QRect &rect = dialog.rect;
    double scaleX = rect.width() / kDialogWidthDu;
    // When the rect also holds a drawn caption its height is not the dialog's, so the width's
    // scale serves for y as well, and y is measured up from the bottom edge, which the caption
    // does not move.
    double scaleY = desktop.RectHoldsDrawnCaption() ? scaleX : rect.height() / kDialogHeightDu;
    // With scale 2, a point 10 units above the dialog's bottom lands 20 pixels above rect.bottom()
    // + 1.
    return QPoint(rect.left() + static_cast<int>(du.x() * scaleX),
                  rect.bottom() + 1 - static_cast<int>((kDialogHeightDu - du.y()) * scaleY));
}

bool IsPureBlue(QRgb pixel)
{
    return qRed(pixel) <= 3 && qGreen(pixel) <= 3 && qBlue(pixel) >= 252;
}

bool IsDialogGrey(QRgb pixel)
{
    // Any light grey: red at least 150, and red, green and blue within 12 of each other, so
    // (192,192,192) and (255,255,255) both pass.
    return qRed(pixel) >= 150 && std::abs(qRed(pixel) - qGreen(pixel)) <= 12 &&
           std::abs(qGreen(pixel) - qBlue(pixel)) <= 12;
}

double Share(const QImage &screen, const QRect &rect, bool (*test)(QRgb))
{
    // The rect is clipped to the screen; a rect entirely off screen gives 0 rather than a division
    // by zero.
    QRect inside = rect.intersected(screen.rect());
    if (inside.isEmpty())
        return 0;
    long long matching = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            matching += test(screen.pixel(x, y)) ? 1 : 0;
    }
    return static_cast<double>(matching) / (static_cast<double>(inside.width()) * inside.height());
}

QRect Inner(const QRect &rect)
{
    // Cuts 10% from the left, right and bottom and 30% from the top, e.g. a 200x100 rect keeps
    // 160x60, leaving out the window's upper part.
    return rect.adjusted(rect.width() / 10, rect.height() * 3 / 10, -rect.width() / 10, -rect.height() / 10);
}

bool LooksShown(const QImage &screen, const DesktopWindow &window)
{
    // A window counts as shown when at least three quarters of its inner area is grey and not one
    // pixel of it is pure blue.
    return !screen.isNull() && Share(screen, Inner(window.rect), IsDialogGrey) >= 0.75 &&
           Share(screen, Inner(window.rect), IsPureBlue) == 0.0;
}

} // namespace zor::desktops
