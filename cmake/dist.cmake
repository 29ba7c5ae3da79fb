# Makes the dist folder from the installed kit:
#   cmake -DBUILD_DIR=<build> -DDIST_DIR=<out> -DWORK_DIR=<scratch> -DKIT_NAME=<name>
#         -DSOURCE_DATE_EPOCH=<seconds> -DPYTHON=<python3> -P dist.cmake
# It installs the component "kit" into <scratch>/<name>, signs its programs
# when SIGN_* is set in the environment (see kit-sign.cmake), writes the
# tree's own SHA256SUMS, zips the tree, copies the shipped files flat into
# <out> and writes SHA256SUMS over <out>.
#
# The install tree is the one list of what ships: every file in it goes into
# the zip, and every file outside FLAT_SKIP also goes flat into <out>.

cmake_minimum_required(VERSION 3.20)

foreach(var BUILD_DIR DIST_DIR WORK_DIR KIT_NAME SOURCE_DATE_EPOCH PYTHON)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "dist.cmake: -D${var}=... is needed")
    endif()
endforeach()
# The examples are a source tree of their own: they ship in the zip only.
if(NOT DEFINED FLAT_SKIP)
    set(FLAT_SKIP share/doc/Vormelind/examples)
endif()
set(tree ${WORK_DIR}/${KIT_NAME})

# sha256sum's format, so that `sha256sum -c SHA256SUMS` checks it in <dir>.
function(write_sums dir)
    set(sums "")
    foreach(name ${ARGN})
        file(SHA256 ${dir}/${name} hash)
        string(APPEND sums "${hash}  ${name}\n")
    endforeach()
    file(WRITE ${dir}/SHA256SUMS "${sums}")
endfunction()

# dist/ goes first: after a failed run it holds nothing, so that no file of
# an older kit passes for this one.
file(REMOVE_RECURSE ${DIST_DIR})
# A fresh install tree, so nothing of an older kit slips into the zip.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${tree} --component kit
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dist.cmake: installing the kit failed")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/kit-sign.cmake)
kit_sign_programs(${tree} ${WORK_DIR}/sign)

file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
list(SORT installed)

# The zip checks itself: its SHA256SUMS lists the paths below its top folder.
write_sums(${tree} ${installed})
execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/kit-zip.py
                        ${WORK_DIR}/${KIT_NAME}.zip ${SOURCE_DATE_EPOCH} ${WORK_DIR} ${KIT_NAME}
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dist.cmake: zipping the kit failed")
endif()

# The flat copies. dist/ holds what this script makes and nothing else.
set(shipped)
foreach(file ${installed})
    set(skip FALSE)
    foreach(prefix ${FLAT_SKIP})
        string(FIND "${file}" "${prefix}/" at)
        if(at EQUAL 0)
            set(skip TRUE)
        endif()
    endforeach()
    if(NOT skip)
        list(APPEND shipped ${file})
    endif()
endforeach()
file(MAKE_DIRECTORY ${DIST_DIR})
set(names ${KIT_NAME}.zip)
file(COPY ${WORK_DIR}/${KIT_NAME}.zip DESTINATION ${DIST_DIR})
foreach(file ${shipped})
    get_filename_component(name ${file} NAME)
    if(name IN_LIST names)
        message(FATAL_ERROR "dist.cmake: two shipped files are named ${name}; "
                            "dist/ holds them flat")
    endif()
    file(COPY ${tree}/${file} DESTINATION ${DIST_DIR})
    list(APPEND names ${name})
endforeach()

list(SORT names)
write_sums(${DIST_DIR} ${names})
message(STATUS "Kit: ${DIST_DIR}/${KIT_NAME}.zip")
