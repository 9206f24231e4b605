// The same-screen peer of the startup benchmark: what the setup program shows
// until its dialog is on screen, written directly on Qt Widgets. A maximized
// window painted with the blue bands and the shadowed credit line, in the face,
// size, weight and slant the setup program asks for, and over it the setup
// dialog with the same texts, edit, buttons and sizes. Lets Qt finish the
// pending paints, writes the moment to standard output and exits.
//
// It is the limit the setup program is measured against, so it does only what
// that screen needs: it paints straight into the window, and measures the
// fonts once.

#include "screen_dump.h"
#include "startup_clock.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace {

const QString kTitle = QStringLiteral("ZOR Setup");
const QString kCredit = QStringLiteral("ZOR by The ZOR Team <team@zor.example>");
constexpr int kBand = 16;
constexpr int kCreditCell = 36; // the credit line's cell height in pixels

// The credit line's font: bold italic Verdana, or the sans-serif face that
// stands in for it, sized so that its cell is kCreditCell pixels high. It is
// measured at the size that gives such a cell with common faces (a cell 1.17
// times the size), and loaded at a second size only when this face needs it.
QFont CreditFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferAntialias));
    font.setWeight(QFont::Bold);
    font.setItalic(true);
    const int likely = qRound(kCreditCell / 1.17);
    font.setPixelSize(likely);
    const QFontMetricsF cell(font);
    const int size = qRound(kCreditCell * likely / (cell.ascent() + cell.descent()));
    if (size != likely)
        font.setPixelSize(size);
    return font;
}

// The maximized window: bands of blue from full at the top towards black,
// laid out over one title bar more than the window, and the credit line
// with its shadow 3 pixels below and to the right.
class Backdrop : public QWidget {
  public:
    Backdrop() : font_(CreditFont()), ascent_(QFontMetrics(font_).ascent())
    {
        setWindowTitle(kTitle);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int height = this->height() + style()->pixelMetric(QStyle::PM_TitleBarHeight);
        for (int y = 0; y < height; y += kBand)
            painter.fillRect(0, y - kBand / 2, width(), kBand, QColor(0, 0, 255 - 255 * y / height));
        painter.setFont(font_);
        painter.setPen(Qt::black);
        painter.drawText(20, 20 + ascent_, kCredit);
        painter.setPen(Qt::white);
        painter.drawText(17, 17 + ascent_, kCredit);
    }

  private:
    QFont font_;
    int ascent_;
};

// The setup dialog, laid out in the dialog units of its font (8-point
// MS Sans Serif, or the sans-serif face that stands in for it).
class SetupDialog : public QDialog {
  public:
    explicit SetupDialog(QWidget *owner) : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        setWindowTitle(kTitle);
        QFont font = QApplication::font();
        font.setFamily(QStringLiteral("MS Sans Serif"));
        font.setStyleHint(QFont::SansSerif);
        font.setPointSize(8);
        setFont(font);
        const QFontMetrics metrics(font);
        unitX_ =
            (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 26 +
             1) /
            2;
        unitY_ = metrics.height();

        const QRect client = Units(0, 0, 171, 122);
        setFixedSize(client.size());
        const QRect work = screen()->availableGeometry();
        move(work.left() + (work.width() - client.width()) / 2, work.top() + (work.height() - client.height()) / 2);

        auto *welcome = new QLabel(QStringLiteral("Welcome to ZOR! This program will copy the ZOR executable files "
                                                  "into a directory of your choice. It will then start ZOR itself, "
                                                  "which will complete setup."),
                                   this);
        Place(welcome, 7, 7, 157, 50);
        edit_ = new QLineEdit(QStringLiteral("C:\\Program Files\\ZOR\\"), this);
        Place(edit_, 7, 80, 112, 12);
        auto *prompt = new QLabel(QStringLiteral("Enter the directory to which you would like to install."), this);
        Place(prompt, 7, 60, 150, 17);
        auto *proceed = new QPushButton(QStringLiteral("Continue"), this);
        proceed->setAutoDefault(false);
        proceed->setDefault(true);
        Place(proceed, 32, 100, 52, 15);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setAutoDefault(false);
        Place(cancel, 87, 100, 52, 15);
        auto *browse = new QPushButton(QStringLiteral("Browse..."), this);
        browse->setAutoDefault(false);
        Place(browse, 121, 80, 43, 12);
        for (QLabel *label : {welcome, prompt}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
    }

    // The folder field has the focus, its text selected.
    void FocusFolder()
    {
        edit_->selectAll();
        edit_->setFocus(Qt::OtherFocusReason);
    }

  private:
    // Dialog units to pixels, rounded as the dialog manager rounds them.
    static int Scale(int value, int unit, int divisor) { return (value * unit * 2 + divisor) / (divisor * 2); }

    QRect Units(int x, int y, int cx, int cy) const
    {
        const int left = Scale(x, unitX_, 4);
        const int top = Scale(y, unitY_, 8);
        return QRect(left, top, Scale(x + cx, unitX_, 4) - left, Scale(y + cy, unitY_, 8) - top);
    }

    void Place(QWidget *control, int x, int y, int cx, int cy) { control->setGeometry(Units(x, y, cx, cy)); }

    int unitX_ = 0;
    int unitY_ = 0;
    QLineEdit *edit_ = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Backdrop backdrop;
    backdrop.showMaximized();
    SetupDialog dialog(&backdrop);
    dialog.FocusFolder();
    dialog.show();
    dialog.raise();
    dialog.activateWindow();

    QCoreApplication::processEvents();
    zor::bench::ReportShown();
    zor::bench::SaveScreen();
    return 0;
}
