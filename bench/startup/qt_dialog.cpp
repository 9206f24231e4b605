// A peer of the startup benchmark: a minimal Qt Widgets program that shows
// what the setup program shows, a maximized window and, over it, a small
// dialog with a label, an edit and two buttons; lets Qt finish the pending
// paints, writes the moment to standard output and exits.

#include "startup_clock.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Window and dialog"));
    window.showMaximized();

    QDialog dialog(&window);
    dialog.setWindowTitle(QStringLiteral("Dialog"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Enter the folder to install into."), &dialog));
    layout->addWidget(new QLineEdit(QStringLiteral("C:\\Program Files\\ZOR\\"), &dialog));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Continue"), &dialog));
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel"), &dialog));
    layout->addLayout(buttons);
    dialog.show();

    QCoreApplication::processEvents();
    zor::bench::ReportShown();
    return 0;
}
