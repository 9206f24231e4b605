#include "dialog_units.h"

#include <algorithm>

namespace zor::host {

DialogBaseUnits BaseUnitsFromFont(int alphabetWidth, int fontHeight)
{
    return {(alphabetWidth / 26 + 1) / 2, fontHeight};
}

PixelRect MapDialogRect(int x, int y, int cx, int cy, DialogBaseUnits units)
{
    return {MulDiv(x, units.x, 4), MulDiv(y, units.y, 8), MulDiv(x + cx, units.x, 4), MulDiv(y + cy, units.y, 8)};
}

PixelPoint CentreIn(const PixelRect &area, int width, int height)
{
    return {area.left + (area.Width() - width) / 2, area.top + (area.Height() - height) / 2};
}

PixelPoint CentreOnOwner(const PixelRect &owner, int width, int height, const PixelRect &workArea)
{
    PixelPoint corner = CentreIn(owner, width, height);
    auto keepWithin = [](int start, int size, int low, int high) {
        return std::max(low, std::min(start, high - size));
    };
    corner.x = keepWithin(corner.x, width, workArea.left, workArea.right);
    corner.y = keepWithin(corner.y, height, workArea.top, workArea.bottom);
    return corner;
}

} // namespace zor::host
