// What the measured programs show, saved for comparing a peer's screen with
// the setup program's (the test StartupPeer.ShowsWhatSetupShows does).
#pragma once

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <vector>

namespace zor::bench {

// When ZOR_BENCH_SCREEN names a file, saves the screen there as a picture:
// the visible top-level windows as they are drawn now, each at its place,
// the maximized ones below the others.
inline void SaveScreen()
{
    const char *file = std::getenv("ZOR_BENCH_SCREEN");
    if (file == nullptr)
        return;
    std::vector<QWidget *> windows;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            windows.insert(window->isMaximized() ? windows.begin() : windows.end(), window);
    }
    QImage screen(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    screen.fill(Qt::magenta);
    QPainter painter(&screen);
    for (QWidget *window : windows)
        painter.drawPixmap(window->geometry().topLeft(), window->grab());
    painter.end();
    screen.save(QString::fromLocal8Bit(file));
}

} // namespace zor::bench
