# Cross-compiles for 64-bit ARM Windows (ARM64) with clang and lld against the
# MinGW-w64 headers and an ARM64 MinGW runtime, and runs the results under an
# arm64 Wine through qemu-user, in 64-bit prefixes only. Both come from
# scripts/install-arm64.sh, in VORMELIND_ARM64_HOME, as the platform of this
# tree's version of the script (VORMELIND_ARM64_PLATFORM):
#   bin/      the drivers (target and sysroot inside)
#   sysroot/  headers and the runtime's libraries
#   wine/     the arm64 Wine, its commands in bin/
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VORMELIND_TRIPLE aarch64-w64-mingw32)
if(NOT VORMELIND_ARM64_HOME)
    if(DEFINED ENV{VORMELIND_ARM64_HOME})
        set(VORMELIND_ARM64_HOME $ENV{VORMELIND_ARM64_HOME})
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(VORMELIND_ARM64_HOME $ENV{XDG_CACHE_HOME}/vormelind/arm64)
    else()
        set(VORMELIND_ARM64_HOME $ENV{HOME}/.cache/vormelind/arm64)
    endif()
endif()
set(VORMELIND_ARM64_HOME ${VORMELIND_ARM64_HOME} CACHE PATH "The ARM64 platform (scripts/install-arm64.sh)")
# The platform of this tree's own recipe, never one that another tree's
# version of the script selected: the script names it (and refuses a folder
# it would not install into). try_compile() projects are given it.
get_property(vormelind_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT vormelind_in_try_compile)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env VORMELIND_ARM64_HOME=${VORMELIND_ARM64_HOME}
                bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/install-arm64.sh --print-platform
        OUTPUT_VARIABLE vormelind_platform OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_VARIABLE vormelind_platform_error RESULT_VARIABLE vormelind_platform_rc)
    if(NOT vormelind_platform_rc EQUAL 0)
        message(FATAL_ERROR "No ARM64 platform for this tree: ${vormelind_platform_error}"
                            "(scripts/install-deps.sh installs it; VORMELIND_ARM64_HOME names the folder)")
    endif()
    set(VORMELIND_ARM64_PLATFORM ${vormelind_platform} CACHE PATH
        "The ARM64 platform of this tree's recipe, in VORMELIND_ARM64_HOME" FORCE)
    # The Wine commands by the Wine's own folder, not the platform's: the
    # tree's prefixes record their path, which so changes with that Wine
    # alone, not with every change of the recipe.
    file(REAL_PATH ${VORMELIND_ARM64_PLATFORM}/wine vormelind_wine)
    set(VORMELIND_ARM64_WINE_BIN ${vormelind_wine}/bin CACHE PATH
        "The arm64 Wine's commands of VORMELIND_ARM64_PLATFORM" FORCE)
endif()
if(NOT EXISTS ${VORMELIND_ARM64_PLATFORM}/bin/${VORMELIND_TRIPLE}-clang)
    message(FATAL_ERROR "No ARM64 platform in ${VORMELIND_ARM64_PLATFORM}: run scripts/install-deps.sh")
endif()
# try_compile() projects see the same platform.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORMELIND_ARM64_HOME VORMELIND_ARM64_PLATFORM
     VORMELIND_ARM64_WINE_BIN)

set(CMAKE_C_COMPILER ${VORMELIND_ARM64_PLATFORM}/bin/${VORMELIND_TRIPLE}-clang)
set(CMAKE_CXX_COMPILER ${VORMELIND_ARM64_PLATFORM}/bin/${VORMELIND_TRIPLE}-clang++)
set(CMAKE_RC_COMPILER ${VORMELIND_ARM64_PLATFORM}/bin/${VORMELIND_TRIPLE}-windres)
# GNU objcopy reads no ARM64 image: the debug symbols are split with LLVM's.
find_program(CMAKE_OBJCOPY NAMES llvm-objcopy llvm-objcopy-14 REQUIRED)

# No system libraries beyond the driver's own (kernel32, user32, advapi32,
# shell32): the module links exactly its five, with -nostdlib, and CMake's
# usual list would add six it has no ARM64 import library of.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C target")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ target")

set(CMAKE_FIND_ROOT_PATH ${VORMELIND_ARM64_PLATFORM}/sysroot)
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The arm64 Wine's commands, first on PATH for every program of this tree
# that runs under Wine (see wine-run.sh).
set(VORMELIND_WINE_BIN ${VORMELIND_ARM64_WINE_BIN})
set(CMAKE_CROSSCOMPILING_EMULATOR env VORMELIND_WINE_BIN=${VORMELIND_WINE_BIN}
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
