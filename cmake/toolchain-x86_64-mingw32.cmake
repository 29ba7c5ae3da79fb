# Cross-compiles for 64-bit Windows (x86-64) with MinGW-w64 and runs the
# results under Wine, in 64-bit prefixes only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORMELIND_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
