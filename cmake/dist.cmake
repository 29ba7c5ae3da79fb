# Makes the dist folder from the installed kit:
#   cmake -DBUILD_DIR=<build> -DDIST_DIR=<out> -DWORK_DIR=<scratch> -DKIT_NAME=<name> -P dist.cmake
# It installs the component "kit" into <scratch>/<name>, copies the shipped
# files flat into <out>, zips the install tree and writes SHA256SUMS over <out>.
#
# The install tree is the one list of what ships: every file in it goes into
# the zip, and every file outside FLAT_SKIP also goes flat into <out>.

cmake_minimum_required(VERSION 3.20)

foreach(var BUILD_DIR DIST_DIR WORK_DIR KIT_NAME)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "dist.cmake: -D${var}=... is needed")
    endif()
endforeach()
# The examples are a source tree of their own: they ship in the zip only.
if(NOT DEFINED FLAT_SKIP)
    set(FLAT_SKIP share/doc/Vormelind/examples)
endif()
set(tree ${WORK_DIR}/${KIT_NAME})

# A fresh install tree, so nothing of an older kit slips into the zip.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${tree} --component kit
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dist.cmake: installing the kit failed")
endif()
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
list(SORT installed)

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
file(REMOVE_RECURSE ${DIST_DIR})
file(MAKE_DIRECTORY ${DIST_DIR})
set(names)
foreach(file ${shipped})
    get_filename_component(name ${file} NAME)
    if(name IN_LIST names)
        message(FATAL_ERROR "dist.cmake: two shipped files are named ${name}; "
                            "dist/ holds them flat")
    endif()
    file(COPY ${tree}/${file} DESTINATION ${DIST_DIR})
    list(APPEND names ${name})
endforeach()

# One zip of the whole install tree, under one top folder.
file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE ${WORK_DIR} ${tree}/*)
list(SORT entries)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${DIST_DIR}/${KIT_NAME}.zip --format=zip
                        -- ${entries}
    WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dist.cmake: zipping the kit failed")
endif()
list(APPEND names ${KIT_NAME}.zip)

# In the format of sha256sum, so that `sha256sum -c SHA256SUMS` checks it.
list(SORT names)
set(sums "")
foreach(name ${names})
    file(SHA256 ${DIST_DIR}/${name} hash)
    string(APPEND sums "${hash}  ${name}\n")
endforeach()
file(WRITE ${DIST_DIR}/SHA256SUMS "${sums}")
message(STATUS "Kit: ${DIST_DIR}/${KIT_NAME}.zip")
