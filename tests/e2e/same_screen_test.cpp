// The same-screen peer of the startup benchmark (bench/startup) must show
// what the setup program shows until its dialog is up, pixel for pixel:
// otherwise startup_vs_same_screen would compare the program with other work.
// Both run on the offscreen platform and save their screen as a picture.

#include "child_process.h"
#include "e2e_support.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace zor::e2e {
namespace {

using namespace std::chrono_literals;

// Runs a startup benchmark program and returns the screen it saved.
QImage ScreenOf(const std::string &program, const TempFolder &folder, const std::string &name)
{
    const std::filesystem::path picture = folder.path() / (name + ".png");
    const std::filesystem::path work = folder.path() / name;
    std::filesystem::create_directories(work / "drive_c" / "Program Files");
    CommandResult result = RunCommand({program},
                                      {{"QT_QPA_PLATFORM", "offscreen"},
                                       {"ZOR_SETUP_DRIVE_C", (work / "drive_c").string()},
                                       {"ZOR_BENCH_SCREEN", picture.string()}},
                                      60s);
    EXPECT_TRUE(result.status >= 0 && WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << program;
    EXPECT_NE(result.output.find("shown "), std::string::npos) << program << " did not report its dialog shown";
    return QImage(QString::fromStdString(picture.string()));
}

TEST(SameScreenPeer, ShowsWhatTheSetupProgramShows)
{
    TempFolder folder("zor-same-screen");
    QImage setup = ScreenOf(ZOR_SETUP_STARTUP_PROGRAM, folder, "setup");
    QImage peer = ScreenOf(ZOR_SAME_SCREEN_PROGRAM, folder, "peer");
    ASSERT_FALSE(setup.isNull());
    ASSERT_FALSE(peer.isNull());
    ASSERT_EQ(setup.size(), peer.size());

    // The picture holds the screen: blue bands at the top, the white credit
    // line with its black shadow, and the grey dialog in the middle.
    const int width = setup.width();
    const int height = setup.height();
    EXPECT_EQ(QColor(setup.pixel(width / 2, 4)), QColor(0, 0, 255));
    EXPECT_EQ(QColor(setup.pixel(width - 4, height - 4)).red(), 0);
    int white = 0;
    int black = 0;
    for (int y = 17; y < 17 + 40; y++)
        for (int x = 17; x < width / 2; x++) {
            white += setup.pixel(x, y) == qRgb(255, 255, 255);
            black += setup.pixel(x, y) == qRgb(0, 0, 0);
        }
    EXPECT_GT(white, 500) << "no credit line";
    EXPECT_GT(black, 200) << "no shadow";
    const QColor middle(setup.pixel(width / 2, height / 2));
    EXPECT_GT(middle.lightness(), 200) << "no dialog in the middle";

    int differing = 0;
    QPoint first;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (setup.pixel(x, y) != peer.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
    EXPECT_EQ(differing, 0) << "first at " << first.x() << "," << first.y() << ": setup "
                            << QColor(setup.pixel(first)).name().toStdString() << ", peer "
                            << QColor(peer.pixel(first)).name().toStdString();
}

} // namespace
} // namespace zor::e2e
