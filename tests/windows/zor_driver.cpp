// Drives the running setup program from outside, as a user would, for the
// end-to-end test under Wine (or on Windows).
//
// The command line is a small script: commands separated by ';', words
// separated by blanks, and "double quotes" around a word that holds blanks or
// ';'. Inside quotes every character is taken as it is (a backslash is just a
// backslash), so Windows paths need no escaping. The script is read as
// Unicode, and texts are set and compared as Unicode: a folder name outside
// the code page reaches the dialog as a user types it. Commands:
//
//   wait-dialog [ms]                   wait for the setup dialog to show
//   set-folder TEXT                    set the install folder text (as Unicode)
//   expect-folder TEXT                 the install folder text is TEXT
//   click ID                           press the dialog's button ID
//   expect-box CAPTION TEXT ANSWER [ms]
//                                      wait for a message box, check its caption
//                                      and text, answer it (yes, no or ok) and
//                                      wait until it has gone
//   expect-no-box ms                   no message box shows up for ms
//   cancel-picker [ms]                 wait for the folder picker (a dialog with a
//                                      folder tree), press its Cancel and wait
//                                      until it has gone
//   wait-closed [ms]                   wait until the setup dialog has gone
//   sleep ms
//   hold-desktop ms                    make sure the desktop is up, say so, and
//                                      keep it in use for ms
//   check-dialog-layout                the setup dialog is laid out from its
//                                      template with nothing clipped (prints
//                                      its size, font and resolution)
//   check-box-layout CAPTION TEXT [ms] wait for that message box and check it
//                                      the same way, leaving it open
//   check-backdrop                     the backdrop covers the screen, painted
//                                      blue at the top, darker at the bottom
//   raise-dialog                       put the setup dialog on top of the other
//                                      windows (see RaiseDialog)
//   pause FILE                         make FILE, then wait until something
//                                      outside (a screenshot) has removed it
//   wait-box CAPTION TEXT [ms]         wait for that message box, leaving it open
//   try-write FILE refused|allowed     open the existing FILE for writing, as
//                                      another program overwriting it would
//                                      (nothing is written), and expect that
//   try-rename FILE NEW refused|allowed
//                                      rename FILE to NEW and expect that; a
//                                      rename that was allowed is undone
//
// Every wait has a deadline (20 seconds unless given). Each step is echoed;
// the first failure prints one line starting with "FAIL" and ends the driver
// with exit code 1 (2 for a script that cannot be read).

#include "gdi_handles.h"
#include "layout_check.h"
#include "window_text.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr char kDialogClass[] = "#32770";
constexpr char kSetupCaption[] = "ZOR Setup";
constexpr char kBackdropClass[] = "ZOR Setup";
// The setup dialog's template: its size in dialog units and its font.
constexpr SIZE kTemplateUnits = {171, 122};
constexpr int kTemplatePoints = 8;
constexpr char kTemplateFace[] = "MS Sans Serif";
constexpr int kFolderId = 1001;
constexpr int kMessageTextId = 0xFFFF;
constexpr DWORD kDefaultWaitMs = 20000;
constexpr DWORD kPollMs = 50;
// A box whose caption or text does not match yet is given this long to settle
// before the mismatch counts.
constexpr DWORD kSettleMs = 1000;

struct Failure {
    std::string message;
};

[[noreturn]] void Fail(const std::string &message)
{
    throw Failure{message};
}

using Command = std::vector<std::string>;

// Splits the script into commands and words.
std::vector<Command> ParseScript(const std::string &script)
{
    std::vector<Command> commands(1);
    std::string word;
    bool inWord = false;
    bool quoted = false;
    auto endWord = [&] {
        if (inWord)
            commands.back().push_back(word);
        word.clear();
        inWord = false;
    };
    for (char c : script) {
        if (quoted) {
            if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == '"') {
            quoted = true;
            inWord = true;
        } else if (c == ';') {
            endWord();
            commands.emplace_back();
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            endWord();
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted)
        Fail("unterminated quote in the script");
    endWord();
    std::vector<Command> result;
    for (auto &command : commands) {
        if (!command.empty())
            result.push_back(std::move(command));
    }
    return result;
}

unsigned long ParseNumber(const std::string &text, const char *what)
{
    char *end = nullptr;
    unsigned long value = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0')
        Fail(std::string("not a number for ") + what + ": \"" + text + "\"");
    return value;
}

// Text of a dialog's control, read through the dialog manager.
std::optional<std::string> ItemTextOf(HWND dlg, int id)
{
    if (GetDlgItem(dlg, id) == nullptr)
        return std::nullopt;
    // Through WM_GETTEXT: an edit of another process keeps its text to itself.
    wchar_t text[1024] = L"";
    GetDlgItemTextW(dlg, id, text, 1024);
    return Utf8(text);
}

bool IsSetupDialog(HWND hwnd)
{
    return ClassOf(hwnd) == kDialogClass && TextOf(hwnd) == kSetupCaption && GetDlgItem(hwnd, kFolderId) != nullptr;
}

// Enumeration callbacks are named functions: on 32-bit x86 they must be
// stdcall (CALLBACK), which a lambda cannot be declared as.
BOOL CALLBACK CollectVisibleDialog(HWND hwnd, LPARAM list)
{
    if (IsWindowVisible(hwnd) && ClassOf(hwnd) == kDialogClass)
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(hwnd);
    return TRUE;
}

std::vector<HWND> VisibleDialogs()
{
    std::vector<HWND> found;
    EnumWindows(CollectVisibleDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CALLBACK FindTreeView(HWND child, LPARAM found)
{
    if (ClassOf(child) == "SysTreeView32") {
        *reinterpret_cast<bool *>(found) = true;
        return FALSE;
    }
    return TRUE;
}

bool HasFolderTree(HWND dialog)
{
    bool found = false;
    EnumChildWindows(dialog, FindTreeView, reinterpret_cast<LPARAM>(&found));
    return found;
}

// A message box: a visible top-level dialog that is not the setup dialog.
HWND FindMessageBox()
{
    for (HWND hwnd : VisibleDialogs()) {
        if (!IsSetupDialog(hwnd))
            return hwnd;
    }
    return nullptr;
}

// The message text of a box: its text control, or else the longest text of
// its static controls.
BOOL CALLBACK KeepLongestStaticText(HWND child, LPARAM result)
{
    auto &best = *reinterpret_cast<std::string *>(result);
    std::string text = TextOf(child);
    if (ClassOf(child) == "Static" && text.size() > best.size())
        best = text;
    return TRUE;
}

std::string MessageTextOf(HWND box)
{
    if (auto text = ItemTextOf(box, kMessageTextId))
        return *text;
    std::string longest;
    EnumChildWindows(box, KeepLongestStaticText, reinterpret_cast<LPARAM>(&longest));
    return longest;
}

class Driver {
  public:
    void Run(const Command &command);

  private:
    HWND Dialog() const
    {
        if (dialog_ == nullptr)
            Fail("no setup dialog yet (wait-dialog first)");
        if (!IsWindow(dialog_) || !IsWindowVisible(dialog_))
            Fail("the setup dialog has gone");
        return dialog_;
    }

    void WaitDialog(DWORD ms);
    HWND WaitBox(const std::string &caption, const std::string &text, DWORD ms);
    void ExpectBox(const std::string &caption, const std::string &text, const std::string &answer, DWORD ms);
    void CheckBackdrop();
    void RaiseDialog();
    void ExpectNoBox(DWORD ms);
    void CancelPicker(DWORD ms);
    void WaitClosed(DWORD ms);

    HWND dialog_ = nullptr;
};

void Driver::WaitDialog(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        for (HWND hwnd : VisibleDialogs()) {
            if (IsSetupDialog(hwnd)) {
                dialog_ = hwnd;
                return;
            }
        }
        Sleep(kPollMs);
    } while (GetTickCount() - start < ms);
    Fail("the setup dialog did not show within " + std::to_string(ms) + " ms");
}

// Waits for a message box with that caption and text.
HWND Driver::WaitBox(const std::string &caption, const std::string &text, DWORD ms)
{
    DWORD start = GetTickCount();
    DWORD firstSeen = 0;
    HWND box = nullptr;
    std::string seenCaption;
    std::string seenText;
    for (;;) {
        box = FindMessageBox();
        if (box != nullptr) {
            seenCaption = TextOf(box);
            seenText = MessageTextOf(box);
            if (seenCaption == caption && seenText == text)
                break;
            if (firstSeen == 0)
                firstSeen = GetTickCount();
            if (GetTickCount() - firstSeen >= kSettleMs)
                Fail("expected box \"" + caption + "\": \"" + text + "\", saw box \"" + seenCaption + "\": \"" +
                     seenText + "\"");
        }
        if (GetTickCount() - start >= ms)
            Fail("no box \"" + caption + "\": \"" + text + "\" within " + std::to_string(ms) + " ms");
        Sleep(kPollMs);
    }
    return box;
}

void Driver::ExpectBox(const std::string &caption, const std::string &text, const std::string &answer, DWORD ms)
{
    int button;
    if (answer == "yes")
        button = IDYES;
    else if (answer == "no")
        button = IDNO;
    else if (answer == "ok")
        button = IDOK;
    else
        Fail("unknown answer \"" + answer + "\" (yes, no or ok)");

    HWND box = WaitBox(caption, text, ms);
    HWND buttonWindow = GetDlgItem(box, button);
    if (buttonWindow == nullptr)
        Fail("box \"" + caption + "\" has no " + answer + " button");
    // Posted, not sent: the box runs its own modal loop, and the button's
    // click ends it.
    PostMessageA(buttonWindow, BM_CLICK, 0, 0);

    DWORD start = GetTickCount();
    while (IsWindow(box) && IsWindowVisible(box)) {
        if (GetTickCount() - start >= kDefaultWaitMs)
            Fail("box \"" + caption + "\" did not close after " + answer);
        Sleep(kPollMs);
    }
}

void Driver::ExpectNoBox(DWORD ms)
{
    DWORD start = GetTickCount();
    do {
        if (HWND box = FindMessageBox())
            Fail("unexpected box \"" + TextOf(box) + "\": \"" + MessageTextOf(box) + "\"");
        Sleep(kPollMs);
    } while (GetTickCount() - start < ms);
}

void Driver::CancelPicker(DWORD ms)
{
    HWND picker = nullptr;
    DWORD start = GetTickCount();
    while (picker == nullptr) {
        for (HWND hwnd : VisibleDialogs()) {
            if (!IsSetupDialog(hwnd) && HasFolderTree(hwnd))
                picker = hwnd;
        }
        if (picker != nullptr)
            break;
        if (GetTickCount() - start >= ms)
            Fail("no folder picker within " + std::to_string(ms) + " ms");
        Sleep(kPollMs);
    }
    std::printf("driver: folder picker \"%s\"\n", TextOf(picker).c_str());
    HWND cancel = GetDlgItem(picker, IDCANCEL);
    if (cancel == nullptr)
        Fail("the folder picker has no Cancel button");
    PostMessageA(cancel, BM_CLICK, 0, 0);
    start = GetTickCount();
    while (IsWindow(picker) && IsWindowVisible(picker)) {
        if (GetTickCount() - start >= kDefaultWaitMs)
            Fail("the folder picker did not close after Cancel");
        Sleep(kPollMs);
    }
}

void Driver::WaitClosed(DWORD ms)
{
    if (dialog_ == nullptr)
        Fail("no setup dialog yet (wait-dialog first)");
    DWORD start = GetTickCount();
    while (IsWindow(dialog_) && IsWindowVisible(dialog_)) {
        if (GetTickCount() - start >= ms)
            Fail("the setup dialog is still open after " + std::to_string(ms) + " ms");
        Sleep(kPollMs);
    }
}

// The credit line's white text and black shadow in the backdrop's top-left
// corner, as boxes around their pixels, read back from the window.
struct CreditLine {
    RECT white{};
    RECT black{};
    bool found = false;
};

void Include(RECT &box, bool &any, int x, int y)
{
    if (!any) {
        box = RECT{x, y, x + 1, y + 1};
        any = true;
        return;
    }
    box.left = std::min<LONG>(box.left, x);
    box.top = std::min<LONG>(box.top, y);
    box.right = std::max<LONG>(box.right, x + 1);
    box.bottom = std::max<LONG>(box.bottom, y + 1);
}

// The text is one line from the top-left corner: the rows from the first
// with white in it down to the first gap of blank rows as high as an eighth
// of the text so far (between the lines of a paragraph, were there one).
CreditLine MeasureCreditLine(HWND backdrop, const RECT &client)
{
    CreditLine line;
    const int width = client.right;
    const int height = client.bottom / 2;
    if (width <= 0 || height <= 0)
        return line;
    WindowDc windowDc(backdrop);
    MemoryDc memory(windowDc.get());
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    GdiObject<HBITMAP> bitmap(CreateDIBSection(windowDc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (bitmap.get() == nullptr || bits == nullptr)
        return line;
    {
        Selection selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width, height, windowDc.get(), 0, 0, SRCCOPY);
    }
    GdiFlush();
    const auto *pixels = static_cast<const std::uint32_t *>(bits);
    bool anyWhite = false;
    bool anyBlack = false;
    int blankRows = 0;
    for (int y = 0; y < height; y++) {
        bool whiteRow = false;
        for (int x = 0; x < width; x++) {
            const std::uint32_t pixel = pixels[static_cast<std::size_t>(y) * width + x] & 0xFFFFFF;
            const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            if (r >= 250 && g >= 250 && b >= 250) {
                Include(line.white, anyWhite, x, y);
                whiteRow = true;
            } else if (r <= 5 && g <= 5 && b <= 5) {
                Include(line.black, anyBlack, x, y);
            }
        }
        if (whiteRow) {
            blankRows = 0;
        } else if (anyWhite && ++blankRows * 8 > line.white.bottom - line.white.top) {
            break;
        }
    }
    line.found = anyWhite && anyBlack;
    return line;
}

// The credit line once the painting has settled: two readings a moment
// apart agree (a reading taken while the backdrop is still being painted may
// hold the shadow without the text, or part of a new painting).
CreditLine SettledCreditLine(HWND backdrop, const RECT &client)
{
    const CreditLine first = MeasureCreditLine(backdrop, client);
    if (!first.found)
        return first;
    Sleep(kPollMs);
    CreditLine second = MeasureCreditLine(backdrop, client);
    second.found = second.found && EqualRect(&first.white, &second.white) && EqualRect(&first.black, &second.black);
    return second;
}

void Driver::CheckBackdrop()
{
    // The dialog is made before the backdrop is shown, and painting follows
    // showing: wait for a maximized backdrop whose gradient reads back.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    std::string problem;
    DWORD start = GetTickCount();
    for (;;) {
        HWND backdrop = FindWindowA(kBackdropClass, nullptr);
        if (backdrop == nullptr || !IsWindowVisible(backdrop) || !IsZoomed(backdrop)) {
            problem = "no maximized backdrop window";
        } else {
            RECT client;
            GetClientRect(backdrop, &client);
            POINT origin = {0, 0};
            ClientToScreen(backdrop, &origin);
            // Read back from the right-hand edge, clear of the credit line and
            // the dialog: pure blue at the top, darker towards the bottom,
            // never any red or green.
            HDC dc = GetDC(backdrop);
            const COLORREF top = GetPixel(dc, client.right - 2, 2);
            const COLORREF bottom = GetPixel(dc, client.right - 2, client.bottom - 3);
            ReleaseDC(backdrop, dc);
            char text[200];
            std::snprintf(text, sizeof text,
                          "client %ldx%ld at (%ld,%ld) on a %dx%d screen, blue %d at the top, %d at the bottom",
                          static_cast<long>(client.right), static_cast<long>(client.bottom),
                          static_cast<long>(origin.x), static_cast<long>(origin.y), screenWidth, screenHeight,
                          GetBValue(top), GetBValue(bottom));
            if (origin.x > 0 || origin.x + client.right < screenWidth || origin.y + client.bottom < screenHeight) {
                problem = std::string("the backdrop does not reach the screen's edges: ") + text;
            } else if (top != RGB(0, 0, 255) || GetRValue(bottom) != 0 || GetGValue(bottom) != 0 ||
                       GetBValue(bottom) >= GetBValue(top) / 4) {
                problem = std::string("the backdrop is not painted as a blue gradient: ") + text;
            } else if (const CreditLine line = SettledCreditLine(backdrop, client); !line.found) {
                problem = std::string("no credit line in white over a black shadow at the top left: ") + text;
            } else {
                std::printf("driver: backdrop: %s\n", text);
                // The text's and its shadow's boxes: the shadow sticks out
                // below and to the right.
                std::printf("driver: credit line: white %ldx%ld at (%ld,%ld), shadow %ld,%ld further\n",
                            static_cast<long>(line.white.right - line.white.left),
                            static_cast<long>(line.white.bottom - line.white.top),
                            static_cast<long>(line.white.left), static_cast<long>(line.white.top),
                            static_cast<long>(line.black.right - line.white.right),
                            static_cast<long>(line.black.bottom - line.white.bottom));
                return;
            }
        }
        if (GetTickCount() - start >= kDefaultWaitMs)
            Fail(problem);
        Sleep(kPollMs);
    }
}

// Wine keeps the setup dialog below the backdrop once the backdrop is shown
// maximized; on Windows a window stays above the window that owns it. For a
// screenshot that shows what Windows shows, the dialog is put on top.
void Driver::RaiseDialog()
{
    if (!SetWindowPos(Dialog(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
        Fail("could not raise the setup dialog");
    RedrawWindow(Dialog(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Hands over to something outside the driver, such as a screenshot of the
// display, while everything stays as it is.
void Pause(const std::string &file)
{
    const std::wstring name = Utf16(file);
    HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        Fail("could not make " + file);
    CloseHandle(handle);
    DWORD start = GetTickCount();
    while (GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start >= kDefaultWaitMs)
            Fail(file + " was not removed within " + std::to_string(kDefaultWaitMs) + " ms");
        Sleep(kPollMs);
    }
}

void Report(const char *what, const LayoutReport &report)
{
    std::printf("driver: %s layout: %s\n", what, report.Summary().c_str());
    if (!report.problems.empty()) {
        std::string all;
        for (const auto &problem : report.problems)
            all += (all.empty() ? "" : "; ") + problem;
        Fail(std::string(what) + " layout: " + all);
    }
}

void Driver::Run(const Command &command)
{
    const std::string &name = command[0];
    auto argument = [&](size_t i) -> const std::string & {
        if (i >= command.size())
            Fail(name + ": missing argument " + std::to_string(i));
        return command[i];
    };
    auto optionalMs = [&](size_t i) {
        return i < command.size() ? static_cast<DWORD>(ParseNumber(command[i], "a wait")) : kDefaultWaitMs;
    };
    size_t maxWords;

    if (name == "wait-dialog") {
        maxWords = 2;
        WaitDialog(optionalMs(1));
    } else if (name == "set-folder") {
        maxWords = 2;
        if (!SetDlgItemTextW(Dialog(), kFolderId, Utf16(argument(1)).c_str()))
            Fail("could not set the folder text");
    } else if (name == "expect-folder") {
        maxWords = 2;
        std::string seen = ItemTextOf(Dialog(), kFolderId).value_or("");
        if (seen != argument(1))
            Fail("expected folder text \"" + argument(1) + "\", saw \"" + seen + "\"");
    } else if (name == "click") {
        maxWords = 2;
        int id = static_cast<int>(ParseNumber(argument(1), "a control id"));
        HWND button = GetDlgItem(Dialog(), id);
        if (button == nullptr)
            Fail("the setup dialog has no control " + std::to_string(id));
        PostMessageA(button, BM_CLICK, 0, 0);
    } else if (name == "expect-box") {
        maxWords = 5;
        ExpectBox(argument(1), argument(2), argument(3), optionalMs(4));
    } else if (name == "expect-no-box") {
        maxWords = 2;
        ExpectNoBox(static_cast<DWORD>(ParseNumber(argument(1), "a wait")));
    } else if (name == "cancel-picker") {
        maxWords = 2;
        CancelPicker(optionalMs(1));
    } else if (name == "wait-closed") {
        maxWords = 2;
        WaitClosed(optionalMs(1));
    } else if (name == "hold-desktop") {
        // Under Wine the desktop (and its process) goes away once no program
        // uses it, and programs that start together race to bring it back.
        // A program that keeps using it spares the others that wait.
        maxWords = 2;
        DWORD ms = static_cast<DWORD>(ParseNumber(argument(1), "a wait"));
        if (GetDesktopWindow() == nullptr)
            Fail("no desktop window");
        std::printf("driver: desktop ready\n");
        std::fflush(stdout);
        Sleep(ms);
    } else if (name == "check-dialog-layout") {
        maxWords = 1;
        Report("dialog", CheckDialogLayout(Dialog(), kTemplateUnits, kTemplatePoints, kTemplateFace));
    } else if (name == "check-box-layout") {
        maxWords = 4;
        Report("box", CheckMessageBoxLayout(WaitBox(argument(1), argument(2), optionalMs(3))));
    } else if (name == "check-backdrop") {
        maxWords = 1;
        CheckBackdrop();
    } else if (name == "raise-dialog") {
        maxWords = 1;
        RaiseDialog();
    } else if (name == "pause") {
        maxWords = 2;
        Pause(argument(1));
    } else if (name == "wait-box") {
        maxWords = 4;
        WaitBox(argument(1), argument(2), optionalMs(3));
    } else if (name == "try-write" || name == "try-rename") {
        const bool rename = name == "try-rename";
        maxWords = rename ? 4 : 3;
        const std::string &expected = argument(rename ? 3 : 2);
        if (expected != "refused" && expected != "allowed")
            Fail(name + ": expect refused or allowed, not \"" + expected + "\"");
        const std::wstring file = Utf16(argument(1));
        bool done;
        DWORD error = 0;
        if (rename) {
            done = MoveFileExW(file.c_str(), Utf16(argument(2)).c_str(), 0) != 0;
            error = GetLastError();
            if (done && !MoveFileExW(Utf16(argument(2)).c_str(), file.c_str(), 0))
                Fail("could not undo the rename of " + argument(1));
        } else {
            HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            error = GetLastError();
            done = handle != INVALID_HANDLE_VALUE;
            if (done)
                CloseHandle(handle);
        }
        std::printf("driver: %s %s: %s (error %lu)\n", name.c_str(), argument(1).c_str(), done ? "allowed" : "refused",
                    static_cast<unsigned long>(done ? 0 : error));
        if (done != (expected == "allowed"))
            Fail(name + " " + argument(1) + " was " + (done ? "allowed" : "refused") + ", not " + expected);
    } else if (name == "sleep") {
        maxWords = 2;
        Sleep(static_cast<DWORD>(ParseNumber(argument(1), "a wait")));
    } else {
        Fail("unknown command \"" + name + "\"");
    }
    if (command.size() > maxWords)
        Fail(name + ": too many arguments");
}

std::string Describe(const Command &command)
{
    std::string text;
    for (const auto &word : command) {
        if (!text.empty())
            text += ' ';
        text += word.find_first_of(" ;") == std::string::npos && !word.empty() ? word : '"' + word + '"';
    }
    return text;
}

} // namespace

int main()
{
    // The command line as Unicode, so that texts outside the process's code
    // page reach the script as they were given.
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::string script;
    for (int i = 1; argv != nullptr && i < argc; i++) {
        script += Utf8(argv[i]);
        script += ' ';
    }
    LocalFree(argv);

    std::vector<Command> commands;
    try {
        commands = ParseScript(script);
    } catch (const Failure &failure) {
        std::printf("FAIL: %s\n", failure.message.c_str());
        return 2;
    }
    if (commands.empty()) {
        std::printf("usage: zor-driver COMMAND [ARG...] [; COMMAND ...]\n");
        return 2;
    }

    Driver driver;
    DWORD start = GetTickCount();
    for (const auto &command : commands) {
        std::printf("driver: [%5lu ms] %s\n", static_cast<unsigned long>(GetTickCount() - start),
                    Describe(command).c_str());
        std::fflush(stdout);
        try {
            driver.Run(command);
        } catch (const Failure &failure) {
            std::printf("FAIL: %s: %s\n", command[0].c_str(), failure.message.c_str());
            std::fflush(stdout);
            return 1;
        }
    }
    std::printf("driver: [%5lu ms] done\n", static_cast<unsigned long>(GetTickCount() - start));
    return 0;
}
