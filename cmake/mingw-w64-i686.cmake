# Cross build for 32-bit Windows (x86) with MinGW-w64. The program runs on
# 32-bit Windows and, through WoW64, on 64-bit Windows.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZOR_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
