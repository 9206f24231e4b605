// Basic Win32 types and helpers for hosts without the Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

#define TRUE 1
#define FALSE 0

#ifndef NULL
#define NULL nullptr
#endif

#define MAX_PATH 260

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
// DWORD, LONG and ULONG are fixed at 32 bits, whatever the width of the host's long.
typedef std::uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef char CHAR;
typedef WORD ATOM;

typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
// WPARAM is unsigned and LPARAM is signed, and both are pointer-sized, so either can carry a
// pointer.
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

typedef void *LPVOID;
typedef const void *LPCVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef DWORD COLORREF;

typedef void *HANDLE;
typedef DWORD *LPDWORD;
typedef HANDLE HGLOBAL;
typedef void *HGDIOBJ;

// Distinct handle types, so that a window cannot be passed where a device
// context is expected.
#define ZOR_DECLARE_HANDLE(name) \
    struct name##__;             \
    typedef struct name##__ *name

ZOR_DECLARE_HANDLE(HWND);
ZOR_DECLARE_HANDLE(HINSTANCE);
ZOR_DECLARE_HANDLE(HDC);
ZOR_DECLARE_HANDLE(HPEN);
ZOR_DECLARE_HANDLE(HBRUSH);
ZOR_DECLARE_HANDLE(HFONT);
ZOR_DECLARE_HANDLE(HICON);
ZOR_DECLARE_HANDLE(HMENU);
ZOR_DECLARE_HANDLE(HRSRC);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;

// Only the low 16 bits of each half are kept: MAKELONG(0x1234, 0xABCD) gives 0xABCD1234, which is
// negative as a signed LONG.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)((WORD)(hi))) << 16)))
#define MAKEWPARAM(lo, hi) ((WPARAM)(DWORD)MAKELONG(lo, hi))

#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
// True exactly when the value fits in 16 bits, the range that MAKEINTRESOURCEA produces.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// Red is the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211, and the Get*Value macros take the
// bytes back out.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | (((WORD)((BYTE)(g))) << 8) | (((DWORD)((BYTE)(b))) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

typedef std::uintptr_t DWORD_PTR;
// Both go through DWORD_PTR, so they accept pointer-sized WPARAM or LPARAM values; HIWORD reads
// bits 16 to 31 and ignores any above them.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
