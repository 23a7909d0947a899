# What both Windows toolchain files share; they set yc_mingw_triplet first.
set(CMAKE_C_COMPILER ${yc_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${yc_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${yc_mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${yc_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No DLL of the compiler's runtime beside the exe: libgcc, libstdc++ and winpthread go inside.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The shipped exe carries no symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# Test programs run under Wine (Debian's wine64); tests/ and CTest use this.
set(YC_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
if(EXISTS ${YC_WINE_RUN})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${YC_WINE_RUN})
endif()
