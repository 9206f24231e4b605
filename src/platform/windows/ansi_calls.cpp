#include "ansi_calls.h"

#include "ansi_text.h"

#include <climits>

namespace zor::windows {
namespace {

// The window's text, on the process heap; nothing for a window without text,
// or where the heap has no room.
void ReadWindowText(HWND window, WideText &text)
{
    text.length = 0;
    const int length = GetWindowTextLengthW(window);
    if (length <= 0 || length == INT_MAX ||
        !text.block.Allocate((static_cast<SIZE_T>(length) + 1) * sizeof(wchar_t)))
        return;
    const int copied = GetWindowTextW(window, static_cast<wchar_t *>(text.block.Get()), length + 1);
    text.length = copied > 0 ? copied : 0;
}

// Copies the first `length` bytes of the text, and a terminator, into buffer.
void CopyStart(const CodePageText &text, int length, LPSTR buffer)
{
    const char *bytes = text.Bytes();
    for (int i = 0; i < length; ++i)
        buffer[i] = bytes[i];
    buffer[length] = '\0';
}

// Copies what fits of the text, with a terminator, into buffer (size bytes),
// cut at a character boundary. Returns the bytes copied.
int CopyCut(UINT codePage, const CodePageText &text, LPSTR buffer, int size)
{
    const int length = CharacterBoundary(codePage, text.Bytes(), text.length, size - 1);
    CopyStart(text, length, buffer);
    return length;
}

} // namespace

UINT WINAPI ExactGetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    const UINT codePage = GetACP();
    WideText wide;
    ReadWindowText(item, wide);
    CodePageText text;
    ToCodePage(codePage, wide.Chars(), wide.length, text);
    return static_cast<UINT>(CopyCut(codePage, text, buffer, size));
}

int WINAPI ExactGetWindowTextLengthA(HWND window)
{
    WideText wide;
    ReadWindowText(window, wide);
    CodePageText text;
    ToCodePage(GetACP(), wide.Chars(), wide.length, text);
    if (!text.exact)
        return INT_MAX;
    return text.length;
}

DWORD WINAPI ExactGetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return 0;
    WideText directory;
    if (!directory.block.Allocate(static_cast<SIZE_T>(needed) * sizeof(wchar_t))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const DWORD length = GetCurrentDirectoryW(needed, static_cast<wchar_t *>(directory.block.Get()));
    if (length == 0 || length >= needed) {
        // Changed in between: read as nothing rather than half of either.
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    directory.length = static_cast<int>(length);
    CodePageText text;
    ToCodePage(GetACP(), directory.Chars(), directory.length, text);
    if (!text.exact) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // As the system's call: too small a buffer gets the size it needs,
    // terminator included.
    const DWORD bytes = static_cast<DWORD>(text.length);
    if (buffer == nullptr || bytes + 1 > size)
        return bytes + 1;
    CopyStart(text, text.length, buffer);
    return bytes;
}

BOOL WINAPI ExactSHGetPathFromIDListA(PCIDLIST_ABSOLUTE items, LPSTR path)
{
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    wchar_t wide[MAX_PATH];
    if (items == nullptr || !SHGetPathFromIDListW(items, wide))
        return FALSE;
    CodePageText text;
    ToCodePage(GetACP(), wide, lstrlenW(wide), text);
    if (!text.exact || text.length >= MAX_PATH)
        return FALSE;
    CopyStart(text, text.length, path);
    return TRUE;
}

} // namespace zor::windows
