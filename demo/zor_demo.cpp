// Stand-in for the installed ZOR program on Linux.
//
// It records where it was started: "zor-started.txt" in its current directory
// holds three lines, its executable's path, its current directory and its
// process id. Its window shows the first two. It stays open until it is
// closed, or closes by itself after ZOR_DEMO_EXIT_AFTER_MS milliseconds when
// that variable is set.

#include "start_marker.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

int main(int argc, char **argv)
{
    const std::string executable = zor::demo::ExecutablePath();
    const std::string directory = zor::demo::CurrentDirectory();
    zor::demo::WriteStartMarker(executable, directory);

    // Where no session bus is named, the D-Bus library below the toolkit
    // would start one for the display, which outlives this program: the
    // stand-in needs none, so the library is told there is none.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr &&
        (runtime == nullptr || !std::filesystem::exists(std::string(runtime) + "/bus")))
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("ZOR"));
    auto *layout = new QVBoxLayout(&window);
    auto *heading = new QLabel(QStringLiteral("<b>ZOR is installed.</b>"));
    auto *installed = new QLabel(QStringLiteral("Installed at: %1").arg(QString::fromStdString(executable)));
    auto *started = new QLabel(QStringLiteral("Started from: %1").arg(QString::fromStdString(directory)));
    for (QLabel *label : {heading, installed, started}) {
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    window.show();

    if (std::optional<int> delay = zor::demo::ExitDelayMs())
        QTimer::singleShot(*delay, &app, &QApplication::quit);

    return app.exec();
}
