# The stand-in module of the load row: one that imports what Vormelind.dll
# imports, from the same DLLs, and does nothing else (no entry point). Its
# source is made from the module's own import table, so the two cannot
# drift apart; the built stand-in is held against the module after its link.
#
#   cmake -DMODE=generate -DREADOBJ=<llvm-readobj> -DMODULE=<Vormelind.dll>
#         -DOUTPUT=<stand_in.c> -P stand_in.cmake
#   cmake -DMODE=check -DREADOBJ=<llvm-readobj> -DMODULE=<Vormelind.dll>
#         -DSTAND_IN=<stand-in dll> -P stand_in.cmake

# "DLL!function" for each import of the image, in the table's order.
function(read_imports out_var image)
    execute_process(COMMAND ${READOBJ} --coff-imports ${image}
        RESULT_VARIABLE rc OUTPUT_VARIABLE dump ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "llvm-readobj --coff-imports ${image} failed: ${err}")
    endif()
    string(REPLACE "\n" ";" lines "${dump}")
    set(imports "")
    set(dll "")
    foreach(line ${lines})
        if(line MATCHES "^  Name: (.+)$")
            set(dll ${CMAKE_MATCH_1})
        elseif(line MATCHES "^  Symbol: ([A-Za-z_][A-Za-z0-9_]*) \\([0-9]+\\)$")
            list(APPEND imports "${dll}!${CMAKE_MATCH_1}")
        elseif(line MATCHES "^  Symbol:")
            # By ordinal, or a name C cannot spell: the stand-in cannot import it.
            message(FATAL_ERROR "${image}: an import the stand-in cannot make: ${line}")
        endif()
    endforeach()
    if(NOT imports)
        message(FATAL_ERROR "${image} imports nothing, or llvm-readobj said:\n${dump}")
    endif()
    set(${out_var} ${imports} PARENT_SCOPE)
endfunction()

read_imports(module_imports ${MODULE})

if(MODE STREQUAL "generate")
    set(body "")
    foreach(import ${module_imports})
        string(REGEX REPLACE "^.*!" "" name ${import})
        string(APPEND body "    rgpfn[i++] = (PFN_ANY)${name};\n")
    endforeach()
    list(LENGTH module_imports count)
    # The headers that declare what the module calls; an import that none
    # declares fails the stand-in's compile (implicit declarations are errors).
    file(WRITE ${OUTPUT}
"/* Made by bench/stand_in.cmake from the import table of Vormelind.dll. */
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef void (*PFN_ANY)(void);

/* Never called, not exported: its references alone make the import table. */
void StandInReferences(PFN_ANY rgpfn[${count}]);
void StandInReferences(PFN_ANY rgpfn[${count}])
{
    int i = 0;
${body}}
")
elseif(MODE STREQUAL "check")
    read_imports(stand_in_imports ${STAND_IN})
    if(NOT stand_in_imports STREQUAL module_imports)
        string(REPLACE ";" "\n  " want "${module_imports}")
        string(REPLACE ";" "\n  " got "${stand_in_imports}")
        message(FATAL_ERROR "${STAND_IN} does not import what ${MODULE} imports; "
                            "see bench/stand_in.cmake.\nThe module:\n  ${want}\n"
                            "The stand-in:\n  ${got}")
    endif()
else()
    message(FATAL_ERROR "MODE is generate or check, not '${MODE}'")
endif()
