// Checks, from outside the program, that a dialog or message box is laid out
// with nothing clipped: every control lies inside the window's client area,
// and every text fits its control when drawn in the window's font.
//
// GDI objects belong to the process that made them, so the window's own font
// cannot be borrowed: the checks make a font from the same description (the
// dialog template's, or the system's message box font), at the display's
// resolution. For a dialog, the size that the dialog manager computed from its
// font must then match the one computed here, which shows the fonts agree.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct LayoutReport {
    int dpi = 0;
    SIZE client = {};
    LONG fontHeight = 0; // the text height of the font (tmHeight)
    SIZE baseUnits = {}; // dialog base units of the font (dialogs only)
    std::vector<std::string> problems;

    // "client 259x204, font height 13, base units 6x13, 96 dpi"
    std::string Summary() const;
};

// A dialog made from a template of `dialogUnits` size in the font `pointSize`
// points of `faceName`.
LayoutReport CheckDialogLayout(HWND dialog, SIZE dialogUnits, int pointSize, const char *faceName);

// A message box, which is laid out in the system's message font.
LayoutReport CheckMessageBoxLayout(HWND box);
