// The Qt host's pure rules, without Qt: UTF-8 cuts, dialog units, message-box
// layouts, GDI mappings and tables, the message queue, window classes, window
// styles, the choice of windowing platform, the names of dialog controls
// and the languages of the toolkit's words.
#include "mapping/accessible_names.h"
#include "mapping/dialog_units.h"
#include "mapping/gdi_mapping.h"
#include "mapping/gdi_objects.h"
#include "mapping/message_box_style.h"
#include "mapping/message_languages.h"
#include "mapping/message_queue.h"
#include "mapping/platform_choice.h"
#include "mapping/utf8_text.h"
#include "mapping/window_classes.h"
#include "mapping/window_style.h"

#include "src/platform/api/user32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zor::host {
namespace {

// ---- UTF-8 cuts -----------------------------------------------------------

TEST(Utf8Cut, KeepsWholeCharactersOnly)
{
    // "aé€😀": 1 + 2 + 3 + 4 bytes.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // Each case gives a byte budget and the length of the longest prefix, within that budget, that
    // ends on a character boundary.
    struct Case {
        std::size_t maxBytes;
        std::size_t expected;
    };
    // The character boundaries fall at 0, 1, 3, 6 and 10 bytes, so each budget maps to the largest
    // boundary not above it. A budget of 5 gives 3, because bytes 3 and 4 are only part of the
    // four-byte emoji. A budget of 11 gives 10, the whole string.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3},   {5, 3},
                          {6, 6}, {7, 6}, {8, 6}, {9, 6}, {10, 10}, {11, 10}};
    for (const Case &c : cases)
        EXPECT_EQ(Utf8PrefixLength(text, c.maxBytes), c.expected) << "max " << c.maxBytes;
}

// The function is fed bytes that are not valid UTF-8. The cases show how a cut treats stray bytes
// and sequences that are cut short.
TEST(Utf8Cut, MalformedBytesCountAsCharacters)
{
    // Stray continuation bytes are cut anywhere; a lead byte whose sequence
    // is complete before the cut stays.
    EXPECT_EQ(Utf8PrefixLength("\x80\x80\x80\x80\x80", 3), 3u);
    // The first two bytes form a complete two-byte sequence, and the following 0x80 stands alone
    // as one character, so all three bytes fit.
    EXPECT_EQ(Utf8PrefixLength("\xC3\xA9\x80\x80", 3), 3u);
    // A truncated sequence at the cut is left out whole.
    EXPECT_EQ(Utf8PrefixLength("ab\xE2\x82", 3), 2u);
}

// The capacity passed counts the terminator, and the return value is the number of text bytes
// copied.
TEST(Utf8Cut, CopyTerminatesWithinCapacity)
{
    char buffer[8];
    // Filling the buffer with 'x' first makes any byte written past the terminator visible.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(CopyUtf8Cut(buffer, 5, "ab\xE2\x82\xAC"), 2u); // 4 bytes allowed; the euro sign needs 5
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(buffer[3], 'x'); // nothing written past the terminator

    // With a capacity of 6, all 5 text bytes fit along with the terminator, so the euro sign is
    // copied whole.
    EXPECT_EQ(CopyUtf8Cut(buffer, 6, "ab\xE2\x82\xAC"), 5u);
    EXPECT_STREQ(buffer, "ab\xE2\x82\xAC");

    // The first byte is reset so that the zero-capacity call can be seen to leave the buffer
    // alone.
    buffer[0] = 'x';
    // With no room even for a terminator, nothing is written and 0 is returned.
    EXPECT_EQ(CopyUtf8Cut(buffer, 0, "ab"), 0u);
    EXPECT_EQ(buffer[0], 'x');
    // A capacity of 1 holds only the terminator, so the result is an empty string.
    EXPECT_EQ(CopyUtf8Cut(buffer, 1, "ab"), 0u);
    EXPECT_EQ(buffer[0], '\0');
}

// ---- Dialog units ----------------------------------------------------------

TEST(DialogUnits, BaseUnitsAreTheRoundedAverageLetterWidth)
{
    // 52 letters 312 pixels wide: 6 pixels each; 338 pixels: 6.5, rounded up.
    EXPECT_EQ(BaseUnitsFromFont(312, 13).x, 6);
    // 338 / 52 = 6.5, and a half rounds up to 7.
    EXPECT_EQ(BaseUnitsFromFont(338, 13).x, 7);
    // 337 / 52 is about 6.48, which rounds down to 6.
    EXPECT_EQ(BaseUnitsFromFont(337, 13).x, 6);
    // The vertical base unit is the font height as given, 13, with no averaging.
    EXPECT_EQ(BaseUnitsFromFont(312, 13).y, 13);
}

TEST(DialogUnits, TheSetupDialogInAWellKnownFont)
{
    // Base units 6 x 13 (an 8-point face at 96 dpi).
    DialogBaseUnits units{6, 13};
    // Horizontal dialog units are scaled by units.x / 4 and vertical ones by units.y / 8, with
    // halves rounded up.
    PixelRect client = MapDialogRect(0, 0, 171, 122, units);
    EXPECT_EQ(client.Width(), 257);  // 171 * 6 / 4 = 256.5
    EXPECT_EQ(client.Height(), 198); // 122 * 13 / 8 = 198.25

    // Edges are mapped on their own: the edit (7,80 112x12) and the Browse
    // button (121,80 43x12) share no pixel and leave the same gap.
    PixelRect edit = MapDialogRect(7, 80, 112, 12, units);
    // The right edge is mapped from 7 + 112 = 119 units: 119 * 6 / 4 = 178.5, which gives 179. The
    // bottom is 92 * 13 / 8 = 149.5, which gives 150. The Browse button's left edge is 121 * 6 / 4
    // = 181.5, which gives 182.
    PixelRect browse = MapDialogRect(121, 80, 43, 12, units);
    EXPECT_EQ(edit.left, 11);
    EXPECT_EQ(edit.top, 130);
    EXPECT_EQ(edit.right, 179);
    EXPECT_EQ(edit.bottom, 150);
    EXPECT_EQ(browse.left, 182);
    // The gap stays because each edge is converted from its own dialog-unit position, rather than
    // by adding a rounded width to a rounded left edge.
    EXPECT_LT(edit.right, browse.left);
}

TEST(DialogUnits, CentreIn)
{
    // (1024 - 257) / 2 = 383.5 comes out as 383, so centring drops the half here rather than
    // rounding it up as dialog units do. (768 - 198) / 2 = 285.
    PixelPoint corner = CentreIn({0, 0, 1024, 768}, 257, 198);
    EXPECT_EQ(corner.x, 383);
    EXPECT_EQ(corner.y, 285);
    // The result is offset by the outer rectangle's corner: 100 + (200 - 100) / 2 = 150 and 50 +
    // (100 - 40) / 2 = 80.
    corner = CentreIn({100, 50, 300, 150}, 100, 40);
    EXPECT_EQ(corner.x, 150);
    EXPECT_EQ(corner.y, 80);
}

TEST(DialogUnits, CentreOnOwnerStaysWithinTheWorkArea)
{
    const PixelRect work{0, 0, 1024, 768};
    // Each case gives an owner rectangle, the box size and the corner expected after centring and
    // keeping the box inside the 1024 x 768 work area.
    struct Case {
        const char *name;
        PixelRect owner;
        int width, height;
        int x, y;
    } cases[] = {
        {"a box on a dialog", {362, 285, 661, 483}, 339, 84, 342, 342},
        {"larger than its owner", {362, 285, 661, 483}, 624, 412, 200, 178},
        {"owner near the left edge", {-50, 100, 150, 300}, 300, 100, 0, 150},
        {"owner near the bottom right", {900, 700, 1100, 800}, 300, 200, 724, 568},
        {"larger than the work area", {0, 0, 1024, 768}, 1200, 900, 0, 0},
    };
    for (const Case &c : cases) {
        // Traced through the cases: 362 + (299 - 339) / 2 = 342 horizontally. An owner at -50
        // would put the box at -100, which is pulled back to 0. A box 300 wide over an owner at
        // 900..1100 would end past 1024, so it moves to 1024 - 300 = 724, and likewise 768 - 200 =
        // 568 vertically. A box larger than the work area lands at 0, 0, so the left and top edges
        // win.
        PixelPoint corner = CentreOnOwner(c.owner, c.width, c.height, work);
        EXPECT_EQ(corner.x, c.x) << c.name;
        EXPECT_EQ(corner.y, c.y) << c.name;
    }
}

// ---- Message-box styles ----------------------------------------------------

TEST(MessageBoxStyle, StylesTheProgramUses)
{
    // 0x10 is MB_ICONERROR with MB_OK. The only button is also the answer to Escape.
    MessageBoxLayout error = LayoutForStyle(0x10);
    EXPECT_EQ(error.icon, MessageBoxIcon::Error);
    EXPECT_EQ(error.buttons, std::vector<int>({IDOK}));
    EXPECT_EQ(error.escapeAnswer, IDOK);

    // 0x24 is MB_ICONQUESTION | MB_YESNO. With no MB_DEFBUTTONn bits the first button is the
    // default, and Escape answers No.
    MessageBoxLayout question = LayoutForStyle(0x24);
    EXPECT_EQ(question.icon, MessageBoxIcon::Question);
    EXPECT_EQ(question.buttons, std::vector<int>({IDYES, IDNO}));
    EXPECT_EQ(question.defaultButton, IDYES);
    EXPECT_EQ(question.escapeAnswer, IDNO);

    // 0x34 is MB_ICONWARNING | MB_YESNO.
    MessageBoxLayout warning = LayoutForStyle(0x34);
    EXPECT_EQ(warning.icon, MessageBoxIcon::Warning);
    EXPECT_EQ(warning.buttons, std::vector<int>({IDYES, IDNO}));
    // A box that has an escape answer gives that answer when it is closed unanswered, here IDNO
    // rather than the default IDYES.
    EXPECT_EQ(UnansweredResult(warning), IDNO);
}

TEST(MessageBoxStyle, EveryTypeAndIcon)
{
    // An escape value of 0 marks a box with no escape answer, as for abort/retry/ignore.
    struct Case {
        unsigned style;
        std::vector<int> buttons;
        int escape;
        MessageBoxIcon icon;
    };
    // Buttons are listed in the order they appear, which is also the order MB_DEFBUTTONn indexes.
    // Unrecognised type and icon values fall back to a single OK button with no icon.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK, MessageBoxIcon::None},
        {MB_OKCANCEL | MB_ICONINFORMATION, {IDOK, IDCANCEL}, IDCANCEL, MessageBoxIcon::Information},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, 0, MessageBoxIcon::None},
        {MB_YESNOCANCEL | MB_ICONWARNING, {IDYES, IDNO, IDCANCEL}, IDCANCEL, MessageBoxIcon::Warning},
        {MB_RETRYCANCEL | MB_ICONSTOP, {IDRETRY, IDCANCEL}, IDCANCEL, MessageBoxIcon::Error},
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, IDCANCEL, MessageBoxIcon::None},
        {0x0F | 0x50, {IDOK}, IDOK, MessageBoxIcon::None}, // unknown type and icon
    };
    for (const Case &c : cases) {
        MessageBoxLayout layout = LayoutForStyle(c.style);
        EXPECT_EQ(layout.buttons, c.buttons) << std::hex << c.style;
        EXPECT_EQ(layout.escapeAnswer, c.escape) << std::hex << c.style;
        EXPECT_EQ(layout.icon, c.icon) << std::hex << c.style;
    }
    // A box that cannot be dismissed answers with its default when unanswered.
    EXPECT_EQ(UnansweredResult(LayoutForStyle(MB_ABORTRETRYIGNORE | MB_DEFBUTTON3)), IDIGNORE);
}

TEST(MessageBoxStyle, DefaultButton)
{
    // MB_DEFBUTTON2 picks the second button in the layout's list, and MB_DEFBUTTON3 the third.
    EXPECT_EQ(LayoutForStyle(MB_YESNOCANCEL | MB_DEFBUTTON2).defaultButton, IDNO);
    EXPECT_EQ(LayoutForStyle(MB_YESNOCANCEL | MB_DEFBUTTON3).defaultButton, IDCANCEL);
    // Beyond the last button: the first.
    EXPECT_EQ(LayoutForStyle(MB_YESNO | MB_DEFBUTTON3).defaultButton, IDYES);
}

// ---- GDI -------------------------------------------------------------------

TEST(GdiMapping, ColoursPensAndWeights)
{
    // RGB puts red in the low byte, so RgbOf unpacks the bytes in the order 0x00BBGGRR.
    EXPECT_EQ(RgbOf(RGB(1, 2, 3)), (Rgb{1, 2, 3}));
    EXPECT_EQ(RgbOf(0x00FF0000), (Rgb{0, 0, 255})); // 0x00BBGGRR: pure blue
    // Widths of zero or below are drawn one pixel wide.
    EXPECT_EQ(PenPixelWidth(0), 1);
    EXPECT_EQ(PenPixelWidth(-3), 1);
    EXPECT_EQ(PenPixelWidth(16), 16);
    // A one-pixel pen has flat ends, while a 16-pixel one gets round ends.
    EXPECT_FALSE(PenHasRoundEnds(1));
    EXPECT_TRUE(PenHasRoundEnds(16));
    // FW_DONTCARE becomes the normal weight 400, and weights above the scale are clamped to 1000.
    EXPECT_EQ(FontWeight(FW_DONTCARE), 400);
    EXPECT_EQ(FontWeight(FW_BOLD), 700);
    EXPECT_EQ(FontWeight(5000), 1000);
}

TEST(GdiMapping, FontDescriptions)
{
    // A variable pitch with no family bits is treated as sans-serif, and FF_ROMAN chooses serif.
    EXPECT_EQ(FontFamilyOf(VARIABLE_PITCH), FontFamily::SansSerif);
    EXPECT_EQ(FontFamilyOf(VARIABLE_PITCH | FF_ROMAN), FontFamily::Serif);
    EXPECT_EQ(FontFamilyOf(FIXED_PITCH | FF_MODERN), FontFamily::Monospace);
    EXPECT_TRUE(FontFixedPitch(FIXED_PITCH | FF_MODERN));
    EXPECT_FALSE(FontFixedPitch(VARIABLE_PITCH));
    // PROOF_QUALITY asks for antialiasing, NONANTIALIASED_QUALITY turns it off, and
    // DEFAULT_QUALITY leaves the choice to the toolkit.
    EXPECT_EQ(FontSmoothingOf(PROOF_QUALITY), FontSmoothing::Antialiased);
    EXPECT_EQ(FontSmoothingOf(NONANTIALIASED_QUALITY), FontSmoothing::Aliased);
    EXPECT_EQ(FontSmoothingOf(DEFAULT_QUALITY), FontSmoothing::Default);
    EXPECT_TRUE(FontWantsOutline(OUT_TT_ONLY_PRECIS));
    EXPECT_FALSE(FontWantsOutline(OUT_DEFAULT_PRECIS));
}

TEST(GdiMapping, FontPixelSize)
{
    // A face whose cell is 1.2 em: a 36-pixel cell is a 30-pixel face.
    EXPECT_EQ(FontPixelSize(36, 100, 120.0, 16), 30);
    // A negative height gives the character height directly, with no conversion from the cell.
    EXPECT_EQ(FontPixelSize(-36, 100, 120.0, 16), 36); // character height: the size itself
    // A height of zero takes the default given as the last argument, 16.
    EXPECT_EQ(FontPixelSize(0, 100, 120.0, 16), 16);
    // 1 * 100 / 120 is about 0.83, which comes out as 1 pixel.
    EXPECT_EQ(FontPixelSize(1, 100, 120.0, 16), 1);
    // The result here is the sum of the two arguments, 20 + 33.
    EXPECT_EQ(BaselineForTop(20, 33), 53);
}

TEST(GdiObjects, StockObjectsStayAndSelectionSwaps)
{
    // Stock objects are handed out by index from the table and survive deletion and Clear.
    GdiTable objects;
    HGDIOBJ white = objects.Stock(WHITE_BRUSH);
    ASSERT_NE(white, nullptr);
    EXPECT_TRUE(objects.IsStock(white));
    EXPECT_TRUE(objects.Delete(white)); // harmless
    EXPECT_NE(objects.Find(white), nullptr);
    EXPECT_FALSE(objects.Delete(nullptr));
    // 99 is not a stock index, so no object is returned.
    EXPECT_EQ(objects.Stock(99), nullptr);

    HGDIOBJ pen = objects.Add(PenObject{PS_SOLID, 16, RGB(0, 0, 255)});
    HGDIOBJ font = objects.Add(FontObject{});
    DeviceContextTable contexts;
    // A context opened without a window starts with stock selections: a black pen and the system
    // font, as the returned previous selections below show.
    HDC dc = contexts.Open(nullptr, objects);
    DeviceContextState *state = contexts.Find(dc);
    ASSERT_NE(state, nullptr);

    // SelectInto returns the object it replaces of the same kind, so the first pen selected gives
    // back the stock black pen.
    EXPECT_EQ(SelectInto(*state, objects, pen), objects.Stock(BLACK_PEN));
    EXPECT_EQ(SelectInto(*state, objects, font), objects.Stock(SYSTEM_FONT));
    EXPECT_EQ(SelectInto(*state, objects, objects.Stock(WHITE_PEN)), pen);
    EXPECT_EQ(state->font, font); // a pen does not touch the font
    // A handle that is not in the table selects nothing and returns null.
    EXPECT_EQ(SelectInto(*state, objects, reinterpret_cast<HGDIOBJ>(0x1234)), nullptr);

    EXPECT_TRUE(objects.Delete(pen));
    // The first delete removed the pen, so a second delete finds nothing.
    EXPECT_FALSE(objects.Delete(pen));
    // Clear drops the objects created with Add, but keeps the stock objects.
    objects.Clear();
    EXPECT_EQ(objects.Find(font), nullptr);
    EXPECT_NE(objects.Find(white), nullptr);

    EXPECT_TRUE(contexts.Close(dc));
    // A context can be closed only once, and the second close reports failure.
    EXPECT_FALSE(contexts.Close(dc));
}

// ---- Message queue ---------------------------------------------------------

MSG Message(HWND hwnd, UINT message, WPARAM wParam = 0)
{
    // Value-initialisation leaves lParam, time and pt zero, so only the fields under test differ.
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    return m;
}

TEST(MessageQueue, QuitComesAfterThePostedMessages)
{
    MessageQueue queue;
    HWND a = reinterpret_cast<HWND>(0x10);
    queue.Post(Message(a, WM_COMMAND, 1));
    // PostQuit does not take a place among the posted messages. The message posted after it still
    // comes first.
    queue.PostQuit(3);
    queue.Post(Message(a, WM_COMMAND, 2));

    auto first = queue.Take(nullptr, 0, 0, {});
    auto second = queue.Take(nullptr, 0, 0, {});
    auto quit = queue.Take(nullptr, 0, 0, {});
    ASSERT_TRUE(first && second && quit);
    EXPECT_EQ(first->wParam, 1u);
    EXPECT_EQ(second->wParam, 2u);
    EXPECT_EQ(quit->message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(quit->wParam, 3u);
    EXPECT_FALSE(queue.Take(nullptr, 0, 0, {})); // the quit message is taken once
}

TEST(MessageQueue, FiltersByWindowAndRange)
{
    MessageQueue queue;
    HWND parent = reinterpret_cast<HWND>(0x10);
    HWND child = reinterpret_cast<HWND>(0x14);
    HWND other = reinterpret_cast<HWND>(0x18);
    // The callback tells the queue whether a message's window counts as belonging to the filter
    // window. Here only the child belongs to the parent.
    auto belongs = [&](HWND target, HWND filter) { return target == child && filter == parent; };
    queue.Post(Message(other, WM_CLOSE));
    queue.Post(Message(child, WM_COMMAND));
    queue.Post(Message(parent, WM_USER));

    // A window filter of parent skips other's WM_CLOSE and takes the child's WM_COMMAND through
    // the belongs callback. A range of 0, 0 accepts any message.
    auto fromParent = queue.Take(parent, 0, 0, belongs);
    ASSERT_TRUE(fromParent);
    EXPECT_EQ(fromParent->hwnd, child);
    // With no window filter, only the range decides, and it picks the parent's WM_USER out of the
    // two messages left.
    auto ranged = queue.Take(nullptr, WM_USER, WM_USER + 10, belongs);
    ASSERT_TRUE(ranged);
    EXPECT_EQ(ranged->message, static_cast<UINT>(WM_USER));
    // Only the WM_CLOSE for other is still queued.
    EXPECT_EQ(queue.PostedCount(), 1u);

    // Peeking leaves the message; a destroyed window's messages go.
    EXPECT_TRUE(queue.Peek(nullptr, 0, 0, belongs));
    // Dropping the messages for a window empties the queue here, because the peeked message
    // belonged to other.
    queue.DropMessagesFor(other);
    EXPECT_EQ(queue.PostedCount(), 0u);
}

TEST(MessageQueue, FilteredLoopStillSeesQuit)
{
    MessageQueue queue;
    HWND a = reinterpret_cast<HWND>(0x10);
    HWND b = reinterpret_cast<HWND>(0x14);
    queue.Post(Message(b, WM_COMMAND));
    queue.PostQuit(0);
    // The only posted message is for b, so it fails the window filter for a. The quit message is
    // delivered in spite of the filter.
    auto taken = queue.Take(a, 0, 0, {});
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->message, static_cast<UINT>(WM_QUIT));
    // b's WM_COMMAND stays queued for a later, unfiltered take.
    EXPECT_EQ(queue.PostedCount(), 1u);
}

// ---- Window classes --------------------------------------------------------

LRESULT CALLBACK NoProc(HWND, UINT, WPARAM, LPARAM)
{
    // A window procedure that does nothing, to give the class record the required procedure.
    return 0;
}

TEST(WindowClasses, RegisterFindUnregister)
{
    ClassRegistry classes;
    WNDCLASSEXA record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = NoProc;
    record.lpszClassName = "ZOR Setup";
    record.style = CS_HREDRAW | CS_VREDRAW;
    // A successful registration returns a nonzero atom, and registering the same name again
    // returns 0.
    ATOM atom = classes.Register(record);
    ASSERT_NE(atom, 0);
    EXPECT_EQ(classes.Register(record), 0); // already there

    // Class names are looked up without regard to case.
    const WindowClass *byName = classes.Find("zor setup");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    // An atom wrapped by MAKEINTRESOURCEA finds the same class as its name.
    EXPECT_EQ(classes.Find(MAKEINTRESOURCEA(atom)), byName);
    // Names must match whole, so a prefix finds nothing.
    EXPECT_EQ(classes.Find("ZOR"), nullptr);

    // When the callback given to Unregister returns true, unregistering fails and the class stays.
    // When it returns false, the class is removed.
    EXPECT_FALSE(classes.Unregister("ZOR Setup", [](const WindowClass &) { return true; }));
    EXPECT_TRUE(classes.Unregister("ZOR SETUP", [](const WindowClass &) { return false; }));
    EXPECT_EQ(classes.Find("ZOR Setup"), nullptr);
    // An empty callback on a name that is no longer registered reports failure.
    EXPECT_FALSE(classes.Unregister("ZOR Setup", {}));
}

TEST(WindowClasses, IncompleteRecordsAreRefused)
{
    ClassRegistry classes;
    WNDCLASSEXA record{};
    record.cbSize = sizeof record;
    record.lpfnWndProc = NoProc;
    record.lpszClassName = "A";

    // Each copy breaks exactly one field of an otherwise valid record. 40 is not
    // sizeof(WNDCLASSEXA).
    WNDCLASSEXA wrongSize = record;
    wrongSize.cbSize = 40;
    WNDCLASSEXA noProc = record;
    noProc.lpfnWndProc = nullptr;
    WNDCLASSEXA noName = record;
    noName.lpszClassName = nullptr;
    WNDCLASSEXA emptyName = record;
    emptyName.lpszClassName = "";
    // A missing procedure, a null name, an empty name and a wrong size are each refused with atom
    // 0.
    for (const WNDCLASSEXA &bad : {wrongSize, noProc, noName, emptyName})
        EXPECT_EQ(classes.Register(bad), 0);
}

// ---- Window styles ---------------------------------------------------------

TEST(WindowStyle, FrameHints)
{
    // WS_OVERLAPPEDWINDOW carries the caption, system menu, sizing frame and both boxes, so every
    // hint is set.
    FrameHints overlapped = FrameHintsForStyle(WS_OVERLAPPEDWINDOW);
    EXPECT_TRUE(overlapped.title && overlapped.systemMenu && overlapped.minimizeButton && overlapped.maximizeButton &&
                overlapped.resizable);

    // The setup dialog: a caption and nothing else, so no close button.
    FrameHints dialog = FrameHintsForStyle(0x90C00AC0);
    EXPECT_TRUE(dialog.title);
    EXPECT_FALSE(dialog.systemMenu || dialog.minimizeButton || dialog.maximizeButton || dialog.resizable);

    // Minimize and maximize boxes show only with the system menu.
    FrameHints noMenu = FrameHintsForStyle(WS_CAPTION | WS_MINIMIZEBOX);
    // WS_MINIMIZEBOX is set here, but without WS_SYSMENU it yields no button.
    EXPECT_FALSE(noMenu.minimizeButton);

    // A border without the dialog frame is no caption.
    EXPECT_TRUE(FrameHintsForStyle(WS_POPUP | WS_BORDER).frameless);
}

TEST(WindowStyle, OnWaylandACaptionWithoutMinimiseAndMaximiseIsDrawnByTheWindow)
{
    // Each case pairs a style and a platform name with whether the window draws its own caption.
    struct Case {
        std::uint32_t style;
        const char *platform;
        bool drawn;
    } cases[] = {
        {0x90C00AC0, "wayland", true}, // the setup dialog
        {0x90C00AC0, "wayland-egl", true},
        {0x90C00AC0, "xcb", false},
        {0x90C00AC0, "offscreen", false},
        {WS_OVERLAPPEDWINDOW, "wayland", false},
        {WS_OVERLAPPEDWINDOW, "xcb", false},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, "wayland", true}, // a message box, the folder picker
        {WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, "xcb", false},
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, "wayland", true}, // no maximise button
        {WS_POPUP | WS_BORDER, "wayland", false},                    // no caption at all
    };
    // Only platform names starting with wayland, including wayland-egl, lead to a self-drawn
    // caption. That happens for a caption with no maximise button. The overlapped window, which
    // has one, is left to the platform, and a window without a caption draws none.
    for (const Case &c : cases) {
        EXPECT_EQ(DrawsOwnCaption(FrameHintsForStyle(c.style), c.platform), c.drawn)
            << std::hex << c.style << " on " << c.platform;
    }
}

TEST(WindowStyle, CreateGeometry)
{
    PixelRect work{0, 0, 1024, 768};
    // With every value left to default, the window is not placed, and it takes three quarters of
    // the work area: 1024 * 3 / 4 = 768 and 768 * 3 / 4 = 576.
    CreateGeometry defaults = ResolveCreateGeometry(CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, work);
    EXPECT_FALSE(defaults.placed);
    EXPECT_EQ(defaults.width, 768);
    EXPECT_EQ(defaults.height, 576);

    CreateGeometry given = ResolveCreateGeometry(10, 20, 300, 200, work);
    EXPECT_TRUE(given.placed);
    EXPECT_EQ(given.x, 10);
    EXPECT_EQ(given.y, 20);
    EXPECT_EQ(given.width, 300);
    EXPECT_EQ(given.height, 200);

    // A default width makes the height default too, whatever was given.
    CreateGeometry half = ResolveCreateGeometry(5, 5, CW_USEDEFAULT, 100, work);
    EXPECT_EQ(half.height, 576);
    // A width of zero is raised to 1.
    EXPECT_EQ(ResolveCreateGeometry(0, 0, 0, 0, work).width, 1);
}

TEST(WindowStyle, StaticTextMnemonics)
{
    // A single & is removed, a doubled && shows as one &, and a trailing & is dropped.
    EXPECT_EQ(StaticDisplayText("&Folder", false), "Folder");
    EXPECT_EQ(StaticDisplayText("Fish && Chips", false), "Fish & Chips");
    EXPECT_EQ(StaticDisplayText("end&", false), "end");
    // The first two ampersands pair up into a literal &, and the third marks x, so "&x" remains.
    EXPECT_EQ(StaticDisplayText("&&&x", false), "&x");
    // Passing true leaves the text exactly as given.
    EXPECT_EQ(StaticDisplayText("Fish && Chips", true), "Fish && Chips");
}

// ---- Accessible names of dialog controls ------------------------------------

NamedControl Static(const char *text, std::uint32_t style = WS_CHILD | WS_VISIBLE | WS_GROUP)
{
    // The default static style includes WS_GROUP, so a static begins a group unless a case gives
    // another style.
    return {NamedControlKind::Static, text, style, false};
}

NamedControl Edit(const char *text = "", std::uint32_t style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP)
{
    return {NamedControlKind::Edit, text, style, false};
}

NamedControl Button(const char *text, std::uint32_t style = WS_CHILD | WS_VISIBLE | WS_TABSTOP)
{
    return {NamedControlKind::Button, text, style, false};
}

// Returns a copy with the hidden flag set, leaving the rest of the control's description as it
// was.
NamedControl Hidden(NamedControl control)
{
    control.hidden = true;
    return control;
}

TEST(AccessibleNames, EachControlOfATemplate)
{
    struct Case {
        const char *what;
        std::vector<NamedControl> controls;
        std::vector<std::string> names;
    };
    const char *welcome = "Welcome to ZOR! This program will copy the ZOR executable files into a directory of "
                          "your choice. It will then start ZOR itself, which will complete setup.";
    const char *prompt = "Enter the directory to which you would like to install.";
    // An edit is named by the nearest earlier static that is visible. The search stops at a
    // visible tab stop, a visible group start or another edit. Statics and buttons are named by
    // their own text after mnemonic processing. A hidden static is skipped, and an empty static
    // still wins as the nearest.
    const Case cases[] = {
        {"the setup dialog: the edit comes after the welcome text in the template, before the prompt",
         {Static(welcome, 0x50020000), Edit("", 0x50810080), Static(prompt, 0x50020000), Button("Continue", 0x50010001),
          Button("Cancel", 0x50010000), Button("Browse...", 0x50010000)},
         {welcome, welcome, prompt, "Continue", "Cancel", "Browse..."}},
        {"an edit after a static", {Static("Folder:"), Edit()}, {"Folder:", "Folder:"}},
        {"an edit first in the template", {Edit(), Static("Folder:")}, {"", "Folder:"}},
        {"a tab stop between the static and the edit is a field of its own",
         {Static("Folder:"), Button("Pick"), Edit()},
         {"Folder:", "Pick", ""}},
        {"so is an edit: the second edit has no label",
         {Static("Folder:"), Edit(), Edit()},
         {"Folder:", "Folder:", ""}},
        {"a group start ends the search",
         {Static("Folder:"), Button("Pick", WS_CHILD | WS_GROUP), Edit()},
         {"Folder:", "Pick", ""}},
        {"a control that is neither does not",
         {Static("Folder:"), Button("Pick", WS_CHILD | WS_VISIBLE), Edit()},
         {"Folder:", "Pick", "Folder:"}},
        {"each edit after its own static",
         {Static("Name:"), Edit(), Static("Age:"), Edit()},
         {"Name:", "Name:", "Age:", "Age:"}},
        {"the mnemonic mark is not read, a doubled one is a literal &",
         {Static("&Folder && path:"), Edit(), Button("&Yes"), Button("Fish && &Chips")},
         {"Folder & path:", "Folder & path:", "Yes", "Fish & Chips"}},
        {"a static without prefixes shows its ampersands",
         {Static("R&D folder:", WS_CHILD | WS_VISIBLE | SS_NOPREFIX), Edit()},
         {"R&D folder:", "R&D folder:"}},
        {"an edit's own text is its value, not its name",
         {Static("Folder:"), Edit("C:\\Apps")},
         {"Folder:", "Folder:"}},
        {"an edit with text and no label has no name", {Edit("C:\\Apps")}, {""}},
        {"a hidden static labels nothing: the visible one before it does",
         {Static("Shown:"), Hidden(Static("Hidden:")), Edit()},
         {"Shown:", "Hidden:", "Shown:"}},
        {"a hidden tab stop does not end the search",
         {Static("Folder:"), Hidden(Button("Pick")), Edit()},
         {"Folder:", "Pick", "Folder:"}},
        {"an empty static names the edit with nothing", {Static("Folder:"), Static(""), Edit()}, {"Folder:", "", ""}},
    };
    for (const Case &c : cases) {
        // One name is expected per control, in template order.
        EXPECT_EQ(AccessibleNames(c.controls), c.names) << c.what;
    }
}

// ---- Platform choice -------------------------------------------------------

struct World {
    // These fields give a simulated environment: whether an X server or a Wayland compositor
    // answers, and which platform plugins are installed.
    bool xServer = false;
    bool wayland = false;
    std::map<std::string, bool> plugins = {{"xcb", true}, {"offscreen", true}, {"minimal", true}};

    // Each probe returns an empty string on success and the failure reason otherwise. The lambdas
    // capture this, so the World must outlive the returned probes.
    PlatformProbes Probes() const
    {
        return PlatformProbes{[this] { return xServer ? std::string() : std::string("no X server"); },
                              [this] { return wayland ? std::string() : std::string("no compositor"); },
                              [this](const std::string &name) {
                                  // A plugin that is absent from the map or marked false is
                                  // reported as not installed.
                                  auto found = plugins.find(name);
                                  return found != plugins.end() && found->second ? std::string()
                                                                                 : std::string("not installed");
                              }};
    }
};

TEST(PlatformChoice, Candidates)
{
    PlatformEnvironment environment;
    // With nothing set, xcb is the only candidate.
    EXPECT_EQ(CandidatePlatforms(environment), std::vector<std::string>({"xcb"}));
    // Setting waylandDisplaySet adds wayland, but after xcb.
    environment.waylandDisplaySet = true;
    EXPECT_EQ(CandidatePlatforms(environment), std::vector<std::string>({"xcb", "wayland"}));
    // A Wayland session type puts wayland first.
    environment.sessionType = "wayland";
    EXPECT_EQ(CandidatePlatforms(environment), std::vector<std::string>({"wayland", "xcb"}));
    // A current desktop naming GNOME puts xcb back in front of wayland.
    environment.currentDesktop = "ubuntu:GNOME";
    EXPECT_EQ(CandidatePlatforms(environment), std::vector<std::string>({"xcb", "wayland"}));
    // An explicit platform list replaces all the other rules. It is split on ';', empty entries
    // are dropped and ":arguments" are kept on each name.
    environment.qpaPlatform = "wayland;xcb:foo=1;;offscreen";
    EXPECT_EQ(CandidatePlatforms(environment), std::vector<std::string>({"wayland", "xcb:foo=1", "offscreen"}));
}

TEST(PlatformChoice, FirstReachablePlatformWins)
{
    struct Case {
        const char *name;
        std::string qpa;
        bool xServer;
        bool wayland;
        bool waylandPlugin;
        bool usable;
        std::string platform;
    };
    const Case cases[] = {
        {"offscreen needs no display", "offscreen", false, false, false, true, "offscreen"},
        {"arguments are kept", "offscreen:fontengine=freetype", false, false, false, true,
         "offscreen:fontengine=freetype"},
        {"xcb with a server", "xcb", true, false, false, true, "xcb"},
        {"xcb without a server", "xcb", false, false, false, false, ""},
        {"upper case names", "XCB", true, false, false, true, "XCB"},
        {"wayland without its plugin", "wayland", false, true, false, false, ""},
        {"wayland with plugin and compositor", "wayland", false, true, true, true, "wayland"},
        {"fallback list", "wayland;xcb;minimal", false, false, true, true, "minimal"},
        {"unknown plugin", "nosuchplatform", true, true, true, false, ""},
        {"unset: the X server", "", true, false, false, true, "xcb"},
        {"unset: nothing", "", false, false, false, false, ""},
    };
    // Each case gets a fresh World, with xcb, offscreen and minimal installed and the wayland
    // plugin set by the case. In the fallback list, wayland lacks a compositor and xcb lacks a
    // server, so minimal is chosen. An uninstalled name such as nosuchplatform fails even with
    // both displays up.
    for (const Case &c : cases) {
        World world;
        world.xServer = c.xServer;
        world.wayland = c.wayland;
        world.plugins["wayland"] = c.waylandPlugin;
        PlatformEnvironment environment;
        environment.qpaPlatform = c.qpa;
        PlatformChoice choice = ChoosePlatform(environment, world.Probes());
        EXPECT_EQ(choice.usable, c.usable) << c.name;
        EXPECT_EQ(choice.platform, c.platform) << c.name;
        // The reason is empty exactly when a platform was found.
        EXPECT_EQ(choice.reason.empty(), c.usable) << c.name;
    }
}

TEST(PlatformChoice, TheReasonNamesEachPlatformTried)
{
    // Both displays are down and the wayland plugin is missing, with candidates xcb then wayland.
    World world;
    world.plugins["wayland"] = false;
    PlatformEnvironment environment;
    environment.waylandDisplaySet = true;
    PlatformChoice choice = ChoosePlatform(environment, world.Probes());
    ASSERT_FALSE(choice.usable);
    // Failures are joined as "name: reason" with "; " in candidate order. Wayland reports the
    // missing plugin, not the missing compositor, so the plugin check comes first.
    EXPECT_EQ(choice.reason, "xcb: no X server; wayland: not installed");
    EXPECT_EQ(choice.reason.find('\n'), std::string::npos);
}


// ---- Message languages -----------------------------------------------------

TEST(MessageLanguages, TheLocaleVariablesInTheirOrder)
{
    using List = std::vector<std::string>;
    struct Case {
        const char *name;
        LocaleVariables variables; // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
        List languages;
    };
    // The locale is taken from the first non-empty of LC_ALL, LC_MESSAGES and LANG. C, POSIX and
    // C.* give an empty list and make LANGUAGE ignored. Otherwise LANGUAGE's ':' entries replace
    // the locale's language. Each territory entry is followed once by its bare language, English
    // or C ends the list, codeset and modifier are dropped, case is normalised, and entries that
    // are not locale names, such as a path or "d", are skipped.
    const Case cases[] = {
        {"nothing set: C", {"", "", "", ""}, {}},
        {"LANG alone", {"", "", "", "de_DE.UTF-8"}, {"de_DE", "de"}},
        {"a language without territory", {"", "", "", "fr"}, {"fr"}},
        {"LC_MESSAGES before LANG", {"", "", "fr_FR.UTF-8", "de_DE.UTF-8"}, {"fr_FR", "fr"}},
        {"LC_ALL before both", {"", "es_ES.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"}, {"es_ES", "es"}},
        {"LANG=C", {"", "", "", "C"}, {}},
        {"LANG=POSIX", {"", "", "", "POSIX"}, {}},
        {"C.UTF-8 is the C locale", {"", "", "", "C.UTF-8"}, {}},
        {"LC_ALL=C over a German LANG", {"", "C", "", "de_DE.UTF-8"}, {}},
        {"LANGUAGE is not read in the C locale", {"de:fr", "", "", "C.UTF-8"}, {}},
        {"LANGUAGE is not read with no locale at all", {"de", "", "", ""}, {}},
        {"LANGUAGE before the locale", {"fr:de", "", "", "es_ES.UTF-8"}, {"fr", "de"}},
        {"LANGUAGE replaces the locale's language", {"fr_CA", "", "", "de_DE.UTF-8"}, {"fr_CA", "fr"}},
        {"empty entries of LANGUAGE", {":de::fr:", "", "", "es_ES"}, {"de", "fr"}},
        {"English ends the list", {"de:en:fr", "", "", "es_ES"}, {"de"}},
        {"English first: nothing", {"en_GB:de", "", "", "de_DE"}, {}},
        {"an English locale", {"", "", "", "en_US.UTF-8"}, {}},
        {"C in LANGUAGE ends the list", {"de:C:fr", "", "", "es_ES"}, {"de"}},
        {"a territory's language follows it once", {"de_AT:de_CH:de", "", "", "fr_FR"}, {"de_AT", "de", "de_CH"}},
        {"codeset and modifier dropped", {"", "", "", "ca_ES.ISO-8859-15@valencia"}, {"ca_ES", "ca"}},
        {"a modifier without codeset", {"", "", "", "sr_RS@latin"}, {"sr_RS", "sr"}},
        {"case as locale names have it", {"", "", "", "PT_br.utf8"}, {"pt_BR", "pt"}},
        {"a numeric region", {"", "", "", "es_419.UTF-8"}, {"es_419", "es"}},
        {"an unknown language is still looked for", {"", "", "", "xx_YY.UTF-8"}, {"xx_YY", "xx"}},
        {"no locale name: skipped", {"../../etc/x:de_DE-x:d:de", "", "", "fr_FR"}, {"de"}},
        {"a locale that is no name: nothing", {"", "", "", "/tmp/qtbase"}, {}},
    };
    // For example, "de_AT:de_CH:de" gives de_AT, then de, then de_CH; the final de is already
    // present and is not repeated.
    for (const Case &c : cases)
        EXPECT_EQ(MessageLanguages(c.variables), c.languages) << c.name;
}

} // namespace
} // namespace zor::host
