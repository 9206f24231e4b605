// Runs before the C runtime has started (see process_start.cpp): only
// kernel32 is called, and nothing here allocates or needs the runtime. The
// delay-load hooks at the end run later, on a delay-loaded function's first
// call.
#include "dll_search.h"

#include <delayimp.h>

namespace zor::windows {
namespace {

// What Windows' own code loads by name while setup runs and that is not a
// known DLL. The first list is loaded by full path in every case: the visual
// styles and what they import. Loaders that resolve the imports of a DLL the
// classic way, from the program's folder first, whatever the process's search
// (Wine's does), then find them already loaded. Where the search cannot be
// restricted the second list is loaded as well: the window manager's
// composition, version checks, the compatibility layer, and what the shell's
// folder picker and its item properties load. A name that the system lacks is
// skipped.
constexpr const char *kVisualStyles[] = {"uxtheme.dll", "msimg32.dll", "dwmapi.dll"};
constexpr const char *kLoadedByName[] = {
    "version.dll", "apphelp.dll", "cryptbase.dll", "userenv.dll",  "profapi.dll", "propsys.dll", "linkinfo.dll",
    "ntshrui.dll", "cscapi.dll",  "srvcli.dll",    "netutils.dll", "oleacc.dll",  "sspicli.dll",
};

// How LoadFromSystemFolder has a DLL's own imports looked for: through the
// process's search once it is restricted (the system folder alone), else
// beside the DLL first (in the system folder), never beside the program. The
// restricted search's flags are not known to a loader without the function
// that restricts it.
DWORD g_importSearch = LOAD_WITH_ALTERED_SEARCH_PATH;

// The delay-load helper asks before it loads a DLL: the DLL is loaded here
// from the system folder instead. Were that to fail, the helper would load it
// by name, which the restricted search still takes from the system folder.
FARPROC WINAPI LoadDelayedFromSystemFolder(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary)
        return nullptr;
    return reinterpret_cast<FARPROC>(LoadFromSystemFolder(info->szDll));
}

// GetDpiForWindow where user32 lacks it (before Windows 10 1607): the DPI of
// the window's device context. There, at most the system's DPI applies to the
// program (system-aware), the same on every screen.
UINT WINAPI DpiOfDeviceContext(HWND window)
{
    if (!IsWindow(window))
        return 0;
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return USER_DEFAULT_SCREEN_DPI;
    const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(window, dc);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

// The delay-load helper asks when a DLL lacks a function: a function that
// came with a later Windows is given its older way, here. It runs on the
// function's first call, long after the process start.
FARPROC WINAPI StandInForMissingFunction(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliFailGetProc || !info->dlp.fImportByName)
        return nullptr;
    if (lstrcmpA(info->dlp.szProcName, "GetDpiForWindow") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(DpiOfDeviceContext));
    return nullptr;
}

} // namespace

SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories()
{
    HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (kernel32 == nullptr)
        return nullptr;
    // Through a function type without parameters, as GetProcAddress's own
    // result is to be cast.
    return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(kernel32, "SetDefaultDllDirectories")));
}

void RestrictDllSearch(SetDefaultDllDirectoriesFunction setDefaultDllDirectories)
{
    const bool restricted =
        setDefaultDllDirectories != nullptr && setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (restricted)
        g_importSearch = 0;
    else
        SetDllDirectoryA("");
    for (const char *name : kVisualStyles)
        LoadFromSystemFolder(name);
    if (!restricted) {
        for (const char *name : kLoadedByName)
            LoadFromSystemFolder(name);
    }
}

HMODULE LoadFromSystemFolder(const char *name)
{
    char path[MAX_PATH];
    const UINT folderLength = GetSystemDirectoryA(path, MAX_PATH);
    const UINT nameLength = static_cast<UINT>(lstrlenA(name));
    // The folder, a backslash, the name and the terminator must fit.
    if (folderLength == 0 || folderLength + 1 + nameLength + 1 > MAX_PATH)
        return nullptr;
    for (UINT i = 0; i < nameLength; ++i) {
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':')
            return nullptr;
    }
    path[folderLength] = '\\';
    lstrcpyA(path + folderLength + 1, name);
    return LoadLibraryExA(path, nullptr, g_importSearch);
}

} // namespace zor::windows

// The delay-load helper's notification and failure hooks (see
// LoadDelayedFromSystemFolder and StandInForMissingFunction).
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = zor::windows::LoadDelayedFromSystemFolder;
PfnDliHook __pfnDliFailureHook2 = zor::windows::StandInForMissingFunction;
}
