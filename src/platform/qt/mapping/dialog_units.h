// Dialog units: the font-relative coordinates of dialog templates.
#pragma once

#include "src/platform/logic/mul_div.h"

namespace zor::host {

// One horizontal dialog unit is a quarter of baseX pixels, one vertical unit
// an eighth of baseY pixels.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// Base units of a font from the width of the 52 letters A-Z a-z set in it and
// its height: baseX is their average width, rounded; baseY the height.
DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int fontHeight);

using zor::logic::MulDiv;

// The pixel rectangle of a rectangle given in dialog units. Each edge is
// mapped on its own, so adjacent controls stay adjacent.
PixelRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits units);

// The top-left corner that centres a box of the given size in `area`.
struct PixelPoint {
    int x = 0;
    int y = 0;
};
PixelPoint CentreIn(const PixelRect &area, int width, int height);

// The top-left corner of a window of the given outer size (frame included)
// that has the centre of `owner` (its frame) and lies within `workArea`,
// where it fits; one larger than the work area starts at its top left.
PixelPoint CentreOnOwner(const PixelRect &owner, int width, int height, const PixelRect &workArea);

} // namespace zor::host
