// Where the Windows program takes its DLLs from: the system folder only.
//
// The program is started elevated from wherever it was downloaded to, beside
// files that anyone may have put there. Windows looks for a DLL that is
// loaded by name in the program's own folder first, so a copy of a DLL that
// Windows or the program loads by name, put beside the program, would run
// with administrator rights. The process start (process_start.cpp) restricts
// the search before any other code runs:
//
// - Where kernel32 has SetDefaultDllDirectories (Windows 8 and later, and
//   Windows 7 with its 2011 loader update), every DLL loaded by name is looked
//   for in the system folder alone, whoever loads it.
// - Elsewhere the current folder is taken out of the search
//   (SetDllDirectoryA("")), and the DLLs that Windows' own code loads by name
//   while setup runs are loaded first by their full path in the system folder,
//   so that later loads by name find them already loaded.
//
// The program binds at load time only DLLs that Windows always takes from the
// system folder (the known DLLs). The expansion library is not one of them:
// it is delay-loaded, and its first call loads it by full path from the
// system folder (LoadFromSystemFolder).
//
// A function that came with a later Windows than the program supports is
// delay-loaded too (GetDpiForWindow, from Windows 10 1607): where the system
// lacks it, its first call gets the older way instead of failing.
#pragma once

#include <windows.h>

namespace zor::windows {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI *)(DWORD);

// kernel32's SetDefaultDllDirectories, or null where it has none.
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories();

// Restricts the DLL search of the process as above: through the function
// given, else (null, or a call that fails) the older way.
void RestrictDllSearch(SetDefaultDllDirectoriesFunction setDefaultDllDirectories);

// Loads the named DLL ("lz32.dll") by its full path in the system folder;
// null when it cannot be loaded from there.
HMODULE LoadFromSystemFolder(const char *name);

} // namespace zor::windows
