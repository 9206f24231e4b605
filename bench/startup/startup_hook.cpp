// Benchmark-only build of the setup program: the first GetMessageA that finds
// the setup dialog on screen lets Qt finish the pending paints, writes the
// moment the dialog was shown to standard output, and ends the message loop as
// WM_QUIT would (and saves the screen when asked, see screen_dump.h). The
// shipped program has no such hook; this one is put in front of the real
// GetMessageA by the linker (--wrap=GetMessageA).

#include "src/shell/shell.h"
#include "screen_dump.h"
#include "startup_clock.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QWidget>

#include <cstdio>

extern "C" BOOL __real_GetMessageA(LPMSG message, HWND window, UINT first, UINT last);

namespace {

// An owned window shown before its owner (the setup dialog, made as the
// backdrop is created) holds its first frame, its updates off, until the
// owner's first frame is drawn. Until then it is not on screen as the user
// sees it.
bool AnyWindowHeld()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (window->isVisible() && !window->updatesEnabled())
            return true;
    return false;
}

} // namespace

extern "C" BOOL __wrap_GetMessageA(LPMSG message, HWND window, UINT first, UINT last)
{
    if (g_hSetupDlg == nullptr || !IsWindowVisible(g_hSetupDlg))
        return __real_GetMessageA(message, window, first, last);

    // The owner's exposure releases the held windows through a posted event,
    // which the next round of event handling delivers; they paint as they are
    // released.
    QCoreApplication::processEvents();
    const QDeadlineTimer deadline(10'000);
    while (AnyWindowHeld() && !deadline.hasExpired())
        QCoreApplication::processEvents();
    if (AnyWindowHeld()) {
        std::fputs("zor-setup-startup: the dialog never painted its first frame\n", stderr);
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = 1;
        return FALSE;
    }
    zor::bench::ReportShown();
    zor::bench::SaveScreen();

    *message = MSG{};
    message->message = WM_QUIT;
    return FALSE;
}
