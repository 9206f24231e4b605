// KERNEL32 on POSIX: the program's own resources, from the .res file that the
// build embeds (resources/module_resources.h). A resource handle is the
// entry itself and the loaded resource its bytes, which live as long as the
// program: nothing is to be freed. The handles of a test's earlier
// registration are invalid once it registers other resources.

#include "../resources/module_resources.h"
#include "../win32.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace {

using zor::resources::NameOrId;
using zor::resources::ResourceEntry;

// A name as Win32 takes it: a number, "#" and a number in decimal, or a
// name, which is compared in upper case.
NameOrId ResourceName(LPCSTR name)
{
    if (IS_INTRESOURCE(name))
        return static_cast<std::uint16_t>(LOWORD(name));
    std::string text = name;
    if (text.size() > 1 && text.size() <= 6 && text[0] == '#' &&
        text.find_first_not_of("0123456789", 1) == std::string::npos)
        return static_cast<std::uint16_t>(std::strtoul(text.c_str() + 1, nullptr, 10) & 0xFFFF);
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

bool IsProgram(HMODULE module)
{
    return module == nullptr || module == GetModuleHandleA(nullptr);
}

} // namespace

extern "C" HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType)
{
    if (lpName == nullptr || lpType == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::vector<ResourceEntry> *entries = IsProgram(hModule) ? zor::resources::ProgramResources() : nullptr;
    const ResourceEntry *entry =
        entries != nullptr ? zor::resources::FindResource(*entries, ResourceName(lpType), ResourceName(lpName), 0)
                           : nullptr;
    if (entry == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry *>(entry));
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo)
{
    if (hResInfo == nullptr || !IsProgram(hModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto *entry = reinterpret_cast<const ResourceEntry *>(hResInfo);
    return const_cast<std::byte *>(entry->data.data());
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL hResData)
{
    return hResData;
}

extern "C" DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
    if (hResInfo == nullptr || !IsProgram(hModule)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return static_cast<DWORD>(reinterpret_cast<const ResourceEntry *>(hResInfo)->data.size());
}
