# Cross-build for 32-bit Windows with Debian's mingw-w64 (g++-mingw-w64-i686-posix), as the
# 64-bit toolchain file does.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(yc_mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
