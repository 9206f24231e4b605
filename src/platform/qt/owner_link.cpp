#include "owner_link.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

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

} // namespace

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
