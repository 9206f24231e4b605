// The caption that a window draws itself, where the window system would draw
// it with buttons that the window's style does not ask for.
//
// A window with a caption and no system menu (the setup dialog) has no
// close, minimise or maximise button. X11 window managers are asked for that
// through the window's hints. On Wayland the toolkit draws the caption
// itself, and its decoration always has all three buttons; there the window
// goes without the toolkit's decoration and draws this caption instead: the
// title, no buttons, and a press on it moves the window. The client area is
// below it.
#pragma once

#include <QWidget>

namespace zor::host {

class DrawnCaption : public QWidget {
  public:
    // Puts the caption across the top of the top-level widget `window`.
    explicit DrawnCaption(QWidget *window);

    // The caption's height.
    static int Height();

  protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Whether windows of this style draw their own caption here: a caption and
// no system menu, on a platform whose window decoration cannot leave out the
// buttons (Wayland).
bool DrawsOwnCaption(unsigned long style);

// Where the client area of a top-level widget starts: below the caption it
// draws, if it draws one.
int ClientTop(const QWidget *window);

// The size of a top-level widget's client area.
QSize ClientSize(const QWidget *window);

} // namespace zor::host
