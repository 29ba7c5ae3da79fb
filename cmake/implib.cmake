# Import libraries and the pkg-config file for hosts not built with this
# project's MinGW-w64 toolchain, all made from the one export table:
#   lib/Vormelind.lib        MSVC-format import library (MSVC, clang-cl, lld-link)
#   kit/vormelind.pc         pkg-config file for MinGW and MSYS2 hosts (made
#                            in kit-install.cmake, with the flavour's words)
# GNU ld's own libVormelind.dll.a comes with the DLL's link.

find_program(VORMELIND_LLVM_DLLTOOL
    NAMES llvm-dlltool llvm-dlltool-19 llvm-dlltool-18 llvm-dlltool-17 llvm-dlltool-16
          llvm-dlltool-15 llvm-dlltool-14
    DOC "llvm-dlltool, which makes the MSVC-format import library")
if(NOT VORMELIND_LLVM_DLLTOOL)
    message(FATAL_ERROR "The kit's MSVC import library needs llvm-dlltool: "
                        "run scripts/install-deps.sh (Debian's llvm)")
endif()

# -m is essential: without it llvm-dlltool makes an x64 library without a
# word, and with -m i386 an i386 one for any flavour (the flavour table
# names each one's). For i386 it also decorates as MSVC's cdecl does: the
# undecorated export Add is reached as _Add and __imp__Add; x86-64 and ARM64
# names are undecorated: Add and __imp_Add.
set(VORMELIND_DLLTOOL_MACHINE ${VORMELIND_${VORMELIND_FLAVOUR}_DLLTOOL})
set(VORMELIND_MSVC_IMPLIB ${CMAKE_BINARY_DIR}/lib/Vormelind.lib)
add_custom_command(OUTPUT ${VORMELIND_MSVC_IMPLIB}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
    COMMAND ${VORMELIND_LLVM_DLLTOOL} -m ${VORMELIND_DLLTOOL_MACHINE} -d ${CMAKE_SOURCE_DIR}/exports/Vormelind.def
            -l ${VORMELIND_MSVC_IMPLIB}
    DEPENDS ${CMAKE_SOURCE_DIR}/exports/Vormelind.def
    COMMENT "MSVC-format import library lib/Vormelind.lib"
    VERBATIM)
add_custom_target(vormelind_msvc_implib ALL DEPENDS ${VORMELIND_MSVC_IMPLIB})
