#include "ansi_calls.h"

#include "ansi_text.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace zor::windows {
namespace {

std::wstring WindowTextOf(HWND window)
{
    const int length = GetWindowTextLengthW(window);
    if (length <= 0)
        return std::wstring();
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return text;
}

// Copies what fits of the bytes, with a terminator, into buffer (size bytes),
// cut at a character boundary. Returns the bytes copied.
int CopyCut(UINT codePage, const std::string &bytes, LPSTR buffer, int size)
{
    const std::size_t length = CharacterBoundary(codePage, bytes, static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, bytes.data(), length);
    buffer[length] = '\0';
    return static_cast<int>(length);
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
    return static_cast<UINT>(CopyCut(codePage, ToCodePage(codePage, WindowTextOf(item)).bytes, buffer, size));
}

int WINAPI ExactGetWindowTextLengthA(HWND window)
{
    const CodePageText text = ToCodePage(GetACP(), WindowTextOf(window));
    if (!text.exact)
        return INT_MAX;
    return static_cast<int>(std::min<std::size_t>(text.bytes.size(), INT_MAX));
}

DWORD WINAPI ExactGetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return 0;
    std::wstring directory(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, directory.data());
    if (length == 0 || length >= needed) {
        // Changed in between: read as nothing rather than half of either.
        SetLastError(ERROR_INVALID_DATA);
        return 0;
    }
    directory.resize(length);
    const CodePageText text = ToCodePage(GetACP(), directory);
    if (!text.exact) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    // As the system's call: too small a buffer gets the size it needs,
    // terminator included.
    if (buffer == nullptr || text.bytes.size() + 1 > size)
        return static_cast<DWORD>(text.bytes.size() + 1);
    std::memcpy(buffer, text.bytes.c_str(), text.bytes.size() + 1);
    return static_cast<DWORD>(text.bytes.size());
}

BOOL WINAPI ExactSHGetPathFromIDListA(PCIDLIST_ABSOLUTE items, LPSTR path)
{
    if (path == nullptr)
        return FALSE;
    path[0] = '\0';
    wchar_t wide[MAX_PATH];
    if (items == nullptr || !SHGetPathFromIDListW(items, wide))
        return FALSE;
    const CodePageText text = ToCodePage(GetACP(), wide);
    if (!text.exact || text.bytes.size() >= MAX_PATH)
        return FALSE;
    std::memcpy(path, text.bytes.c_str(), text.bytes.size() + 1);
    return TRUE;
}

} // namespace zor::windows
