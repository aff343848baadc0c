# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread needs), tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MOVRA_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${MOVRA_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${MOVRA_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${MOVRA_MINGW_TRIPLET}-windres REQUIRED)

# Header-only libraries of the build machine that the cross-build uses
# (CLI11) are seen through a folder of their own: all of /usr/include would
# hide mingw-w64's C library headers behind glibc's.
set(MOVRA_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
if(EXISTS /usr/include/CLI AND NOT EXISTS ${MOVRA_HOST_HEADERS}/include/CLI)
  file(MAKE_DIRECTORY ${MOVRA_HOST_HEADERS}/include)
  file(CREATE_LINK /usr/include/CLI ${MOVRA_HOST_HEADERS}/include/CLI SYMBOLIC)
endif()
# MOVRA_WINDOWS_LIBRARIES: what scripts/windows-libraries built (OpenSSL,
# libmosquitto), found as if it were part of the mingw-w64 system.
set(CMAKE_FIND_ROOT_PATH /usr/${MOVRA_MINGW_TRIPLET} ${MOVRA_HOST_HEADERS} ${MOVRA_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every .exe runs on a bench PC as it is: no libgcc, libstdc++ or
# winpthread DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest and gtest_discover_tests run the .exe files under wine, in a prefix
# of the build's own (cmake/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run ${CMAKE_BINARY_DIR}/wineprefix)
