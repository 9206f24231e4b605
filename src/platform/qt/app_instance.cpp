#include "app_instance.h"

#include "mapping/platform_choice.h"
#include "src/platform/posix/child_environment.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <xcb/xcb.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

extern char *program_invocation_short_name;

namespace zor::host {
namespace {

std::string Environment(const char *name)
{
    const char *value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

struct XcbDisconnect {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// The check's connection stays open until the toolkit has made its own. An
// X server that resets when its last client leaves (Xvfb, xvfb-run) would
// otherwise reset the moment the check let go, and the toolkit's connection,
// a moment later, would fail and end the process.
XcbConnection g_probeConnection;

std::string ProbeXServer()
{
    std::string display = Environment("DISPLAY");
    if (display.empty())
        return "DISPLAY is not set";
    XcbConnection connection(xcb_connect(display.c_str(), nullptr));
    if (xcb_connection_has_error(connection.get()) != 0)
        return "cannot connect to the X server at DISPLAY=" + display;
    g_probeConnection = std::move(connection);
    return {};
}

std::string ProbeWayland()
{
    std::string name = Environment("WAYLAND_DISPLAY");
    if (name.empty())
        return "WAYLAND_DISPLAY is not set";
    std::string path = name;
    if (path.front() != '/') {
        std::string runtime = Environment("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return "XDG_RUNTIME_DIR is not set";
        path = runtime + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path))
        return "the socket path is too long";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return "cannot create a socket";
    int result = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::close(fd);
    if (result != 0)
        return "no compositor at " + path;
    return {};
}

// Platform plugins are found in QT_QPA_PLATFORM_PLUGIN_PATH, then in the
// "platforms" folder of each of Qt's plugin folders (QT_PLUGIN_PATH's entries
// and Qt's own folder, unless the program set its own list). Their file names
// are libq<name>.so, with the Wayland plugins as libqwayland-<variant>.so.
std::string ProbePlugin(const std::string &name)
{
    std::vector<QString> folders;
    std::string pluginPath = Environment("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!pluginPath.empty())
        folders.push_back(QString::fromLocal8Bit(pluginPath));
    for (const QString &folder : QCoreApplication::libraryPaths())
        folders.push_back(folder + QStringLiteral("/platforms"));

    std::vector<QString> files;
    if (name == "wayland")
        files = {QStringLiteral("libqwayland-generic.so"), QStringLiteral("libqwayland-egl.so")};
    else
        files = {QStringLiteral("libq") + QString::fromStdString(name) + QStringLiteral(".so")};
    for (const QString &folder : folders) {
        for (const QString &file : files) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + file))
                return {};
        }
    }
    return "the platform plugin is not installed";
}

PlatformEnvironment ReadPlatformEnvironment()
{
    PlatformEnvironment environment;
    environment.qpaPlatform = Environment("QT_QPA_PLATFORM");
    environment.sessionType = Environment("XDG_SESSION_TYPE");
    environment.currentDesktop = Environment("XDG_CURRENT_DESKTOP");
    environment.sessionDesktop = Environment("XDG_SESSION_DESKTOP");
    environment.waylandDisplaySet = !Environment("WAYLAND_DISPLAY").empty();
    return environment;
}

// With no session bus named in the environment, the D-Bus library below the
// toolkit starts one for the X display itself ("autolaunch"): a bus daemon
// that outlives setup, and a file in the home folder. Setup needs no bus of
// its own, so there the library is told that there is none. A bus that the
// session gives (DBUS_SESSION_BUS_ADDRESS, or the user bus at
// $XDG_RUNTIME_DIR/bus, which the library finds by itself) is used as it is,
// by accessibility among others. Programs that setup starts get the
// environment as it was.
void KeepTheBusLibraryFromStartingABus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        return;
    std::string runtime = Environment("XDG_RUNTIME_DIR");
    struct stat status {};
    if (!runtime.empty() && ::stat((runtime + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        return;
    zor::posix::SetHostOnlyVariable("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

// Messages the toolkit prints about things that are fine for this program:
// features a platform lacks, the runtime folder defaulting for root, and the
// OpenGL buffers on Wayland, which a program that paints in software never
// uses (the self-contained folder carries no OpenGL integration).
bool IsNoise(QtMsgType type, const QString &message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return true;
    static const char *const kNoise[] = {
        "This plugin does not support",
        "XDG_RUNTIME_DIR",
        "propagateSizeHints",
        "client buffer integration",
    };
    for (const char *noise : kNoise) {
        if (message.contains(QLatin1String(noise)))
            return true;
    }
    return false;
}

void QuietMessageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (IsNoise(type, message))
        return;
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.toLocal8Bit().constData());
    if (type == QtFatalMsg)
        std::abort();
}

struct OwnedApplication {
    int argc = 3;
    char name[32] = "zor-setup";
    char platformFlag[16] = "-platform";
    QByteArray platform;
    char *argv[4] = {nullptr, nullptr, nullptr, nullptr};
    QApplication *application = nullptr; // lives until the process ends
};

std::optional<std::string> g_failure;

} // namespace

QApplication *EnsureApplication(std::string *why)
{
    if (QCoreApplication *existing = QCoreApplication::instance()) {
        auto *application = qobject_cast<QApplication *>(existing);
        if (application == nullptr && why != nullptr)
            *why = "the running application has no widgets";
        if (application != nullptr)
            application->setQuitOnLastWindowClosed(false);
        return application;
    }
    if (g_failure) {
        if (why != nullptr)
            *why = *g_failure;
        return nullptr;
    }

    PlatformProbes probes{ProbeXServer, ProbeWayland, ProbePlugin};
    PlatformChoice choice = ChoosePlatform(ReadPlatformEnvironment(), probes);
    if (!choice.usable) {
        g_failure = "no display (" + choice.reason + ")";
        if (why != nullptr)
            *why = *g_failure;
        return nullptr;
    }

    // The application and its arguments stay until the process ends: the
    // toolkit's own globals go away in an order of their own at exit, and
    // the windows still open then are simply dropped with the process.
    static OwnedApplication *owned = new OwnedApplication;
    std::snprintf(owned->name, sizeof(owned->name), "%s", program_invocation_short_name);
    owned->platform = QByteArray::fromStdString(choice.platform);
    owned->argv[0] = owned->name;
    owned->argv[1] = owned->platformFlag;
    owned->argv[2] = owned->platform.data();
    KeepTheBusLibraryFromStartingABus();
    qInstallMessageHandler(QuietMessageHandler);
    owned->application = new QApplication(owned->argc, owned->argv);
    g_probeConnection.reset();
    owned->application->setQuitOnLastWindowClosed(false);
    return owned->application;
}

void ReportFailure(std::string_view call, std::string_view message)
{
    std::fprintf(stderr, "%s: %.*s: %.*s\n", program_invocation_short_name, static_cast<int>(call.size()), call.data(),
                 static_cast<int>(message.size()), message.data());
}

} // namespace zor::host

// Under LeakSanitizer: what the libraries below Qt keep until the process
// ends (the D-Bus connection of Qt's X11 platform, fontconfig's pattern
// caches) is not a leak of this program. The sanitizer looks this function up
// itself; it lives in this file so that every program that opens a window
// carries it.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
