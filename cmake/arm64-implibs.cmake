# The ARM64 module's import libraries of the five system DLLs it imports,
# made by llvm-dlltool -m arm64 from .def files, so that it links no runtime
# and needs none to be built. The names come from the x86-64 MinGW-w64 import
# libraries (the same DLLs export the same names on ARM64): every __imp_Name
# with a Name beside it is code, one without is DATA. lld does no stdcall
# fixup on ARM64, and ARM64 names are undecorated anyway.
#
# Included by the ARM64 tree, it gives vormelind_arm64_system_libs: the
# libraries' folder first on the link line, so that -lkernel32 and the like
# find these before any runtime's. Run as a script it makes one library:
#   cmake -DDLL=kernel32 -DSOURCE=<x86-64 libkernel32.a> -DNM=... -DDLLTOOL=...
#         -DOUT=<dir> -P arm64-implibs.cmake

if(CMAKE_SCRIPT_MODE_FILE)
    cmake_minimum_required(VERSION 3.20)
    execute_process(COMMAND ${NM} --defined-only ${SOURCE}
        RESULT_VARIABLE rc OUTPUT_VARIABLE symbols ERROR_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "arm64-implibs.cmake: ${NM} cannot read ${SOURCE}")
    endif()
    string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
    set(imports)
    set(code)
    foreach(line ${lines})
        if(line MATCHES "^[0-9a-f]+ I __imp_([^ ]+)$")
            list(APPEND imports ${CMAKE_MATCH_1})
        elseif(line MATCHES "^[0-9a-f]+ T ([^ ]+)$")
            list(APPEND code ${CMAKE_MATCH_1})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES imports)
    list(SORT imports)
    if(NOT imports)
        message(FATAL_ERROR "arm64-implibs.cmake: ${SOURCE} names no import of ${DLL}.dll")
    endif()
    set(def "LIBRARY \"${DLL}.dll\"\nEXPORTS\n")
    string(JOIN ";" code ";" ${code} ";")
    foreach(name ${imports})
        string(FIND "${code}" ";${name};" at)
        if(NOT at EQUAL -1)
            string(APPEND def "    ${name}\n")
        else()
            string(APPEND def "    ${name} DATA\n")
        endif()
    endforeach()
    file(WRITE ${OUT}/${DLL}.def "${def}")
    execute_process(COMMAND ${DLLTOOL} -m arm64 -d ${OUT}/${DLL}.def -l ${OUT}/lib${DLL}.a
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "arm64-implibs.cmake: llvm-dlltool failed for ${DLL}.dll")
    endif()
    return()
endif()

find_program(VORMELIND_LLVM_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
find_program(VORMELIND_ARM64_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(arm64_implib_dir ${CMAKE_BINARY_DIR}/arm64-system)
set(arm64_implibs)
foreach(dll kernel32 user32 ole32 oleaut32 msvcrt)
    set(source /usr/x86_64-w64-mingw32/lib/lib${dll}.a)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "The ARM64 module's import library of ${dll}.dll is made from "
                            "${source}: run scripts/install-deps.sh (Debian's mingw-w64-x86-64-dev)")
    endif()
    add_custom_command(OUTPUT ${arm64_implib_dir}/lib${dll}.a
        COMMAND ${CMAKE_COMMAND} -E make_directory ${arm64_implib_dir}
        COMMAND ${CMAKE_COMMAND} -DDLL=${dll} -DSOURCE=${source} -DNM=${VORMELIND_LLVM_NM}
                -DDLLTOOL=${VORMELIND_ARM64_DLLTOOL} -DOUT=${arm64_implib_dir}
                -P ${CMAKE_CURRENT_LIST_FILE}
        DEPENDS ${source} ${CMAKE_CURRENT_LIST_FILE}
        COMMENT "ARM64 import library of ${dll}.dll"
        VERBATIM)
    list(APPEND arm64_implibs ${arm64_implib_dir}/lib${dll}.a)
endforeach()
add_custom_target(vormelind_arm64_implibs DEPENDS ${arm64_implibs})
add_library(vormelind_arm64_system_libs INTERFACE)
add_dependencies(vormelind_arm64_system_libs vormelind_arm64_implibs)
target_link_options(vormelind_arm64_system_libs INTERFACE -L${arm64_implib_dir})
target_link_libraries(vormelind_arm64_system_libs INTERFACE ${arm64_implibs})
