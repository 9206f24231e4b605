// The backdrop window: closing it, and what it paints.

#include "system_fixture.h"

#include "src/platform/qt/test_access.h"

#include <QImage>
#include <QWidget>

#include <algorithm>
#include <set>

namespace zor::system_test {
namespace {

TEST_F(SystemTest, CloseRequestOnTheBackdropAsksTheCancelQuestion)
{
    HWND backdrop = CreateBackdrop();
    ASSERT_NE(backdrop, nullptr);
    QWidget *window = host::test::WidgetOf(backdrop);
    ASSERT_NE(window, nullptr);
    const Box question{kCancelQuestion, SETUP_TITLE, 0x34};

    script_.messageBoxAnswers = {IDNO};
    window->close();
    EXPECT_EQ(Settle(), std::nullopt);
    ASSERT_EQ(BoxesOf(script_), std::vector<Box>{question});
    EXPECT_EQ(script_.messageBoxes[0].owner, g_hSetupDlg);
    EXPECT_TRUE(IsWindowVisible(backdrop));
    EXPECT_TRUE(DialogVisible());
    EXPECT_EQ(FolderText(), DEFAULT_INSTALL_DIR);

    script_.messageBoxAnswers = {IDYES};
    window->close();
    EXPECT_EQ(Settle(), 0);
    EXPECT_EQ(BoxesOf(script_), (std::vector<Box>{question, question}));
    EXPECT_FALSE(DialogVisible());
    EXPECT_EQ(e2e::ListFiles(DriveC()), "");
}

TEST_F(SystemTest, CloseRequestWithoutADialogEndsSetupAtOnce)
{
    HWND backdrop = CreateBackdrop();
    ASSERT_NE(backdrop, nullptr);
    g_hSetupDlg = nullptr;

    EXPECT_EQ(SendMessageA(backdrop, WM_CLOSE, 0, 0), 0);

    EXPECT_TRUE(script_.messageBoxes.empty());
    EXPECT_EQ(Settle(), 0);
}

// Painting: 16-pixel bands of blue over one caption more than the client
// area, then the white credit line over its black shadow.
struct PaintCase {
    const char *name;
    int clientHeight;
    int captionHeight;
    std::vector<int> bandBlues; // the visible bands, top to bottom
};

void PrintTo(const PaintCase &c, std::ostream *out)
{
    *out << c.name;
}

class BackdropPainting : public SystemTest {
  protected:
    static constexpr int kWidth = 1600;

    QImage PaintedBackdrop(int width, int clientHeight, int captionHeight, UINT dpi = USER_DEFAULT_SCREEN_DPI)
    {
        script_.captionHeight = captionHeight;
        script_.dpi = dpi;
        HWND backdrop = CreateBackdrop(WS_POPUP, width, clientHeight, SW_SHOW);
        if (backdrop == nullptr) {
            ADD_FAILURE() << "no backdrop";
            return {};
        }
        RECT client{};
        GetClientRect(backdrop, &client);
        EXPECT_EQ(client.bottom - client.top, clientHeight);
        EXPECT_EQ(client.right - client.left, width);
        // Shown and exposed first; then painted as on first showing.
        Settle();
        EXPECT_TRUE(host::test::RepaintNow(backdrop));
        return host::test::BackingImage(backdrop).convertToFormat(QImage::Format_RGB32);
    }
};

class BackdropPaintTest : public BackdropPainting, public ::testing::WithParamInterface<PaintCase> {};

// Blues from 255 - 255 * y / H for y = 0, 16, ... (or the given band
// height) below the client bottom.
std::vector<int> Blues(int visibleBands, int gradientHeight, int bandHeight = 16)
{
    std::vector<int> blues;
    for (int band = 0; band < visibleBands; band++)
        blues.push_back(255 - 255 * (band * bandHeight) / gradientHeight);
    return blues;
}

// The colours down the right edge, far from the credit line: one run per
// visible band. Fails the test at a pixel that is not pure blue.
std::vector<int> BandRuns(const QImage &image)
{
    std::vector<int> runs;
    for (int y = 0; y < image.height(); y++) {
        QRgb pixel = image.pixel(image.width() - 1, y);
        EXPECT_EQ(qRed(pixel), 0) << "row " << y;
        EXPECT_EQ(qGreen(pixel), 0) << "row " << y;
        if (runs.empty() || runs.back() != qBlue(pixel))
            runs.push_back(qBlue(pixel));
    }
    return runs;
}

TEST_P(BackdropPaintTest, BandsDarkenDownTheWindow)
{
    const PaintCase &c = GetParam();
    QImage image = PaintedBackdrop(kWidth, c.clientHeight, c.captionHeight);
    ASSERT_EQ(image.height(), c.clientHeight);
    ASSERT_EQ(image.width(), kWidth);

    // Down the right edge, far from the credit line: runs of pure blue, one
    // per band, each band's colour at its centre row.
    EXPECT_EQ(BandRuns(image), c.bandBlues);
    for (std::size_t band = 0; band < c.bandBlues.size(); band++) {
        // The centre row, or the last row for a band cut off below it.
        int y = std::min(static_cast<int>(band) * 16, image.height() - 1);
        EXPECT_EQ(image.pixel(kWidth - 1, y), qRgb(0, 0, c.bandBlues[band])) << "band " << band;
        EXPECT_EQ(image.pixel(kWidth / 2 + 101, y), qRgb(0, 0, c.bandBlues[band])) << "band " << band;
    }
}

INSTANTIATE_TEST_SUITE_P(Heights, BackdropPaintTest,
                         ::testing::Values(
                             // H = 600: 38 bands at y = 0 ... 592; the last (blue 4) lies below
                             // the 581 rows and is clipped.
                             PaintCase{"Client581Caption19", 581, 19, Blues(37, 600)},
                             // H = 600 again, and the last band's top half shows: blue 4.
                             PaintCase{"Client590Caption10", 590, 10, Blues(38, 600)},
                             PaintCase{"Client100Caption19", 100, 19, Blues(7, 119)}),
                         [](const ::testing::TestParamInfo<PaintCase> &info) { return std::string(info.param.name); });

TEST(BandTable, MatchesTheKnownBlues)
{
    std::vector<int> blues = Blues(38, 600);
    EXPECT_EQ(blues.front(), 255);
    EXPECT_EQ(blues[1], 249);
    EXPECT_EQ(blues[2], 242);
    EXPECT_EQ(blues[36], 11);
    EXPECT_EQ(blues.back(), 4);
}

bool White(QRgb p)
{
    return qRed(p) >= 250 && qGreen(p) >= 250 && qBlue(p) >= 250;
}
bool Black(QRgb p)
{
    return qRed(p) <= 5 && qGreen(p) <= 5 && qBlue(p) <= 5;
}

// The positions of the credit line's white and black pixels in a region.
std::set<std::pair<int, int>> BannerPixels(const QImage &image, int width, int height, bool (*test)(QRgb))
{
    std::set<std::pair<int, int>> found;
    for (int y = 0; y < std::min(height, image.height()); y++) {
        for (int x = 0; x < std::min(width, image.width()); x++) {
            if (test(image.pixel(x, y)))
                found.insert({x, y});
        }
    }
    return found;
}

TEST_F(BackdropPainting, CreditLineIsWhiteOverABlackShadowAtTheTopLeft)
{
    QImage image = PaintedBackdrop(kWidth, 581, 19);
    ASSERT_FALSE(image.isNull());

    // The white text starts at (17,17), its shadow 3 pixels lower right.
    auto near = [&](int x0, int y0, bool (*test)(QRgb)) {
        for (int y = y0; y < y0 + 40; y++) {
            for (int x = x0; x < x0 + 40; x++) {
                if (test(image.pixel(x, y)))
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(near(17, 17, White));
    EXPECT_TRUE(near(20, 20, Black));
    // Nothing of it above or left of where it starts.
    for (int y = 0; y < 17; y++) {
        for (int x = 0; x < 200; x++)
            ASSERT_FALSE(White(image.pixel(x, y))) << x << "," << y;
    }
    for (int y = 0; y < 20; y++) {
        for (int x = 0; x < 200; x++)
            ASSERT_FALSE(Black(image.pixel(x, y))) << x << "," << y;
    }
    // One line only: below the first 70 rows there is no text.
    EXPECT_TRUE(BannerPixels(image.copy(0, 80, kWidth, 200), kWidth, 200, White).empty());
    EXPECT_GT(BannerPixels(image, kWidth, 80, White).size(), 300u);
    EXPECT_GT(BannerPixels(image, kWidth, 80, Black).size(), 100u);
}

TEST_F(BackdropPainting, NarrowWindowCutsTheCreditLineOffWithoutMovingIt)
{
    const std::set<std::pair<int, int>> wideWhite = BannerPixels(PaintedBackdrop(kWidth, 581, 19), 150, 80, White);
    host::test::DestroyAllWindows();
    g_hSetupDlg = nullptr;
    QImage narrow = PaintedBackdrop(150, 100, 19);
    ASSERT_EQ(narrow.width(), 150);
    EXPECT_FALSE(wideWhite.empty());
    EXPECT_EQ(BannerPixels(narrow, 150, 80, White), wideWhite);
}

// The smallest rectangle around the credit line's white (or black) pixels in
// the top rows; an empty rectangle when there are none.
QRect Extent(const QImage &image, int rows, bool (*test)(QRgb))
{
    QRect extent;
    for (int y = 0; y < std::min(rows, image.height()); y++) {
        for (int x = 0; x < image.width(); x++) {
            if (test(image.pixel(x, y)))
                extent |= QRect(x, y, 1, 1);
        }
    }
    return extent;
}

// At another DPI every size of the picture is scaled from 96 DPI: the band
// height (so the gradient keeps its number of bands over the same number of
// rows at 96 DPI), the font, where the text and its shadow stand.
struct DpiCase {
    UINT dpi;
    int bandHeight;
    int visibleBands; // of 581 rows under a gradient of 600
    int textAt;       // the white text's corner
    int shadowAt;     // the black text's corner
};

void PrintTo(const DpiCase &c, std::ostream *out)
{
    *out << c.dpi << " DPI";
}

class BackdropDpiTest : public BackdropPainting, public ::testing::WithParamInterface<DpiCase> {};

TEST_P(BackdropDpiTest, SizesAreThoseAt96DpiScaled)
{
    const DpiCase &c = GetParam();
    const QImage image = PaintedBackdrop(kWidth, 581, 19, c.dpi);
    ASSERT_EQ(image.height(), 581);

    EXPECT_EQ(BandRuns(image), Blues(c.visibleBands, 600, c.bandHeight));
    for (int band = 1; band < c.visibleBands - 1; band++) {
        const int centre = band * c.bandHeight;
        const QRgb colour = qRgb(0, 0, Blues(c.visibleBands, 600, c.bandHeight)[band]);
        EXPECT_EQ(image.pixel(kWidth - 1, centre - c.bandHeight / 2), colour) << "band " << band;
        EXPECT_EQ(image.pixel(kWidth - 1, centre + c.bandHeight / 2 - 1), colour) << "band " << band;
    }

    // The credit line against the same line at 96 DPI: as much larger as the
    // DPI is, and as much further from the corner.
    const int rows = MulDiv(120, static_cast<int>(c.dpi), 96);
    const QRect white = Extent(image, rows, White);
    const QRect black = Extent(image, rows, Black);
    host::test::DestroyAllWindows();
    g_hSetupDlg = nullptr;
    const QRect white96 = Extent(PaintedBackdrop(kWidth, 581, 19), 120, White);
    ASSERT_FALSE(white.isEmpty());
    ASSERT_FALSE(black.isEmpty());
    ASSERT_FALSE(white96.isEmpty());
    const double scale = c.dpi / 96.0;
    EXPECT_NEAR(white.height(), white96.height() * scale, white96.height() * scale * 0.08);
    EXPECT_NEAR(white.width(), white96.width() * scale, white96.width() * scale * 0.08);
    // The first lit pixel lies as far from the text's corner as at 96 DPI,
    // scaled (the italic Z reaches a little left of it).
    EXPECT_NEAR(white.left() - c.textAt, (white96.left() - 17) * scale, 2 * scale + 1);
    EXPECT_NEAR(white.top() - c.textAt, (white96.top() - 17) * scale, 2 * scale + 1);
    // The shadow sticks out below and to the right by the difference of the
    // two corners.
    EXPECT_NEAR(black.right() - white.right(), c.shadowAt - c.textAt, 1);
    EXPECT_NEAR(black.bottom() - white.bottom(), c.shadowAt - c.textAt, 1);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, BackdropDpiTest,
                         ::testing::Values(DpiCase{96, 16, 37, 17, 20}, DpiCase{144, 24, 25, 26, 30},
                                           DpiCase{192, 32, 19, 34, 40}),
                         [](const ::testing::TestParamInfo<DpiCase> &info) {
                             return "Dpi" + std::to_string(info.param.dpi);
                         });

// Moved to a screen of another DPI: the backdrop takes the suggested
// rectangle and is painted again at the new DPI, here at the same size, where
// no resize would repaint it.
TEST_F(BackdropPainting, OnAScreenOfAnotherDpiItTakesTheSuggestedRectangleAndIsPaintedAgain)
{
    const QImage before = PaintedBackdrop(kWidth, 581, 19);
    EXPECT_EQ(BandRuns(before), Blues(37, 600));
    HWND backdrop = FindWindowA(SETUP_CLASS_NAME, nullptr);
    ASSERT_NE(backdrop, nullptr);
    RECT was{};
    ASSERT_TRUE(GetWindowRect(backdrop, &was));
    RECT suggested{was.left + 40, was.top + 30, was.right + 40, was.bottom + 30};

    script_.dpi = 192;
    EXPECT_EQ(SendMessageA(backdrop, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested)), 0);
    host::test::WidgetOf(backdrop)->repaint();

    RECT now{};
    ASSERT_TRUE(GetWindowRect(backdrop, &now));
    EXPECT_EQ(now.left, suggested.left);
    EXPECT_EQ(now.top, suggested.top);
    EXPECT_EQ(now.right - now.left, suggested.right - suggested.left);
    EXPECT_EQ(now.bottom - now.top, suggested.bottom - suggested.top);
    const QImage after = host::test::BackingImage(backdrop).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(BandRuns(after), Blues(19, 600, 32));
}

} // namespace
} // namespace zor::system_test
