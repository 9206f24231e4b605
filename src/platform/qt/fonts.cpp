#include "fonts.h"

#include "mapping/gdi_mapping.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zor::host {
namespace {

constexpr int kDefaultPixelSize = 16;
// The cell height of common sans-serif faces, in pixel sizes (1.15 to 1.22).
constexpr double kTypicalCellRatio = 1.17;
constexpr std::size_t kRememberedFonts = 16;

QFont::StyleHint HintFor(FontFamily family)
{
    switch (family) {
    case FontFamily::Serif:
        return QFont::Serif;
    case FontFamily::Monospace:
        return QFont::TypeWriter;
    case FontFamily::Cursive:
        return QFont::Cursive;
    case FontFamily::Decorative:
        return QFont::Decorative;
    case FontFamily::SansSerif:
        break;
    }
    return QFont::SansSerif;
}

QString GenericFamilyName(FontFamily family)
{
    switch (family) {
    case FontFamily::Serif:
        return QStringLiteral("serif");
    case FontFamily::Monospace:
        return QStringLiteral("monospace");
    case FontFamily::Cursive:
        return QStringLiteral("cursive");
    case FontFamily::Decorative:
        return QStringLiteral("fantasy");
    case FontFamily::SansSerif:
        break;
    }
    return QStringLiteral("sans-serif");
}

QFont MakeFont(const FontObject &description)
{
    FontFamily family = FontFamilyOf(description.pitchAndFamily);
    // The face, or, when it is not installed, the face that stands in for it
    // in the generic family of the style hint (the toolkit asks fontconfig).
    QFont font(description.face.empty() ? GenericFamilyName(family) : QString::fromStdString(description.face));
    font.setStyleHint(HintFor(family));
    font.setFixedPitch(FontFixedPitch(description.pitchAndFamily));
    font.setWeight(static_cast<QFont::Weight>(FontWeight(description.weight)));
    font.setItalic(description.italic);
    font.setUnderline(description.underline);
    font.setStrikeOut(description.strikeOut);

    int strategy = QFont::PreferDefault;
    if (FontWantsOutline(description.outPrecision))
        strategy |= QFont::PreferOutline;
    switch (FontSmoothingOf(description.quality)) {
    case FontSmoothing::Antialiased:
        strategy |= QFont::PreferAntialias;
        break;
    case FontSmoothing::Aliased:
        strategy |= QFont::NoAntialias;
        break;
    case FontSmoothing::Default:
        break;
    }
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(strategy));

    if (description.height > 0) {
        // A cell height: the face is measured at the size that gives that
        // cell with common faces, and the size is corrected when this face
        // needs another. Loading a face at a size is the costly part, so
        // usually the face is loaded at one size only, the one drawn with.
        const int likely = std::max(1, static_cast<int>(std::lround(description.height / kTypicalCellRatio)));
        font.setPixelSize(likely);
        QFontMetricsF metrics(font);
        const int size =
            FontPixelSize(description.height, likely, metrics.ascent() + metrics.descent(), kDefaultPixelSize);
        if (size != likely)
            font.setPixelSize(size);
    } else {
        font.setPixelSize(FontPixelSize(description.height, 0, 0, kDefaultPixelSize));
    }

    if (description.width > 0) {
        double average = QFontMetricsF(font).averageCharWidth();
        if (average > 0)
            font.setStretch(std::clamp(static_cast<int>(std::lround(100.0 * description.width / average)), 1, 4000));
    }
    return font;
}

} // namespace

QFont FontFor(const FontObject &description)
{
    // A window paints the same few fonts again at every paint; finding the
    // face and measuring it is the costly part, so each description is
    // matched once.
    static std::vector<std::pair<FontObject, QFont>> made;
    for (const auto &[key, font] : made) {
        if (key == description)
            return font;
    }
    QFont font = MakeFont(description);
    if (made.size() >= kRememberedFonts)
        made.erase(made.begin());
    made.emplace_back(description, font);
    return font;
}

} // namespace zor::host
