// Unicode text in an ANSI code page, exactly or marked as not exact.
//
// Windows converts Unicode text to the ANSI code page with "best fit": a
// character that the code page lacks becomes a look-alike ("Ĉ" becomes "C",
// the fullwidth reverse solidus "＼" a path separator) or the default
// character "?". A path converted that way names another folder than the one
// the user typed or picked. These functions convert without best fit and
// tell whether the bytes hold the text exactly, so that the program's ANSI
// calls can refuse a text instead of using a look-alike of it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zor::windows {

struct CodePageText {
    // The text in the code page. A character that the code page cannot hold
    // is its default character (or, in UTF-8, the replacement character),
    // never a look-alike.
    std::string bytes;
    // The bytes read back as exactly the text.
    bool exact = false;
};

CodePageText ToCodePage(UINT codePage, std::wstring_view text);

// The longest start of `bytes`, at most `limit` bytes long, that ends on a
// character boundary of the code page (UTF-8 or a double-byte code page).
std::size_t CharacterBoundary(UINT codePage, std::string_view bytes, std::size_t limit);

} // namespace zor::windows
