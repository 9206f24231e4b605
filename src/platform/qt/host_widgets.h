// The widgets behind windows: a top-level window that shows its backing
// image, a dialog that leaves its buttons to the mouse, and the dialog's push
// button.
#pragma once

#include "src/platform/api/user32.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

namespace zor::host {

// A top-level window of a registered class. Its paint event fills the
// exposed part with the class background and delivers WM_ERASEBKGND and
// WM_PAINT to the procedure, whose device contexts draw straight into the
// window, as the toolkit's own widgets do. Once something is drawn outside a
// paint event, the window keeps a backing image instead: what it shows is
// painted into the image, drawing goes on top, and the paint event shows the
// image (erasing it first when the window needs that: it was shown, or
// resized with CS_HREDRAW/CS_VREDRAW). A close request (the title bar's close
// button, QWidget::close()) is posted to the procedure as WM_CLOSE and does
// not close the window by itself.
class TopLevelWidget : public QWidget {
  public:
    TopLevelWidget(HWND handle, QWidget *owner, Qt::WindowFlags flags, QColor background, bool redrawOnResize);

    // The image of the client area at its current size and at the screen's
    // device pixel ratio (its devicePixelRatio; the procedure paints in the
    // window's own units), made or resized when first asked for after a
    // change of size: what a smaller size cut off is gone, what a larger one
    // added is the background colour. Made the first time, it holds what the
    // window shows, and the window keeps it from then on.
    QImage &Backing();
    // The painter of the paint event in progress, in the client area's
    // units, clipped to what is exposed: where device contexts draw during
    // it. nullptr outside one, and for a window with a backing image.
    QPainter *ActivePainter() const { return painter_; }
    // Marks the whole window for erasing and asks for a paint event.
    void Invalidate();
    // Erases the window now when it needs it: WM_ERASEBKGND, then WM_PAINT,
    // reach the procedure before this returns. The paint event does this
    // before it shows the image.
    void EraseIfNeeded();
    bool InOwnEvent() const { return inPaint_; }

  protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    // Copies what the window shows from the toolkit's backing store into an
    // image of the client area (when the store is an image).
    void CopyShown(QImage &image) const;

    HWND handle_;
    QImage backing_;
    // The part of backing_ that survived every resize since it was last
    // brought to the window's size; the rest is background when it is.
    QSize kept_;
    // The size at the last resize, to tell growing from shrinking.
    QSize lastSize_;
    QColor background_;
    bool redrawOnResize_;
    bool needsErase_ = true;
    bool inPaint_ = false;
    bool imageBacked_ = false; // drawing goes into backing_
    QPainter *painter_ = nullptr;
};

// A dialog: a plain widget, not a QDialog, so no key ends it or presses its
// buttons; Tab does not move the focus either (there is no dialog keyboard
// handling in the program's loop). A close request is posted as WM_CLOSE.
class DialogWidget : public QWidget {
  public:
    DialogWidget(HWND handle, QWidget *owner, Qt::WindowFlags flags);

  protected:
    void closeEvent(QCloseEvent *event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    HWND handle_;
};

// A push button that Enter does not press: the default button's frame is
// shown, but only the mouse and the space bar click.
class DialogButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
};

} // namespace zor::host
