// The program's ANSI calls for the texts a user or the system hands it
// (src/platform/windows/ansi_calls.h) and the conversion behind them
// (ansi_text.h), on the system's own code page tables: a text converts
// exactly, or is marked as not exact and never holds a look-alike; the calls
// give a text exactly or fail. Run under Wine (or on Windows) in code page
// 1252, the program's code page where the system ignores its manifest's;
// prints each case and exits with 1 when one fails.

#include "src/platform/windows/ansi_calls.h"
#include "src/platform/windows/ansi_text.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The conversion's result as the test compares it.
struct Converted {
    std::string bytes;
    bool exact = false;
};

Converted ToCodePage(UINT codePage, const std::wstring &text)
{
    zor::windows::CodePageText converted;
    zor::windows::ToCodePage(codePage, text.c_str(), static_cast<int>(text.size()), converted);
    return {std::string(converted.Bytes(), static_cast<std::size_t>(converted.length)), converted.exact};
}

std::size_t CharacterBoundary(UINT codePage, const std::string &bytes, std::size_t limit)
{
    return static_cast<std::size_t>(zor::windows::CharacterBoundary(
        codePage, bytes.data(), static_cast<int>(bytes.size()), static_cast<int>(limit)));
}

struct ConversionCase {
    const char *name;
    UINT codePage;
    const wchar_t *text;
    bool exact;
    const char *bytes; // what the text becomes
};

// A path with "Ĉ", which best fit turns into "C"; the fullwidth reverse
// solidus, which best fit turns into a path separator; fullwidth letters,
// which best fit turns into ASCII ones; characters that code page 1252 lacks
// altogether; an unpaired surrogate, which no code page holds.
const ConversionCase kConversions[] = {
    {"a name code page 1252 holds", 1252, L"C:\\M\u00fcller ZOR\\", true, "C:\\M\xfcller ZOR\\"},
    {"a best-fit letter", 1252, L"C:\\\u0108efo\\", false, "C:\\?efo\\"},
    {"a fullwidth reverse solidus", 1252, L"C:\\a\uff3c" L"b\\", false, "C:\\a?b\\"},
    {"fullwidth letters", 1252, L"C:\\\uff3a\uff2f\uff32\\", false, "C:\\???\\"},
    {"characters 1252 lacks", 1252, L"C:\\\u65e5\u672c\u8a9e\\", false, "C:\\???\\"},
    {"an unpaired surrogate in 1252", 1252, L"C:\\\xd83dx", false, "C:\\?x"},
    {"nothing", 1252, L"", true, ""},
    {"the 1252 name in UTF-8", CP_UTF8, L"C:\\M\u00fcller ZOR\\", true, "C:\\M\xc3\xbcller ZOR\\"},
    {"the best-fit letter in UTF-8", CP_UTF8, L"C:\\\u0108efo\\", true, "C:\\\xc4\x88" "efo\\"},
    {"the fullwidth reverse solidus in UTF-8", CP_UTF8, L"C:\\a\uff3c" L"b\\", true, "C:\\a\xef\xbc\xbc" "b\\"},
    {"CJK in UTF-8", CP_UTF8, L"C:\\\u65e5\u672c\u8a9e\\", true, "C:\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\\"},
    {"an unpaired surrogate in UTF-8", CP_UTF8, L"C:\\\xd83dx", false, "C:\\\xef\xbf\xbdx"},
    {"a character beyond the BMP in UTF-8", CP_UTF8, L"C:\\\xd83d\xde00", true, "C:\\\xf0\x9f\x98\x80"},
    // A double-byte code page: the fullwidth reverse solidus is one of its
    // own characters there, not a separator.
    {"CJK in code page 932", 932, L"C:\\\u65e5\u672c\u8a9e\\", true, "C:\\\x93\xfa\x96\x7b\x8c\xea\\"},
    {"the fullwidth reverse solidus in code page 932", 932, L"a\uff3c" L"b", true, "a\x81\x5f" "b"},
    {"the best-fit letter in code page 932", 932, L"C:\\\u0108efo", false, "C:\\?efo"},
};

struct BoundaryCase {
    const char *name;
    UINT codePage;
    std::string bytes;
    std::size_t limit;
    std::size_t boundary;
};

const BoundaryCase kBoundaries[] = {
    {"everything fits", CP_UTF8, "a\xe6\x97\xa5", 9, 4},
    {"UTF-8, a three-byte character across the limit", CP_UTF8, "a\xe6\x97\xa5", 3, 1},
    {"UTF-8, the character ends at the limit", CP_UTF8, "a\xe6\x97\xa5" "b", 4, 4},
    {"UTF-8, a four-byte character across the limit", CP_UTF8, "ab\xf0\x9f\x98\x80", 5, 2},
    {"932, a double-byte character across the limit", 932, "a\x93\xfa", 2, 1},
    {"932, the character ends at the limit", 932, "a\x93\xfa" "b", 3, 3},
    {"1252, any byte", 1252, "abc", 2, 2},
};

std::string Shown(const std::string &bytes)
{
    std::string shown;
    for (unsigned char c : bytes) {
        char part[8];
        if (c >= 0x20 && c < 0x7f)
            std::snprintf(part, sizeof part, "%c", c);
        else
            std::snprintf(part, sizeof part, "\\x%02x", c);
        shown += part;
    }
    return shown;
}

int g_failures = 0;

void Expect(bool ok, const std::string &what, const std::string &seen)
{
    std::printf("%s: %s: %s\n", ok ? "ok" : "FAIL", what.c_str(), seen.c_str());
    if (!ok)
        ++g_failures;
}

// A folder of the given name in the temporary folder, made for the test.
std::wstring TestFolder(const wchar_t *name)
{
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    std::wstring folder = std::wstring(temporary) + name;
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The calls, in code page 1252: what it holds comes through as the system's
// calls give it; what it does not is refused.
void CheckCalls()
{
    using namespace zor::windows;
    const std::wstring held = TestFolder(L"M\u00fcller ZOR");
    const std::wstring lookalike = TestFolder(L"\u0108efo");

    // The folder text, in an edit of a window.
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 100, 20, parent, reinterpret_cast<HMENU>(1001),
                                nullptr, nullptr);
    if (edit == nullptr) {
        Expect(false, "an edit to read from", "none");
        return;
    }
    char text[MAX_PATH];
    SetWindowTextW(edit, L"C:\\M\u00fcller ZOR\\");
    UINT length = ExactGetDlgItemTextA(parent, 1001, text, MAX_PATH);
    Expect(length == 14 && std::string(text) == "C:\\M\xfcller ZOR\\", "a folder text 1252 holds is read as it is",
           Shown(text));
    Expect(ExactGetWindowTextLengthA(edit) == 14, "and its length is its length in bytes",
           std::to_string(ExactGetWindowTextLengthA(edit)));
    length = ExactGetDlgItemTextA(parent, 1001, text, 6);
    Expect(length == 5 && std::string(text) == "C:\\M\xfc", "and cut to the buffer", Shown(text));
    // A text far longer than any path: its whole length, and a read cut to
    // the buffer.
    const std::wstring longText(5000, L'\u00fc');
    SetWindowTextW(edit, longText.c_str());
    Expect(ExactGetWindowTextLengthA(edit) == 5000, "a text of 5000 characters 1252 holds has its length",
           std::to_string(ExactGetWindowTextLengthA(edit)));
    length = ExactGetDlgItemTextA(parent, 1001, text, MAX_PATH);
    Expect(length == MAX_PATH - 1 && std::string(text) == std::string(MAX_PATH - 1, '\xfc'),
           "and is read cut to the buffer", std::to_string(length));
    SetWindowTextW(edit, L"");
    std::strcpy(text, "left over");
    length = ExactGetDlgItemTextA(parent, 1001, text, MAX_PATH);
    Expect(length == 0 && text[0] == '\0' && ExactGetWindowTextLengthA(edit) == 0, "an empty text is read as empty",
           Shown(text));
    for (const wchar_t *outside : {L"C:\\\u0108efo\\", L"C:\\a\uff3c" L"b\\", L"C:\\\uff3a\uff2f\uff32\\",
                                   L"C:\\\u65e5\u672c\u8a9e\\"}) {
        SetWindowTextW(edit, outside);
        ExactGetDlgItemTextA(parent, 1001, text, MAX_PATH);
        const int textLength = ExactGetWindowTextLengthA(edit);
        Expect(textLength == INT_MAX, "a folder text 1252 cannot hold has no length that fits: " + Shown(text),
               std::to_string(textLength));
        // What the read gives holds no look-alike: no letter, no separator
        // that was not typed.
        const std::string read = text;
        Expect(read.find("Cefo") == std::string::npos && read.find("a\\b") == std::string::npos &&
                   read.find("ZOR") == std::string::npos,
               "and the read holds no look-alike", Shown(read));
    }
    DestroyWindow(parent);

    // The current directory.
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    char directory[MAX_PATH];
    SetCurrentDirectoryW(held.c_str());
    DWORD read = ExactGetCurrentDirectoryA(MAX_PATH, directory);
    const std::string heldBytes = ToCodePage(1252, held).bytes;
    Expect(read == heldBytes.size() && directory == heldBytes, "a current directory 1252 holds is read",
           Shown(directory));
    Expect(ExactGetCurrentDirectoryA(5, directory) == heldBytes.size() + 1,
           "too small a buffer is told the size it needs", std::to_string(ExactGetCurrentDirectoryA(5, directory)));
    SetCurrentDirectoryW(lookalike.c_str());
    SetLastError(0);
    read = ExactGetCurrentDirectoryA(MAX_PATH, directory);
    const DWORD error = GetLastError();
    Expect(read == 0 && error == ERROR_NO_UNICODE_TRANSLATION, "a current directory 1252 cannot hold is not read",
           std::to_string(read) + ", error " + std::to_string(error));
    SetCurrentDirectoryW(previous);

    // A picked folder, as the folder picker's item list.
    char path[MAX_PATH];
    PIDLIST_ABSOLUTE items = ILCreateFromPathW(held.c_str());
    BOOL got = ExactSHGetPathFromIDListA(items, path);
    Expect(got && path == heldBytes, "a picked folder 1252 holds gives its path", Shown(path));
    CoTaskMemFree(items);
    items = ILCreateFromPathW(lookalike.c_str());
    std::strcpy(path, "left over");
    got = ExactSHGetPathFromIDListA(items, path);
    Expect(items != nullptr && !got && path[0] == '\0', "a picked folder 1252 cannot hold gives no path", Shown(path));
    CoTaskMemFree(items);
    got = ExactSHGetPathFromIDListA(nullptr, path);
    Expect(!got && path[0] == '\0', "no item list gives no path", Shown(path));

    RemoveDirectoryW(held.c_str());
    RemoveDirectoryW(lookalike.c_str());
}

} // namespace

int main()
{
    std::printf("the ANSI code page of this process: %u\n", GetACP());
    CheckCalls();
    int failures = g_failures;
    for (const ConversionCase &c : kConversions) {
        if (!IsValidCodePage(c.codePage)) {
            std::printf("FAIL: %s: code page %u is not on this system\n", c.name, c.codePage);
            ++failures;
            continue;
        }
        const Converted text = ToCodePage(c.codePage, c.text);
        const bool ok = text.exact == c.exact && text.bytes == c.bytes;
        std::printf("%s: %s: %s \"%s\"\n", ok ? "ok" : "FAIL", c.name, text.exact ? "exact" : "not exact",
                    Shown(text.bytes).c_str());
        if (!ok) {
            std::printf("  expected %s \"%s\"\n", c.exact ? "exact" : "not exact", Shown(c.bytes).c_str());
            ++failures;
        }
    }
    for (const BoundaryCase &c : kBoundaries) {
        const std::size_t boundary = CharacterBoundary(c.codePage, c.bytes, c.limit);
        const bool ok = boundary == c.boundary;
        std::printf("%s: %s: %zu of %zu bytes within %zu\n", ok ? "ok" : "FAIL", c.name, boundary, c.bytes.size(),
                    c.limit);
        if (!ok) {
            std::printf("  expected %zu\n", c.boundary);
            ++failures;
        }
    }
    std::printf("%d case(s) failed\n", failures);
    return failures == 0 ? 0 : 1;
}
