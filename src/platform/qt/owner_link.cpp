#include "owner_link.h"

#include "mapping/dialog_units.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <vector>

namespace zor::host {
namespace {

// Shows again, after their owner, the owned windows that were shown while it
// was hidden. Each comes up again with its native window linked to the
// owner's (X11: mapped again with WM_TRANSIENT_FOR naming a window the window
// manager now manages; Wayland: a new toplevel whose parent is the owner's).
// A modal box is never among them: while one is up, the program waits in it
// and shows nothing.
void ShowOwnedWindowsAgain(QWidget *owner)
{
    std::vector<QPointer<QWidget>> owned;
    for (QObject *child : owner->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget != nullptr && widget->isWindow() && widget->isVisible())
            owned.emplace_back(widget);
    }
    for (const QPointer<QWidget> &window : owned) {
        if (window == nullptr || !window->isVisible())
            continue;
        window->hide();
        window->show();
    }
}

// Watches owners: ShowToParent comes once the owner's native window is shown.
class OwnerWatch : public QObject {
  public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShowToParent) {
            auto *owner = static_cast<QWidget *>(watched);
            if (owner->isWindow())
                ShowOwnedWindowsAgain(owner);
        }
        return false;
    }
};

OwnerWatch &Watch()
{
    static auto *watch = new OwnerWatch; // lives until the process ends, like the widgets it watches
    return *watch;
}

PixelRect ToPixelRect(const QRect &rect)
{
    return {rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1};
}

// Watches an owned window's native window. Its show event comes once the
// widget has laid itself out (a message box sizes itself as it is shown)
// and before the native window is shown.
class CentreOnShow : public QObject {
  public:
    explicit CentreOnShow(QWidget *owned) : QObject(owned), owned_(owned) {}

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            Centre();
        return false;
    }

  private:
    // The owned window's frame is not known before the window manager has
    // put one round it: the owner's frame stands for it.
    void Centre()
    {
        QWidget *owner = owned_->parentWidget() == nullptr ? nullptr : owned_->parentWidget()->window();
        if (owner == nullptr || !owner->isVisible())
            return;
        QRect ownerFrame = owner->frameGeometry();
        QRect ownerClient = owner->geometry();
        QSize frame(ownerFrame.width() - ownerClient.width(), ownerFrame.height() - ownerClient.height());
        QSize outer = owned_->size() + frame;
        QScreen *screen = owner->screen();
        QRect work = screen != nullptr ? screen->availableGeometry() : ownerFrame;
        PixelPoint corner = CentreOnOwner(ToPixelRect(ownerFrame), outer.width(), outer.height(), ToPixelRect(work));
        // The client area goes where it sits inside such a frame: the native
        // window exists, and the toolkit places a made window by its client
        // area.
        QPoint client = QPoint(corner.x, corner.y) + (ownerClient.topLeft() - ownerFrame.topLeft());
        owned_->setGeometry(QRect(client, owned_->size()));
    }

    QWidget *owned_;
};

} // namespace

void CentreOnOwnerWhenShown(QWidget *owned)
{
    owned->winId();
    owned->windowHandle()->installEventFilter(new CentreOnShow(owned));
}

QWidget *OwnerForNewWindow(QWidget *owner)
{
    if (owner == nullptr)
        return nullptr;
    QWidget *top = owner->window();
    top->winId();
    top->installEventFilter(&Watch());
    return top;
}

} // namespace zor::host
