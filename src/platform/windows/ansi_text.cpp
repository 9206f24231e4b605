#include "ansi_text.h"

namespace zor::windows {
namespace {

bool ReadsBackAs(UINT codePage, std::string_view bytes, std::wstring_view text)
{
    const int size =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size != static_cast<int>(text.size()))
        return false;
    std::wstring back(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), back.data(),
                        size);
    return back == text;
}

std::size_t CharacterLength(UINT codePage, unsigned char lead)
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

CodePageText ToCodePage(UINT codePage, std::wstring_view text)
{
    CodePageText result;
    if (text.empty()) {
        result.exact = true;
        return result;
    }
    const int length = static_cast<int>(text.size());
    // UTF-8 takes neither the best-fit flag nor a default character; it
    // refuses an unpaired surrogate only when asked to, and is then asked
    // again to convert it.
    const bool utf8 = codePage == CP_UTF8;
    DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL *usedDefaultOut = utf8 ? nullptr : &usedDefault;
    int size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, usedDefaultOut);
    if (size == 0 && utf8) {
        flags = 0;
        usedDefault = TRUE;
        size = WideCharToMultiByte(codePage, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
    }
    if (size <= 0)
        return result;
    result.bytes.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(codePage, flags, text.data(), length, result.bytes.data(), size, nullptr, usedDefaultOut);
    result.exact = !usedDefault && ReadsBackAs(codePage, result.bytes, text);
    return result;
}

std::size_t CharacterBoundary(UINT codePage, std::string_view bytes, std::size_t limit)
{
    if (bytes.size() <= limit)
        return bytes.size();
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t next = at + CharacterLength(codePage, static_cast<unsigned char>(bytes[at]));
        if (next > limit)
            break;
        at = next;
    }
    return at;
}

} // namespace zor::windows
