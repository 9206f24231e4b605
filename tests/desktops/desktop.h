// The desktops that the real program is tested on, each started by the test
// on a display of its own, with its own runtime folder and buses, and ended
// with it:
//
//   bare X    an X server (Xvfb) and nothing else
//   openbox   Xvfb with the openbox window manager, which reparents and
//             decorates windows and stacks them as a user clicks
//   GNOME on X11
//             Xvfb with mutter, GNOME's window manager and compositor
//   KDE on X11
//             Xvfb with kwin_x11 and its Breeze decoration
//   weston    the weston compositor and Qt's Wayland platform. weston runs
//             with its X11 back end on a private Xvfb, whose only client it
//             is: the headless back end has no input devices, and the tests
//             click and type. The program itself only speaks Wayland.
//   GNOME on Wayland
//             GNOME Shell as a headless Wayland compositor with a virtual
//             monitor; the test reads its windows and clicks through its
//             JavaScript interface on D-Bus
//   KDE on Wayland
//             kwin_wayland on its virtual back end; the test reads its
//             windows through a KWin script and clicks through KWin's fake
//             input protocol (zor-fake-input)
//   headless weston
//             weston's headless back end: no input, only what it shows.
//
// A desktop tells what a user sees (the program's windows in stacking order,
// which of them has the keyboard, a screenshot) through the window
// manager's or compositor's own view, and takes clicks and keys.
#pragma once

#include "tests/e2e/child_process.h"
#include "tests/e2e/e2e_support.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>

#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace zor::desktops {

using Environment = std::map<std::string, std::optional<std::string>>;

enum class DesktopKind { BareX, Openbox, GnomeX11, KdeX11, Weston, GnomeWayland, KdeWayland, WestonHeadless };

const char *NameOf(DesktopKind kind);
// For test names and messages.
void PrintTo(DesktopKind kind, std::ostream *out);

struct DesktopWindow {
    // X11: the client window, in decimal; weston: the surface; GNOME Shell
    // and KWin: their own window ids.
    std::string id;
    std::string title;
    // X11: the client area, without the window manager's frame. Wayland: the
    // window's own rectangle, with whatever caption the program draws in it,
    // and with the frame KWin draws round a window that has one.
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

// A private D-Bus bus of the session kind, listening in `folder`; the
// services it starts get `environment`. Those services stay in its process
// group, and end with it.
class PrivateBus {
  public:
    PrivateBus(const std::filesystem::path &socket, const Environment &environment, const std::filesystem::path &log);
    const std::string &address() const { return address_; } // empty when it did not start

  private:
    std::unique_ptr<e2e::ChildProcess> daemon_;
    std::string address_;
};

class Desktop {
  public:
    // Starts the desktop; problem() says why it is not usable.
    static std::unique_ptr<Desktop> Start(DesktopKind kind, const std::filesystem::path &scratch);
    virtual ~Desktop() = default;

    DesktopKind kind() const { return kind_; }
    const std::string &problem() const { return problem_; }
    virtual QSize screen() const { return {1024, 768}; }

    // What the program needs in its environment to show its windows here.
    virtual Environment ProgramEnvironment() const = 0;
    // The program's visible top-level windows, topmost first.
    virtual std::vector<DesktopWindow> Windows() const = 0;
    // The id of the window that has the keyboard ("" for none), or nothing
    // where the desktop does not tell (weston).
    virtual std::optional<std::string> Focused() const = 0;
    virtual QImage Screenshot() const = 0;
    // False where the desktop takes no input (headless weston).
    virtual bool Click(QPoint at) = 0;
    // A key as xdotool names it ("y", "n", "Escape"), to the window that has
    // the keyboard, or first given the keyboard to `target`.
    virtual bool Key(const std::string &key, const DesktopWindow *target = nullptr) = 0;
    // The window that an X11 window is transient for (WM_TRANSIENT_FOR).
    virtual std::optional<std::string> TransientFor(const DesktopWindow &) const { return std::nullopt; }
    // Asks the window manager to close the window, as its close button does;
    // false where there is no window manager to ask.
    virtual bool RequestClose(const DesktopWindow &) { return false; }
    // True when a window's rect holds the caption the program draws itself
    // (on Wayland), so that its client area is the lower part of it.
    virtual bool RectHoldsDrawnCaption() const { return false; }
    // False where the compositor places every window itself (Wayland) and
    // does not centre a dialog over its parent.
    virtual bool CentresDialogs() const { return true; }

  protected:
    explicit Desktop(DesktopKind kind) : kind_(kind) {}
    DesktopKind kind_;
    std::string problem_;
};

// The programs a desktop needs, and which of them is missing ("" when none).
std::string MissingPrograms(DesktopKind kind);

// The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string &text);

// The setup program's windows: the backdrop and the dialog share its title,
// as do its message boxes.
constexpr const char *kSetupTitle = "ZOR Setup";

// The dialog template's client area and the centres of its buttons, in
// dialog units.
constexpr double kDialogWidthDu = 171;
constexpr double kDialogHeightDu = 122;
constexpr QPointF kContinueDu(32 + 52 / 2.0, 100 + 15 / 2.0);
constexpr QPointF kCancelDu(87 + 52 / 2.0, 100 + 15 / 2.0);
constexpr QPointF kBrowseDu(121 + 43 / 2.0, 80 + 12 / 2.0);

// The desktop's windows with this title, topmost first.
std::vector<DesktopWindow> Titled(const Desktop &desktop, const std::string &title);

// A point of the dialog's client area, in dialog units. Where the dialog's
// rect also holds the caption it draws (Wayland), the client area is its
// lower part: points are taken from the bottom edge, at the horizontal scale.
QPoint DialogPoint(const Desktop &desktop, const DesktopWindow &dialog, QPointF du);

// The pure blue of the backdrop's top band.
bool IsPureBlue(QRgb pixel);
// The light grey of dialogs and boxes, and the white of the picker's views.
bool IsDialogGrey(QRgb pixel);
// The part of `rect` that a screenshot shows as `test`, from 0 to 1.
double Share(const QImage &screen, const QRect &rect, bool (*test)(QRgb));
// The inner part of a window, away from captions and edges.
QRect Inner(const QRect &rect);
// The window shows on the screen: its inner part is a dialog's grey, never
// the backdrop's blue.
bool LooksShown(const QImage &screen, const DesktopWindow &window);

} // namespace zor::desktops
