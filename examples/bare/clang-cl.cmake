# clang-cl and lld-link for Windows in the MSVC ABI, on a Linux machine with
# no Windows SDK and no MSVC runtime (Debian's clang-cl is clang-cl-14):
#
#   cmake -S <this folder> -B build -DCMAKE_TOOLCHAIN_FILE=<this file> \
#         -DCMAKE_SYSTEM_PROCESSOR=X86 -DCMAKE_PREFIX_PATH=<kit>
#
# CMAKE_SYSTEM_PROCESSOR is X86 for the win32 kit, AMD64 for the win64 kit,
# ARM64 for the arm64 kit; without it, X86 (and another kit's package then
# says that it serves no 32-bit x86 host). Without the SDK there is no kernel32.lib or
# msvcrt.lib to link, so a host links what it makes itself (host_bare.c and
# its kernel32.lib from llvm-dlltool), and:
#   - CMake's own compiler check builds a static library, which links nothing;
#   - CMAKE_C_STANDARD_LIBRARIES is empty: CMake's default names the SDK's
#     kernel32.lib, user32.lib, gdi32.lib and others;
#   - /GS- in every compile: clang-cl's default buffer checks call
#     __security_check_cookie, which lives in the MSVC runtime.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT CMAKE_SYSTEM_PROCESSOR)
    set(CMAKE_SYSTEM_PROCESSOR X86)
endif()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "X86")
    set(bare_triple i686-pc-windows-msvc)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
    set(bare_triple x86_64-pc-windows-msvc)
elseif(CMAKE_SYSTEM_PROCESSOR STREQUAL "ARM64")
    set(bare_triple aarch64-pc-windows-msvc)
else()
    message(FATAL_ERROR "clang-cl.cmake: CMAKE_SYSTEM_PROCESSOR is ${CMAKE_SYSTEM_PROCESSOR}; "
                        "give X86 (win32 kit), AMD64 (win64 kit) or ARM64 (arm64 kit)")
endif()
# try_compile() projects see the same processor.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CMAKE_SYSTEM_PROCESSOR)

foreach(bare_tool clang-cl lld-link llvm-lib llvm-rc llvm-mt)
    string(TOUPPER "BARE_${bare_tool}" bare_var)
    string(REPLACE "-" "_" bare_var "${bare_var}")
    find_program(${bare_var} NAMES ${bare_tool} ${bare_tool}-19 ${bare_tool}-18 ${bare_tool}-17
                                   ${bare_tool}-16 ${bare_tool}-15 ${bare_tool}-14 REQUIRED)
endforeach()
set(CMAKE_C_COMPILER ${BARE_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${bare_triple})
set(CMAKE_LINKER ${BARE_LLD_LINK})
set(CMAKE_AR ${BARE_LLVM_LIB})
set(CMAKE_RC_COMPILER ${BARE_LLVM_RC})
set(CMAKE_MT ${BARE_LLVM_MT})

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C target")
set(CMAKE_C_FLAGS_INIT "/GS-")
