# Cross build for Windows x86-64 with Debian's mingw-w64, tested under Wine.
#
# The posix thread model is the one whose libstdc++ has std::thread. The C and
# C++ runtimes are linked statically, so the executables import only system
# DLLs. Test programs run through the emulator (tests/windows/wine-run), which
# gives every run a Wine prefix of its own.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MIRODEL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MIRODEL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MIRODEL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MIRODEL_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${MIRODEL_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${MIRODEL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable links the C, C++ and thread runtimes statically. The GUI
# subsystem (-mwindows), the Unicode entry point (-municode) and the 1 MiB
# main-thread stack (-Wl,--stack,1048576) are set per program by
# mirodel_program_platform(): GoogleTest's runners have a narrow main().
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# In C++23 <typeinfo> defines std::type_info::operator== inline, while the
# mingw build of the static libstdc++ also carries it out of line (tinfo.o):
# the same function twice. Both compare the type names; keep the first.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--allow-multiple-definition")

set(CMAKE_RC_FLAGS_INIT "-O coff")

# Test programs run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run)

# GoogleTest has no mingw package: cmake/cross/FindGTest.cmake builds it from
# Debian's source package. Tests are listed when ctest starts, not at build
# time, so that the build itself never starts Wine.
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/cross)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Release builds at -O2: a smaller executable than -O3, and GCC 12's -O3 warns
# falsely (-Wrestrict) inside libstdc++'s string concatenation.
# (The platform module appends its own -O3 to the *_INIT flags, so these are
# cache defaults.)
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for release builds")
# Shipped executables carry no symbol table.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE "-s" CACHE STRING "Linker flags for release builds")
