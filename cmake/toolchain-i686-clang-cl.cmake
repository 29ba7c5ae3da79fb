# Cross-compiles for 32-bit Windows in the MSVC ABI, with clang-cl and
# lld-link, as a host developer without MinGW would:
#   cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=<this file> -DCMAKE_PREFIX_PATH=<the kit>
# Such a consumer of the kit gets lib/Vormelind.lib. The Windows SDK and the
# C runtime are not part of this machine, so CMake's own checks compile
# without linking, and no default system libraries are named: a project
# links the import libraries it needs itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR X86)

set(VORMELIND_MSVC_TRIPLE i686-pc-windows-msvc)
set(_vormelind_llvm_versions 19 18 17 16 15 14)
foreach(_vormelind_tool clang-cl lld-link llvm-lib llvm-rc llvm-mt)
    set(_vormelind_names ${_vormelind_tool})
    foreach(_vormelind_version ${_vormelind_llvm_versions})
        list(APPEND _vormelind_names ${_vormelind_tool}-${_vormelind_version})
    endforeach()
    string(TOUPPER "VORMELIND_${_vormelind_tool}" _vormelind_var)
    string(REPLACE "-" "_" _vormelind_var "${_vormelind_var}")
    find_program(${_vormelind_var} NAMES ${_vormelind_names} REQUIRED)
endforeach()

set(CMAKE_C_COMPILER ${VORMELIND_CLANG_CL})
set(CMAKE_CXX_COMPILER ${VORMELIND_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${VORMELIND_MSVC_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${VORMELIND_MSVC_TRIPLE})
set(CMAKE_LINKER ${VORMELIND_LLD_LINK})
set(CMAKE_AR ${VORMELIND_LLVM_LIB})
set(CMAKE_RC_COMPILER ${VORMELIND_LLVM_RC})
set(CMAKE_MT ${VORMELIND_LLVM_MT})

set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C target")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "Libraries linked into every C++ target")

