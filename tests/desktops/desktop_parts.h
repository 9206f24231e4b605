// What the desktops share, and the one function that starts each kind.
#pragma once

#include "desktop.h"

#include <QJsonArray>

namespace zor::desktops {

std::unique_ptr<Desktop> StartX11Desktop(DesktopKind kind, const std::filesystem::path &scratch);
std::unique_ptr<Desktop> StartWestonDesktop(DesktopKind kind, const std::filesystem::path &scratch);
std::unique_ptr<Desktop> StartGnomeShellDesktop(const std::filesystem::path &scratch);
std::unique_ptr<Desktop> StartKWinWaylandDesktop(const std::filesystem::path &scratch);

// A window id as X tools print it: decimal, or hexadecimal after "0x".
std::optional<unsigned long> ParseId(const std::string &text);

// Reads a screenshot and removes its file.
QImage LoadScreenshot(const std::filesystem::path &file);

// A folder of mode 0700 for XDG_RUNTIME_DIR, made afresh.
std::filesystem::path MakeRuntimeFolder(const std::filesystem::path &folder);

// A name for a Wayland socket that no other test's compositor uses.
std::string UniqueSocketName();

// Calls a D-Bus method with dbus-send on the bus at `address`: the reply as
// dbus-send prints it, or nothing when the call failed. Arguments are typed
// as dbus-send takes them ("string:...", "boolean:true").
std::optional<std::string> CallMethod(const std::string &address, const std::string &destination,
                                      const std::string &path, const std::string &method,
                                      const std::vector<std::string> &arguments);

// The first string of such a reply (dbus-send prints it as it is, quoted).
std::optional<std::string> FirstString(const std::optional<std::string> &reply);

// Windows described as JSON objects {id, title, x, y, width, height}.
std::vector<DesktopWindow> WindowsFromJson(const QJsonArray &windows);

// Waits until `ready` holds, the process ends, or the time is up; the
// problem when it did not become ready.
std::string WaitUntilReady(const std::function<bool()> &ready, e2e::ChildProcess &process, const std::string &what,
                           const std::filesystem::path &log);

} // namespace zor::desktops
