// Device contexts paint into a top-level window: straight into it during its
// paint event, else into its backing image.
#pragma once

#include "src/platform/api/gdi32.h"
#include "src/platform/api/user32.h"

class QImage;

namespace zor::host {

// The backing image of a top-level window (made when first asked for, see
// TopLevelWidget::Backing), or nullptr for dialogs and controls, which are
// drawn by their widgets.
QImage *BackingImageOf(HWND window);

// Fills a rectangle through a device context, as erasing the background does.
bool FillRectangle(HDC dc, const RECT &rect, COLORREF colour);

} // namespace zor::host
