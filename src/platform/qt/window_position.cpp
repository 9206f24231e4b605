// USER32: where a window is, moving and sizing it, asking for it to be
// painted again, and its DPI.

#include "host_state.h"
#include "host_widgets.h"

#include "src/platform/api/user32.h"
#include "src/platform/host_script.h"

#include <QWidget>

#include <algorithm>

using namespace zor::host;

namespace {

// The window's rectangle on the screen, frame included for a top-level
// window.
QRect ScreenRect(const QWidget *widget)
{
    if (widget->isWindow())
        return widget->frameGeometry();
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

extern "C" BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect)
{
    QWidget *widget = WidgetOfWindow(hWnd);
    if (widget == nullptr || lpRect == nullptr)
        return FALSE;
    const QRect rect = ScreenRect(widget);
    *lpRect = RECT{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    return TRUE;
}

// A top-level window (or dialog): position and size are those of the whole
// window, frame included, as on Windows; the toolkit places a top-level
// window by its frame and sizes it by what lies inside. Of the z-order only
// HWND_TOP (null) is known: the window is raised. Controls are placed by the
// dialog manager alone: FALSE.
extern "C" BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    QWidget *widget = WidgetOfWindow(hWnd);
    if (widget == nullptr || !widget->isWindow())
        return FALSE;
    if ((uFlags & SWP_NOSIZE) == 0) {
        const QSize frame = widget->frameGeometry().size() - widget->size();
        widget->resize(std::max(cx - frame.width(), 0), std::max(cy - frame.height(), 0));
    }
    if ((uFlags & SWP_NOMOVE) == 0)
        widget->move(X, Y);
    if ((uFlags & SWP_NOZORDER) == 0 && hWndInsertAfter == nullptr)
        widget->raise();
    if ((uFlags & SWP_NOACTIVATE) == 0 && widget->isVisible())
        widget->activateWindow();
    return TRUE;
}

// A top-level window is erased and painted whole at its next paint event
// (WM_ERASEBKGND, then WM_PAINT), whatever part is named: its procedure
// always paints the whole client area. A control is drawn again by the
// toolkit.
extern "C" BOOL WINAPI InvalidateRect(HWND hWnd, const RECT *, BOOL)
{
    QWidget *widget = WidgetOfWindow(hWnd);
    if (widget == nullptr)
        return FALSE;
    if (auto *window = dynamic_cast<TopLevelWidget *>(widget))
        window->Invalidate();
    else
        widget->update();
    return TRUE;
}

// The toolkit lays windows out in device-independent pixels and scales them
// to the screen itself (the screen's device pixel ratio, QT_SCALE_FACTOR): in
// its own units every window is at 96 DPI.
extern "C" UINT WINAPI GetDpiForWindow(HWND hwnd)
{
    if (WidgetOfWindow(hwnd) == nullptr)
        return 0;
    if (Script *script = CurrentScript(); script != nullptr && script->dpi)
        return *script->dpi;
    return USER_DEFAULT_SCREEN_DPI;
}
