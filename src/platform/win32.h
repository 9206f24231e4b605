// The one header through which the program reaches the Win32 API: the real
// system headers on Windows (with the calls of windows/ansi_calls.h in place
// of four of them), our own declarations elsewhere.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <lzexpand.h>
#include <shellapi.h>
#include <shlobj.h>
// Texts that a user or the system hands the program: exactly, never a
// look-alike in the code page.
#include "windows/ansi_calls.h"
#else
#include "api/windows.h"
#endif
