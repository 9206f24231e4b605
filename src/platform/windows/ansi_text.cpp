#include "ansi_text.h"

namespace zor::windows {
namespace {

bool ReadsBackAs(UINT codePage, const char *bytes, int length, const wchar_t *text, int textLength)
{
    const int size = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, nullptr, 0);
    if (size != textLength)
        return false;
    HeapBlock back(static_cast<SIZE_T>(size) * sizeof(wchar_t));
    wchar_t *chars = static_cast<wchar_t *>(back.Get());
    if (chars == nullptr ||
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, length, chars, size) != size)
        return false;
    for (int i = 0; i < size; ++i) {
        if (chars[i] != text[i])
            return false;
    }
    return true;
}

int CharacterLength(UINT codePage, unsigned char lead)
{
    if (codePage == CP_UTF8) {
        if (lead >= 0xF0 && lead <= 0xF7)
            return 4;
        if (lead >= 0xE0)
            return lead <= 0xEF ? 3 : 1;
        if (lead >= 0xC0)
            return 2;
        return 1;
    }
    return IsDBCSLeadByteEx(codePage, lead) ? 2 : 1;
}

} // namespace

HeapBlock::HeapBlock(SIZE_T bytes)
{
    Allocate(bytes);
}

HeapBlock::~HeapBlock()
{
    if (m_block != nullptr)
        HeapFree(GetProcessHeap(), 0, m_block);
}

bool HeapBlock::Allocate(SIZE_T bytes)
{
    if (m_block != nullptr)
        HeapFree(GetProcessHeap(), 0, m_block);
    m_block = HeapAlloc(GetProcessHeap(), 0, bytes);
    return m_block != nullptr;
}

void ToCodePage(UINT codePage, const wchar_t *text, int length, CodePageText &result)
{
    result.length = 0;
    result.exact = false;
    if (length <= 0) {
        result.exact = length == 0;
        return;
    }
    // UTF-8 takes neither the best-fit flag nor a default character; it
    // refuses an unpaired surrogate only when asked to, and is then asked
    // again to convert it.
    const bool utf8 = codePage == CP_UTF8;
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *usedDefaultOut = utf8 ? nullptr : &usedDefault;
    int size = WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, nullptr, usedDefaultOut);
    if (size == 0 && utf8) {
        flags = 0;
        usedDefault = TRUE;
        size = WideCharToMultiByte(codePage, flags, text, length, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0 || !result.block.Allocate(static_cast<SIZE_T>(size) + 1))
        return;
    char *bytes = static_cast<char *>(result.block.Get());
    bytes[0] = '\0';
    if (WideCharToMultiByte(codePage, flags, text, length, bytes, size, nullptr, usedDefaultOut) != size)
        return;
    bytes[size] = '\0';
    result.length = size;
    result.exact = !usedDefault && ReadsBackAs(codePage, bytes, size, text, length);
}

int CharacterBoundary(UINT codePage, const char *bytes, int length, int limit)
{
    if (length <= limit)
        return length;
    int at = 0;
    while (at < length) {
        const int next = at + CharacterLength(codePage, static_cast<unsigned char>(bytes[at]));
        if (next > limit)
            break;
        at = next;
    }
    return at;
}

} // namespace zor::windows
