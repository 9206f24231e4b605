// Unicode text in an ANSI code page, exactly or marked as not exact.
//
// Windows converts Unicode text to the ANSI code page with "best fit": a
// character that the code page lacks becomes a look-alike ("Ĉ" becomes "C",
// the fullwidth reverse solidus "＼" a path separator) or the default
// character "?". A path converted that way names another folder than the one
// the user typed or picked. These functions convert without best fit and
// tell whether the bytes hold the text exactly, so that the program's ANSI
// calls can refuse a text instead of using a look-alike of it.
//
// The Windows program links no C++ runtime: texts of any length live on the
// process heap, in the holders below, which free them as they go.
#pragma once

#include <windows.h>

namespace zor::windows {

// A block of the process heap, freed when the holder goes; null when the
// heap had no room.
class HeapBlock {
public:
    HeapBlock() = default;
    explicit HeapBlock(SIZE_T bytes);
    HeapBlock(const HeapBlock &) = delete;
    HeapBlock &operator=(const HeapBlock &) = delete;
    ~HeapBlock();

    // Frees what the holder had and takes a new block.
    bool Allocate(SIZE_T bytes);
    void *Get() const { return m_block; }

private:
    void *m_block = nullptr;
};

// UTF-16 text of a window or of the system, on the process heap.
struct WideText {
    HeapBlock block;
    int length = 0; // in UTF-16 units, without the terminator

    const wchar_t *Chars() const { return block.Get() ? static_cast<const wchar_t *>(block.Get()) : L""; }
};

struct CodePageText {
    // The text in the code page, terminated. A character that the code page
    // cannot hold is its default character (or, in UTF-8, the replacement
    // character), never a look-alike.
    HeapBlock block;
    int length = 0; // in bytes, without the terminator
    // The bytes read back as exactly the text.
    bool exact = false;

    const char *Bytes() const { return block.Get() ? static_cast<const char *>(block.Get()) : ""; }
};

// Converts `length` UTF-16 units of `text` into `result`. A text that cannot
// be converted at all, or that the heap has no room for, gives no bytes and
// is not exact.
void ToCodePage(UINT codePage, const wchar_t *text, int length, CodePageText &result);

// The length of the longest start of `bytes` (`length` of them), at most
// `limit` bytes long, that ends on a character boundary of the code page
// (UTF-8 or a double-byte code page).
int CharacterBoundary(UINT codePage, const char *bytes, int length, int limit);

} // namespace zor::windows
