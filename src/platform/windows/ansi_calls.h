// The ANSI calls through which the program reads the text that a user or
// the system hands it: the folder text, a picked folder, the current
// directory. They give that text exactly, or fail as the program's own
// calls fail for a text that does not fit, never a look-alike of it.
//
// The program asks for the UTF-8 code page in its manifest, and from
// Windows 10 1903 every text converts exactly. Where the system ignores the
// request (Windows 7 to 10 1809), the code page is the system's, and Windows'
// own conversion would give best-fit look-alikes (ansi_text.h): an elevated
// setup would create and write a folder that nobody named. So the program
// reads these texts through the calls below, under the names of the calls
// they stand for (the macros at the end), with the same results for any text
// that the code page holds:
//
// - GetDlgItemTextA: the control's text without best fit, cut at a character
//   boundary; the length below tells whether it is exact.
// - GetWindowTextLengthA: the text's length in bytes of the code page; for a
//   text that the code page cannot hold exactly, INT_MAX: no buffer takes
//   it, and the program refuses it as a folder text too long to use.
// - GetCurrentDirectoryA: fails (0, ERROR_NO_UNICODE_TRANSLATION) for a
//   current directory that the code page cannot hold exactly.
// - SHGetPathFromIDListA: fails (FALSE, an empty path) for a folder whose
//   path the code page cannot hold exactly, or that does not fit, as for an
//   item without a file-system path: nothing is picked.
//
// Only the Windows program includes this (through win32.h). On Linux the
// ANSI code page is UTF-8 and the host's calls give every text exactly.
#pragma once

#include <windows.h>
#include <shlobj.h>

namespace zor::windows {

UINT WINAPI ExactGetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
int WINAPI ExactGetWindowTextLengthA(HWND window);
DWORD WINAPI ExactGetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL WINAPI ExactSHGetPathFromIDListA(PCIDLIST_ABSOLUTE items, LPSTR path);

} // namespace zor::windows

#define GetDlgItemTextA zor::windows::ExactGetDlgItemTextA
#define GetWindowTextLengthA zor::windows::ExactGetWindowTextLengthA
#define GetCurrentDirectoryA zor::windows::ExactGetCurrentDirectoryA
#define SHGetPathFromIDListA zor::windows::ExactSHGetPathFromIDListA
