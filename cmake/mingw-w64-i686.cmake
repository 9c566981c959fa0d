# Cross build for 32-bit Windows with mingw-w64.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLE i686-w64-mingw32)
set(PAIRSIFT_WINE_FLAGS --x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
