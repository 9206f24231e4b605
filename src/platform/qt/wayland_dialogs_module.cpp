// The module libzor-wayland-dialogs.so: tells GNOME's Wayland compositor that
// a toplevel is a dialog of its parent, through gtk_shell1 (see
// wayland_modal.h, whose IntroduceAsDialog loads it on the Wayland platform
// alone). It links the toolkit's Wayland client library, which the program
// itself does not need elsewhere.

#include "qwayland-gtk-shell.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWaylandClientExtensionTemplate>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

namespace zor::host {
namespace {

// The compositor's gtk_shell1 global, bound on first use.
class GtkShell : public QWaylandClientExtensionTemplate<GtkShell>, public QtWayland::gtk_shell1 {
  public:
    GtkShell() : QWaylandClientExtensionTemplate<GtkShell>(4) { initialize(); }
};

// The module is loaded on the Wayland platform alone: the toolkit's
// extension class takes the running platform for its own.
GtkShell *Shell()
{
    static GtkShell *shell = new GtkShell; // lives as long as the connection
    return shell->isActive() ? shell : nullptr;
}

void Release(struct ::gtk_surface1 *dialog)
{
    if (gtk_surface1_get_version(dialog) >= GTK_SURFACE1_RELEASE_SINCE_VERSION)
        gtk_surface1_release(dialog);
    else
        gtk_surface1_destroy(dialog);
}

// A dialog that is modal only until it has been placed: the compositor
// places a window as it first shows it, before it draws the frame that the
// window's first buffer goes into; the frame's callback says it is done.
// Goes with the window, or when it is hidden first (its surface then goes,
// and with it the mark and the callback).
class ModalUntilPlaced : public QObject {
  public:
    ModalUntilPlaced(QWindow *window, struct ::gtk_surface1 *dialog, struct ::wl_surface *surface)
        : QObject(window), dialog_(dialog), placed_(wl_surface_frame(surface))
    {
        static const wl_callback_listener listener = {
            [](void *data, wl_callback *, uint32_t) { static_cast<ModalUntilPlaced *>(data)->Placed(); }};
        wl_callback_add_listener(placed_, &listener, this);
        window->installEventFilter(this);
    }

    ~ModalUntilPlaced() override
    {
        if (placed_ != nullptr)
            wl_callback_destroy(placed_);
        if (dialog_ != nullptr)
            Release(dialog_);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            deleteLater();
        return false;
    }

  private:
    void Placed()
    {
        wl_callback_destroy(placed_);
        placed_ = nullptr;
        gtk_surface1_unset_modal(dialog_);
        deleteLater();
    }

    struct ::gtk_surface1 *dialog_;
    struct ::wl_callback *placed_;
};

// What zor::host::IntroduceAsDialog does on the Wayland platform.
void IntroduceToShell(QWindow *window, bool modal)
{
    GtkShell *shell = Shell();
    if (shell == nullptr || window == nullptr || !window->isVisible())
        return;
    auto *surface = static_cast<struct ::wl_surface *>(
        QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
    if (surface == nullptr)
        return;
    // The mark goes with the surface, which the toolkit makes anew each time
    // the window is shown. It outlives the gtk_surface1 object.
    struct ::gtk_surface1 *dialog = shell->get_gtk_surface(surface);
    gtk_surface1_set_modal(dialog);
    if (modal)
        Release(dialog);
    else
        new ModalUntilPlaced(window, dialog, surface);
}

} // namespace
} // namespace zor::host

extern "C" __attribute__((visibility("default"))) void zor_introduce_as_dialog(QWindow *window, bool modal)
{
    zor::host::IntroduceToShell(window, modal);
}
