# The module's flavours, one build tree each, and what tells them apart. The
# 32-bit tree is the main one: its CTest run holds every tree's tests, and its
# dist target makes every kit. The others live inside it, in the folder named
# here; the Makefile reads this table to configure and build every tree.
#
#   NAME        the flavour's name: test names and labels, dist/<name>/
#   PROCESSOR   CMAKE_SYSTEM_PROCESSOR of its toolchain file
#   DIR         its tree's folder in the main tree ("." for the main one)
#   TOOLCHAIN   its toolchain file in cmake/
#   KIT         the end of its kit's name, vormelind-<version>-<kit>
#   DLLTOOL     llvm-dlltool's -m for its MSVC import library
#   ARCH        what the kit's package and .pc file call its hosts' Windows
#   GNU_CPU     the GNU name of its processor, as in <cpu>-w64-mingw32
#   MSVC_ARCH   what MSVC calls it
#   MSYS2       MSYS2's environment for it
#   HOST_CC     the C compiler of a host's build line, in MinGW's ABI
#   HOSTS       the hosts its kit serves, as the kit's first page says it
#
# A tree's tests are named <flavour>.<name> and labelled <flavour>, except the
# main tree's, which keep their plain names.
set(VORMELIND_FLAVOUR_FIELDS NAME PROCESSOR DIR TOOLCHAIN KIT DLLTOOL ARCH GNU_CPU MSVC_ARCH MSYS2
    HOST_CC HOSTS)
set(VORMELIND_FLAVOURS
    "win32|i686|.|toolchain-i686-mingw32.cmake|win32|i386|32-bit x86|i686|x86 (Win32)|mingw32|i686-w64-mingw32-gcc|32-bit x86 programs, on 32-bit and on 64-bit Windows, and emulated on Windows on ARM"
    "x64|x86_64|x64|toolchain-x86_64-mingw32.cmake|win64|i386:x86-64|64-bit x86-64|x86_64|x64|mingw64|x86_64-w64-mingw32-gcc|64-bit x86-64 programs, on x64 Windows, and emulated on Windows on ARM"
    "arm64|aarch64|arm64|toolchain-aarch64-mingw-clang.cmake|arm64|arm64|ARM64|aarch64|ARM64|clangarm64|aarch64-w64-mingw32-clang|native ARM64 programs, on Windows on ARM")
set(VORMELIND_MAIN_FLAVOUR win32)

# Every field of every flavour as VORMELIND_<flavour>_<field> (e.g.
# VORMELIND_arm64_KIT), and the flavours' names in VORMELIND_FLAVOUR_NAMES.
set(VORMELIND_FLAVOUR_NAMES)
foreach(row ${VORMELIND_FLAVOURS})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 name)
    list(APPEND VORMELIND_FLAVOUR_NAMES ${name})
    foreach(field ${VORMELIND_FLAVOUR_FIELDS})
        list(POP_FRONT fields value)
        set(VORMELIND_${name}_${field} "${value}")
    endforeach()
endforeach()
set(VORMELIND_OTHER_FLAVOURS ${VORMELIND_FLAVOUR_NAMES})
list(REMOVE_ITEM VORMELIND_OTHER_FLAVOURS ${VORMELIND_MAIN_FLAVOUR})

# The flavour whose toolchain's processor is <processor>, in <out_var>.
function(vormelind_flavour_of out_var processor)
    set(known)
    foreach(name ${VORMELIND_FLAVOUR_NAMES})
        if(VORMELIND_${name}_PROCESSOR STREQUAL processor)
            set(${out_var} ${name} PARENT_SCOPE)
            return()
        endif()
        list(APPEND known "${name} (${VORMELIND_${name}_PROCESSOR}, cmake/${VORMELIND_${name}_TOOLCHAIN})")
    endforeach()
    list(JOIN known ", " known)
    message(FATAL_ERROR "No flavour of Vormelind.dll is built for ${processor}; configure with "
                        "the toolchain file of one of ${known}")
endfunction()
