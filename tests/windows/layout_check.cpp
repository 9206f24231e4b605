#include "layout_check.h"

#include "window_text.h"

#include "gdi_handles.h"

#include <cstdio>
#include <cstdlib>

namespace {

std::string Describe(HWND control)
{
    std::string text = TextOf(control);
    if (text.size() > 24)
        text = text.substr(0, 24) + "...";
    return ClassOf(control) + " " + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\"";
}

std::string RectText(const RECT &rect)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", static_cast<long>(rect.left), static_cast<long>(rect.top),
                  static_cast<long>(rect.right), static_cast<long>(rect.bottom));
    return text;
}

// The text as a push button or static control shows it: "&" marks the next
// character, "&&" is one ampersand.
std::string WithoutMnemonics(const std::string &text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list)
{
    reinterpret_cast<std::vector<HWND> *>(list)->push_back(child);
    return TRUE;
}

// Checks each visible child of `window` against its client area and its text
// against the control, measured in `font`.
void CheckControls(HWND window, HFONT font, LayoutReport &report)
{
    RECT client;
    GetClientRect(window, &client);
    std::vector<HWND> children;
    EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));

    WindowDc dc(window);
    Selection selection(dc.get(), font);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc.get(), &metrics);
    const int edge = GetSystemMetrics(SM_CXEDGE);

    for (HWND child : children) {
        if (GetParent(child) != window || !IsWindowVisible(child))
            continue;
        RECT inWindow;
        GetWindowRect(child, &inWindow);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT *>(&inWindow), 2);
        if (inWindow.left < client.left || inWindow.top < client.top || inWindow.right > client.right ||
            inWindow.bottom > client.bottom)
            report.problems.push_back(Describe(child) + " at " + RectText(inWindow) +
                                      " reaches outside the client area " + RectText(client));

        RECT area;
        GetClientRect(child, &area);
        const LONG width = area.right - area.left;
        const LONG height = area.bottom - area.top;
        const std::string className = ClassOf(child);
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        const std::string text = TextOf(child);
        if (className == "Static" && (style & SS_TYPEMASK) <= SS_RIGHT && !text.empty()) {
            UINT format = DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS;
            if (style & SS_NOPREFIX)
                format |= DT_NOPREFIX;
            RECT needed = {0, 0, width, 0};
            DrawTextA(dc.get(), text.c_str(), -1, &needed, format);
            if (needed.bottom > height || needed.right > width)
                report.problems.push_back(Describe(child) + " needs " + std::to_string(needed.right) + "x" +
                                          std::to_string(needed.bottom) + " for its text but has " +
                                          std::to_string(width) + "x" + std::to_string(height));
        } else if (className == "Button" && !text.empty()) {
            const std::string shown = WithoutMnemonics(text);
            SIZE extent = {};
            GetTextExtentPoint32A(dc.get(), shown.c_str(), static_cast<int>(shown.size()), &extent);
            // The text sits inside the button's edges.
            if (extent.cx + 2 * edge > width || extent.cy > height)
                report.problems.push_back(Describe(child) + " needs " + std::to_string(extent.cx + 2 * edge) + "x" +
                                          std::to_string(extent.cy) + " for its text but has " + std::to_string(width) +
                                          "x" + std::to_string(height));
        } else if (className == "Edit") {
            if (metrics.tmHeight > height)
                report.problems.push_back(Describe(child) + " is " + std::to_string(height) +
                                          " pixels high inside, less than a line of text (" +
                                          std::to_string(metrics.tmHeight) + ")");
        }
    }
}

void Measure(HWND window, HFONT font, LayoutReport &report)
{
    WindowDc dc(window);
    report.dpi = GetDeviceCaps(dc.get(), LOGPIXELSY);
    RECT client;
    GetClientRect(window, &client);
    report.client = {client.right - client.left, client.bottom - client.top};
    Selection selection(dc.get(), font);
    TEXTMETRICA metrics;
    GetTextMetricsA(dc.get(), &metrics);
    report.fontHeight = metrics.tmHeight;
    // The dialog manager's base units: the average width of the Latin letters
    // and the height of the font.
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE letters = {};
    GetTextExtentPoint32A(dc.get(), kLetters, 52, &letters);
    report.baseUnits = {(letters.cx / 26 + 1) / 2, metrics.tmHeight};
}

} // namespace

std::string LayoutReport::Summary() const
{
    char text[160];
    std::snprintf(text, sizeof text, "client %ldx%ld, font height %ld, base units %ldx%ld, %d dpi",
                  static_cast<long>(client.cx), static_cast<long>(client.cy), static_cast<long>(fontHeight),
                  static_cast<long>(baseUnits.cx), static_cast<long>(baseUnits.cy), dpi);
    return text;
}

LayoutReport CheckDialogLayout(HWND dialog, SIZE dialogUnits, int pointSize, const char *faceName)
{
    LayoutReport report;
    {
        WindowDc dc(dialog);
        report.dpi = GetDeviceCaps(dc.get(), LOGPIXELSY);
    }
    LOGFONTA description = {};
    description.lfHeight = -MulDiv(pointSize, report.dpi, 72);
    description.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(description.lfFaceName, faceName, LF_FACESIZE);
    GdiObject<HFONT> font(CreateFontIndirectA(&description));
    Measure(dialog, font.get(), report);

    // The client size that the dialog manager makes of the template's size in
    // these base units; allow a pixel for rounding.
    const LONG expectedWidth = MulDiv(dialogUnits.cx, report.baseUnits.cx, 4);
    const LONG expectedHeight = MulDiv(dialogUnits.cy, report.baseUnits.cy, 8);
    if (std::abs(report.client.cx - expectedWidth) > 1 || std::abs(report.client.cy - expectedHeight) > 1)
        report.problems.push_back("the client area is " + std::to_string(report.client.cx) + "x" +
                                  std::to_string(report.client.cy) +
                                  ", but the template in the font measured here is " + std::to_string(expectedWidth) +
                                  "x" + std::to_string(expectedHeight));
    CheckControls(dialog, font.get(), report);
    return report;
}

LayoutReport CheckMessageBoxLayout(HWND box)
{
    LayoutReport report;
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        report.problems.push_back("no system message font");
        return report;
    }
    GdiObject<HFONT> font(CreateFontIndirectA(&metrics.lfMessageFont));
    Measure(box, font.get(), report);
    CheckControls(box, font.get(), report);
    return report;
}
