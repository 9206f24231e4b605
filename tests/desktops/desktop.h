// The desktops that the real program is tested on, each started by the test
// on a display of its own and ended with it:
//
//   bare X    an X server (Xvfb) and nothing else
//   openbox   Xvfb with the openbox window manager, which reparents and
//             decorates windows and stacks them as a user clicks
//   weston    the weston compositor and Qt's Wayland platform. weston runs
//             with its X11 back end on a private Xvfb, whose only client it
//             is: the headless back end has no input devices, and the tests
//             click and type. The program itself only speaks Wayland.
//   headless weston
//             weston's headless back end: no input, only what it shows.
//
// A desktop tells what a user sees (the program's windows in stacking order,
// a screenshot) through the window manager's or compositor's own view, and
// takes clicks and keys.
#pragma once

#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_support.h"

#include <QImage>
#include <QRect>

#include <map>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace zor::desktops {

using Environment = std::map<std::string, std::optional<std::string>>;

enum class DesktopKind { BareX, Openbox, Weston, WestonHeadless };

const char *NameOf(DesktopKind kind);
// For test names and messages.
void PrintTo(DesktopKind kind, std::ostream *out);

struct DesktopWindow {
    unsigned long id = 0; // X11: the client window; Wayland: the surface
    std::string title;
    // X11: the client area, without the window manager's frame. Wayland: the
    // whole surface, with whatever caption the program draws in it.
    QRect rect;
};

// An X server on a free display, -displayfd telling which.
class XServer {
  public:
    struct Options {
        int width = 1024;
        int height = 768;
        bool resetWhenLastClientLeaves = false; // no -noreset
        bool auditClients = false;              // -audit 4: each client's connection and end, in the log
        std::filesystem::path log;              // standard error
    };
    explicit XServer(const Options &options);
    const std::string &name() const { return name_; } // ":N", empty when it did not start

  private:
    std::unique_ptr<e2e::ChildProcess> server_;
    std::string name_;
};

class Desktop {
  public:
    // Starts the desktop; problem() says why it is not usable.
    static std::unique_ptr<Desktop> Start(DesktopKind kind, const std::filesystem::path &scratch);
    virtual ~Desktop() = default;

    DesktopKind kind() const { return kind_; }
    const std::string &problem() const { return problem_; }
    QSize screen() const { return {1024, 768}; }

    // What the program needs in its environment to show its windows here.
    virtual Environment ProgramEnvironment() const = 0;
    // The program's visible top-level windows, topmost first.
    virtual std::vector<DesktopWindow> Windows() const = 0;
    virtual QImage Screenshot() const = 0;
    // False where the desktop takes no input (headless weston).
    virtual bool Click(QPoint at) = 0;
    // A key as xdotool names it ("y", "Escape"), to the window that has the
    // keyboard, or first given the keyboard to `target`.
    virtual bool Key(const std::string &key, const DesktopWindow *target = nullptr) = 0;
    // The window that an X11 window is transient for (WM_TRANSIENT_FOR).
    virtual std::optional<unsigned long> TransientFor(const DesktopWindow &) const { return std::nullopt; }
    // Asks the window manager to close the window, as its close button does;
    // false where there is no window manager to ask.
    virtual bool RequestClose(const DesktopWindow &) { return false; }
    // True when a window's rect holds the caption the program draws itself
    // (on Wayland), so that its client area is the lower part of it.
    virtual bool RectHoldsDrawnCaption() const { return false; }

  protected:
    explicit Desktop(DesktopKind kind) : kind_(kind) {}
    DesktopKind kind_;
    std::string problem_;
};

// The programs a desktop needs, and which of them is missing ("" when none).
std::string MissingPrograms(DesktopKind kind);

} // namespace zor::desktops
