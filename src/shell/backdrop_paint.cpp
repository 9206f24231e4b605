// Paints the backdrop: a blue gradient and the shadowed credit line.

#include "../common/setup_constants.h"
#include "shell.h"

// The backdrop's sizes are pixels at 96 DPI, scaled to the DPI of the window.
#define BASE_DPI 96
#define BAND_HEIGHT 16
#define BANNER_FONT_HEIGHT 36
#define BANNER_POSITION 17
#define SHADOW_POSITION 20

LRESULT PaintBackdrop(HWND hwnd)
{
    RECT client;
    HDC dc;
    HPEN pen;
    HFONT font;
    HGDIOBJ previous;
    int dpi;
    int band;
    int height;
    int blue;

    dc = GetDC(hwnd);
    GetClientRect(hwnd, &client);
    dpi = (int)GetDpiForWindow(hwnd);
    if (dpi <= 0)
        dpi = BASE_DPI;
    band = MulDiv(BAND_HEIGHT, dpi, BASE_DPI);

    // Laid out over one caption more than the client area, so that the last
    // band stays a little blue.
    height = (client.bottom + GetSystemMetrics(SM_CYCAPTION)) - client.top;
    for (int y = client.top; y < height; y += band) {
        blue = 255 - (255 * y) / height;
        pen = CreatePen(PS_SOLID, band, RGB(0, 0, blue));
        previous = SelectObject(dc, pen);
        MoveToEx(dc, 0, y, NULL);
        LineTo(dc, client.right - client.left, y);
        SelectObject(dc, previous);
        DeleteObject(pen);
    }

    font = CreateFontA(MulDiv(BANNER_FONT_HEIGHT, dpi, BASE_DPI), 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_TT_ONLY_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, "Verdana");
    previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, MulDiv(SHADOW_POSITION, dpi, BASE_DPI), MulDiv(SHADOW_POSITION, dpi, BASE_DPI), BANNER_TEXT,
             sizeof(BANNER_TEXT) - 1);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, MulDiv(BANNER_POSITION, dpi, BASE_DPI), MulDiv(BANNER_POSITION, dpi, BASE_DPI), BANNER_TEXT,
             sizeof(BANNER_TEXT) - 1);
    SelectObject(dc, previous);
    DeleteObject(font);

    ReleaseDC(hwnd, dc);
    return 0;
}
