# One time stamp for everything that ships, so that two builds of one commit
# give the same bytes wherever and whenever they run; and the commit itself,
# which every kit names.
#
# VORMELIND_SOURCE_DATE_EPOCH is SOURCE_DATE_EPOCH from the environment when
# set; else the time of the last commit; outside a git checkout a fixed time
# (1980-01-01, the earliest a zip entry can hold). It is worked out at
# configure time, and a new commit re-runs the configure step (the build
# depends on the git files that name the commit).
#
# ld writes SOURCE_DATE_EPOCH from its environment into the PE header (and
# so its checksum) and the export directory, so every link of a shipped
# program runs through `env SOURCE_DATE_EPOCH=...`; the dist script gets the
# same value for the zip.

set(VORMELIND_FALLBACK_EPOCH 315532800)

function(vormelind_git_epoch out_var)
    set(${out_var} "" PARENT_SCOPE)
    find_package(Git QUIET)
    if(NOT GIT_FOUND)
        return()
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        RESULT_VARIABLE rc OUTPUT_VARIABLE epoch ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT rc EQUAL 0)
        return()
    endif()
    # A new commit moves HEAD or the branch it names (loose or packed).
    foreach(name HEAD packed-refs)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${name}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        list(APPEND watched ${path})
    endforeach()
    execute_process(COMMAND ${GIT_EXECUTABLE} symbolic-ref -q HEAD
        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE ref ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(ref)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${ref}
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            OUTPUT_VARIABLE path ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        list(APPEND watched ${path})
    endif()
    foreach(path ${watched})
        if(EXISTS ${path})
            set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
        endif()
    endforeach()
    set(${out_var} ${epoch} PARENT_SCOPE)
endfunction()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(VORMELIND_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
    set(epoch_origin "SOURCE_DATE_EPOCH")
else()
    vormelind_git_epoch(VORMELIND_SOURCE_DATE_EPOCH)
    set(epoch_origin "the last commit")
    if(VORMELIND_SOURCE_DATE_EPOCH STREQUAL "")
        set(VORMELIND_SOURCE_DATE_EPOCH ${VORMELIND_FALLBACK_EPOCH})
        set(epoch_origin "no git checkout: the fixed time")
    endif()
endif()
# It goes onto a command line: digits only.
if(NOT VORMELIND_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be seconds since 1970, "
                        "not '${VORMELIND_SOURCE_DATE_EPOCH}'")
endif()
message(STATUS "Release time stamp: ${VORMELIND_SOURCE_DATE_EPOCH} (${epoch_origin})")
unset(epoch_origin)

# The launcher for every link of a shipped program (see kit-install.cmake).
# Only those get it: a new commit then relinks what ships, not every test.
set(VORMELIND_LINK_LAUNCHER
    "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${VORMELIND_SOURCE_DATE_EPOCH}")

# The commit the kits are built from: VORMELIND_SOURCE_COMMIT from the
# environment when set (a build outside git, or one that must name a fixed
# commit, as the release baseline does); else HEAD's full id, with
# "-modified" when tracked files differ from it as the build is configured
# (every make target configures first); outside a git checkout "unknown". The
# probe's --version prints it and each kit has it in its COMMIT file.
if(DEFINED ENV{VORMELIND_SOURCE_COMMIT})
    set(VORMELIND_SOURCE_COMMIT "$ENV{VORMELIND_SOURCE_COMMIT}")
else()
    set(VORMELIND_SOURCE_COMMIT unknown)
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --verify -q HEAD
            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
            RESULT_VARIABLE rc OUTPUT_VARIABLE commit ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(rc EQUAL 0 AND commit)
            set(VORMELIND_SOURCE_COMMIT ${commit})
            execute_process(COMMAND ${GIT_EXECUTABLE} status --porcelain --untracked-files=no
                WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
                OUTPUT_VARIABLE changes ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(changes)
                string(APPEND VORMELIND_SOURCE_COMMIT -modified)
            endif()
        endif()
    endif()
endif()
# It goes into a C string and a file name's neighbour: a plain word only.
if(NOT VORMELIND_SOURCE_COMMIT MATCHES "^[0-9A-Za-z._-]+$")
    message(FATAL_ERROR "VORMELIND_SOURCE_COMMIT must be a commit id, "
                        "not '${VORMELIND_SOURCE_COMMIT}'")
endif()
message(STATUS "Commit: ${VORMELIND_SOURCE_COMMIT}")
