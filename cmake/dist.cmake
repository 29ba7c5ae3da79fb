# Makes the dist folder from the installed kits:
#   cmake "-DKITS=<name>|<build>|<flat>;..." -DDIST_DIR=<out> -DWORK_DIR=<scratch>
#         -DSOURCE_DATE_EPOCH=<seconds> -DCOMMIT=<id> -DPYTHON=<python3> -P dist.cmake
# For each kit it installs the component "kit" of the build tree <build> into
# <scratch>/<name>, signs its programs when SIGN_* is set in the environment
# (see kit-sign.cmake), writes the commit into the tree's COMMIT file and the
# tree's own SHA256SUMS, zips the tree into <name>.zip and copies the shipped
# files flat into the folder <flat> of <out> ("." for <out> itself). The
# component "symbols" (the programs' debug files) goes the same way into
# <name>-symbols.zip, without flat copies. Then packages.cmake makes the
# other ecosystems' packages from the kits' trees into <out>/<package>/.
# Last it writes SHA256SUMS over all of <out>.
#
# Each install tree is the one list of what its kit ships: every file in it
# goes into the zip, and every file outside FLAT_SKIP also goes flat into
# <out>/<flat>.
#
# The new dist folder is made whole in <scratch>/dist and takes the place of
# <out> only at the end. <out> goes first: after a failed run (a kit that does
# not install, a signature refused) there is no <out> at all, neither half a
# new one nor an older kit's files that could pass for this one.

cmake_minimum_required(VERSION 3.21)

foreach(var KITS DIST_DIR WORK_DIR SOURCE_DATE_EPOCH COMMIT PYTHON)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "dist.cmake: -D${var}=... is needed")
    endif()
endforeach()
# The examples are a source tree of their own: they ship in the zip only.
if(NOT DEFINED FLAT_SKIP)
    set(FLAT_SKIP share/doc/Vormelind/examples)
endif()
set(staging ${WORK_DIR}/dist)

# sha256sum's format, so that `sha256sum -c SHA256SUMS` checks it in <dir>.
function(write_sums dir)
    set(sums "")
    foreach(name ${ARGN})
        file(SHA256 ${dir}/${name} hash)
        string(APPEND sums "${hash}  ${name}\n")
    endforeach()
    file(WRITE ${dir}/SHA256SUMS "${sums}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/kit-sign.cmake)

# The install tree <zip name> of the component <component> of <build>, with
# its COMMIT and SHA256SUMS, zipped into <staging>/<zip name>.zip; programs
# signed first when <sign> is TRUE. Sets <out_installed> to the tree's files.
function(dist_zip zip_name build component sign out_installed)
    set(tree ${WORK_DIR}/${zip_name})
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${build} --prefix ${tree}
                            --component ${component}
        RESULT_VARIABLE rc OUTPUT_QUIET)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dist.cmake: installing the kit ${zip_name} from ${build} failed")
    endif()
    if(sign)
        kit_sign_programs(${tree} ${WORK_DIR}/sign)
    endif()
    # The commit it was built from, beside SHA256SUMS.
    file(WRITE ${tree}/COMMIT "${COMMIT}\n")

    file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${tree} ${tree}/*)
    list(SORT installed)
    # The zip checks itself: its SHA256SUMS lists the paths below its top folder.
    write_sums(${tree} ${installed})
    execute_process(COMMAND ${PYTHON} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/kit-zip.py
                            ${staging}/${zip_name}.zip ${SOURCE_DATE_EPOCH} ${WORK_DIR} ${zip_name}
        RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "dist.cmake: zipping ${zip_name} failed")
    endif()
    set(${out_installed} ${installed} PARENT_SCOPE)
endfunction()

# One kit: its install tree, signed, zipped into the staging folder with
# its symbols zip beside it, and its shipped files flat in <staging>/<flat>.
# Appends what it put into the staging folder to `dist_files`.
function(dist_kit name build flat)
    set(tree ${WORK_DIR}/${name})
    dist_zip(${name} ${build} kit TRUE installed)
    # The debug files belong to the programs as built, before any signature:
    # the signature leaves the debug link as it is.
    dist_zip(${name}-symbols ${build} symbols FALSE symbols)
    set(files ${dist_files} ${name}.zip ${name}-symbols.zip)

    # The flat copies, one folder of them per kit.
    if(flat STREQUAL ".")
        set(flat_dir ${staging})
        set(flat_prefix "")
    else()
        set(flat_dir ${staging}/${flat})
        set(flat_prefix ${flat}/)
    endif()
    file(MAKE_DIRECTORY ${flat_dir})
    set(names)
    foreach(file ${installed})
        set(skip FALSE)
        foreach(prefix ${FLAT_SKIP})
            string(FIND "${file}" "${prefix}/" at)
            if(at EQUAL 0)
                set(skip TRUE)
            endif()
        endforeach()
        if(skip)
            continue()
        endif()
        get_filename_component(name ${file} NAME)
        if(name IN_LIST names OR "${flat_prefix}${name}" IN_LIST files)
            message(FATAL_ERROR "dist.cmake: two shipped files are named ${flat_prefix}${name}; "
                                "dist/ holds them flat")
        endif()
        file(COPY ${tree}/${file} DESTINATION ${flat_dir})
        list(APPEND names ${name})
        list(APPEND files ${flat_prefix}${name})
    endforeach()
    set(dist_files ${files} PARENT_SCOPE)
endfunction()

# DIST_DIR may name any folder (VORMELIND_DIST_DIR): it is removed only
# when it is none, holds no file, or is a dist folder as this script leaves
# it, whose SHA256SUMS names every file in it. Anything else is refused
# before anything is removed.
function(dist_refuse_foreign dir)
    set(why "")
    if(IS_SYMLINK "${dir}")
        set(why "it is a link")
    elseif(NOT EXISTS "${dir}")
        return()
    elseif(NOT IS_DIRECTORY "${dir}")
        set(why "it is not a folder")
    else()
        file(GLOB_RECURSE found LIST_DIRECTORIES false RELATIVE "${dir}" "${dir}/*")
        if(NOT found)
            return()
        endif()
        set(named "")
        if(EXISTS "${dir}/SHA256SUMS" AND NOT IS_SYMLINK "${dir}/SHA256SUMS")
            file(STRINGS "${dir}/SHA256SUMS" lines)
            foreach(line ${lines})
                string(REGEX REPLACE "^[0-9a-f]+ [ *]" "" name "${line}")
                list(APPEND named "${name}")
            endforeach()
        endif()
        list(REMOVE_ITEM found SHA256SUMS)
        foreach(file ${found})
            if(NOT file IN_LIST named)
                set(why "its SHA256SUMS does not name ${file}: it is no folder that make dist left")
                break()
            endif()
        endforeach()
    endif()
    if(why)
        message(FATAL_ERROR "dist.cmake: not removing ${dir} (VORMELIND_DIST_DIR): ${why}. "
                            "`make dist` replaces only a dist folder of its own; name a folder "
                            "that does not exist yet. Nothing was removed.")
    endif()
endfunction()

# dist/ goes first (see above); fresh install trees and a fresh staging
# folder, so that nothing of an older kit slips in.
dist_refuse_foreign(${DIST_DIR})
dist_refuse_foreign(${DIST_DIR}.partial)
file(REMOVE_RECURSE ${DIST_DIR})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${staging})
set(dist_files)
set(kit_names)
set(package_kits)
foreach(kit ${KITS})
    string(REPLACE "|" ";" kit "${kit}")
    list(LENGTH kit fields)
    if(NOT fields EQUAL 3)
        message(FATAL_ERROR "dist.cmake: a kit is <name>|<build tree>|<flat folder>, not ${kit}")
    endif()
    list(GET kit 0 name)
    list(GET kit 1 build)
    list(GET kit 2 flat)
    dist_kit(${name} ${build} ${flat})
    list(APPEND kit_names ${name})
    list(APPEND package_kits "${name}|${WORK_DIR}/${name}")
endforeach()

# The packages, from the same (signed) trees as the zips.
string(REPLACE ";" "," package_kits "${package_kits}")
execute_process(COMMAND ${CMAKE_COMMAND} -DKITS=${package_kits} -DOUT_DIR=${WORK_DIR}/packages
                        -DWORK_DIR=${WORK_DIR}/package-work
                        -DSOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH} -DPYTHON=${PYTHON}
                        -P ${CMAKE_CURRENT_LIST_DIR}/packages.cmake
    RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dist.cmake: making the packages failed (packages.cmake above)")
endif()
file(GLOB_RECURSE package_files LIST_DIRECTORIES false RELATIVE ${WORK_DIR}/packages
    ${WORK_DIR}/packages/*)
foreach(file ${package_files})
    get_filename_component(dir ${staging}/${file} DIRECTORY)
    file(COPY ${WORK_DIR}/packages/${file} DESTINATION ${dir})
    list(APPEND dist_files ${file})
endforeach()

list(SORT dist_files)
write_sums(${staging} ${dist_files})

# Into place in one step where the two folders share a file system, else
# copied beside it and then renamed.
get_filename_component(dist_parent ${DIST_DIR} DIRECTORY)
file(MAKE_DIRECTORY ${dist_parent})
file(RENAME ${staging} ${DIST_DIR} RESULT rc)
if(NOT rc EQUAL 0)
    set(beside ${DIST_DIR}.partial)
    file(REMOVE_RECURSE ${beside})
    file(COPY ${staging}/ DESTINATION ${beside})
    file(RENAME ${beside} ${DIST_DIR})
    file(REMOVE_RECURSE ${staging})
endif()
foreach(name ${kit_names})
    message(STATUS "Kit: ${DIST_DIR}/${name}.zip")
endforeach()
