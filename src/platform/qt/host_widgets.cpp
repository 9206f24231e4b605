#include "host_widgets.h"

#include "accessibility.h"
#include "drawn_caption.h"
#include "host_state.h"
#include "image_memory.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace zor::host {
namespace {

// The size in device pixels of a size in the window's own units, at the
// screen's device pixel ratio.
QSize DeviceSize(QSize size, qreal ratio)
{
    return QSize(static_cast<int>(std::ceil(size.width() * ratio)), static_cast<int>(std::ceil(size.height() * ratio)));
}

} // namespace

TopLevelWidget::TopLevelWidget(HWND handle, QWidget *owner, Qt::WindowFlags flags, QColor background,
                               bool redrawOnResize)
    : QWidget(owner, flags), handle_(handle), background_(background), redrawOnResize_(redrawOnResize)
{
    EnsureAccessibleWindows();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    if (!redrawOnResize_)
        setAttribute(Qt::WA_StaticContents);
    // The image is made at the first paint, at the size the window has then.
    lastSize_ = size();
    kept_ = QSize(0, 0);
}

QImage &TopLevelWidget::Backing()
{
    const QSize client = ClientSize(this);
    const qreal ratio = devicePixelRatioF();
    if (imageBacked_ && backing_.devicePixelRatio() == ratio && backing_.deviceIndependentSize() == QSizeF(client) &&
        kept_ == client)
        return backing_;
    // Painted at the screen's device pixel ratio, in the window's own units:
    // text and lines are as sharp as the screen allows.
    QImage resized = MakeWindowImage(DeviceSize(client, ratio), QImage::Format_RGB32);
    resized.setDevicePixelRatio(ratio);
    resized.fill(background_);
    if (!imageBacked_) {
        // Painted straight into the window so far: what it shows is taken
        // over from the toolkit's backing store, unless it is to be erased.
        imageBacked_ = true;
        if (!needsErase_)
            CopyShown(resized);
    } else {
        QSize keep = backing_.devicePixelRatio() == ratio
                         ? kept_.boundedTo(backing_.deviceIndependentSize().toSize()).boundedTo(client)
                         : QSize();
        if (!keep.isEmpty()) {
            QPainter painter(&resized);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QRectF(QPointF(0, 0), QSizeF(keep)), backing_,
                              QRectF(QPointF(0, 0), QSizeF(DeviceSize(keep, ratio))));
        }
    }
    backing_ = std::move(resized);
    kept_ = client;
    return backing_;
}

void TopLevelWidget::CopyShown(QImage &image) const
{
    QBackingStore *store = backingStore();
    QPaintDevice *device = store == nullptr || !isVisible() ? nullptr : store->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image)
        return;
    const auto *shown = static_cast<const QImage *>(device);
    if (shown->devicePixelRatio() != image.devicePixelRatio())
        return;
    const int top = static_cast<int>(std::ceil(ClientTop(this) * image.devicePixelRatio()));
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const QRect source(QPoint(0, top), image.size());
    painter.drawImage(QRectF(QPointF(0, 0), image.deviceIndependentSize()), *shown, source);
}

void TopLevelWidget::Invalidate()
{
    needsErase_ = true;
    update();
}

void TopLevelWidget::EraseIfNeeded()
{
    if (!needsErase_ || inPaint_)
        return;
    needsErase_ = false;
    HostState &state = State();
    HWND previous = state.painting;
    state.painting = handle_;
    inPaint_ = true;
    HDC dc = GetDC(handle_);
    Deliver(handle_, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(handle_, dc);
    Deliver(handle_, WM_PAINT, 0, 0);
    inPaint_ = false;
    state.painting = previous;
}

void TopLevelWidget::paintEvent(QPaintEvent *event)
{
    const int top = ClientTop(this);
    const QRect exposed = event->rect().intersected(QRect(QPoint(0, top), ClientSize(this)));
    if (!imageBacked_) {
        if (exposed.isEmpty())
            return;
        // Straight into the window: the background, then the procedure.
        QPainter painter(this);
        painter.setClipRect(exposed);
        painter.translate(0, top);
        painter.fillRect(QRect(QPoint(0, 0), ClientSize(this)), background_);
        painter_ = &painter;
        needsErase_ = true;
        EraseIfNeeded();
        painter_ = nullptr;
        return;
    }
    // On a screen of another device pixel ratio, the image is made anew and
    // painted again.
    if (!backing_.isNull() && backing_.devicePixelRatio() != devicePixelRatioF())
        needsErase_ = true;
    EraseIfNeeded();
    const QImage &image = Backing();
    if (exposed.isEmpty())
        return;
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const qreal ratio = image.devicePixelRatio();
    QRectF source(QPointF(exposed.left(), exposed.top() - top) * ratio, QSizeF(exposed.size()) * ratio);
    painter.drawImage(QRectF(exposed), image, source);
}

void TopLevelWidget::resizeEvent(QResizeEvent *)
{
    // Only notes the change: the image follows when it is next needed.
    const QSize client = ClientSize(this);
    if (lastSize_ == client)
        return;
    bool grew = client.width() > lastSize_.width() || client.height() > lastSize_.height();
    lastSize_ = client;
    kept_ = kept_.boundedTo(client);
    if (redrawOnResize_ || grew)
        needsErase_ = true;
}

void TopLevelWidget::showEvent(QShowEvent *)
{
    needsErase_ = true;
}

void TopLevelWidget::closeEvent(QCloseEvent *event)
{
    event->ignore();
    PostMessageA(handle_, WM_CLOSE, 0, 0);
}

DialogWidget::DialogWidget(HWND handle, QWidget *owner, Qt::WindowFlags flags) : QWidget(owner, flags), handle_(handle)
{
    EnsureAccessibleWindows();
}

void DialogWidget::closeEvent(QCloseEvent *event)
{
    event->ignore();
    PostMessageA(handle_, WM_CLOSE, 0, 0);
}

bool DialogWidget::focusNextPrevChild(bool)
{
    return false;
}

void DialogButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

} // namespace zor::host
