# `make clean`: removes the build tree BUILD_DIR and the dist folder of the
# source tree SOURCE_DIR, and only when they are what the tree made. BUILD_DIR
# comes from the make command line or the environment, so it is removed only
# when it lies inside the source tree, is no link, and holds a CMakeCache.txt
# whose CMAKE_HOME_DIRECTORY is this source tree. Anything else is refused
# before anything is removed.
#
#   BUILD_DIR=<build tree> cmake -DSOURCE_DIR=<source tree> -P clean.cmake
set(BUILD_DIR "$ENV{BUILD_DIR}")
if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "clean.cmake: give -DSOURCE_DIR=<the source tree>")
endif()
file(REAL_PATH "${SOURCE_DIR}" source)

function(refuse why)
    message(FATAL_ERROR "make clean: not removing BUILD_DIR '${BUILD_DIR}': ${why}. It removes "
                        "only a build tree of this source tree (${source}) that lies inside it, "
                        "and nothing was removed. Remove that folder yourself if you mean to.")
endfunction()

if(BUILD_DIR STREQUAL "")
    refuse("BUILD_DIR is empty")
endif()
# Relative to the source tree, as the Makefile's commands take it.
if(IS_ABSOLUTE "${BUILD_DIR}")
    set(build "${BUILD_DIR}")
else()
    set(build "${source}/${BUILD_DIR}")
endif()
cmake_path(NORMAL_PATH build)
string(REGEX REPLACE "(.)/$" "\\1" build "${build}")

set(remove_build FALSE)
if(IS_SYMLINK "${build}")
    refuse("it is a link")
elseif(EXISTS "${build}")
    file(REAL_PATH "${build}" build_real)
    cmake_path(IS_PREFIX source "${build_real}" NORMALIZE inside)
    if(NOT inside OR build_real STREQUAL source)
        refuse("it is not a folder inside the source tree")
    endif()
    if(NOT EXISTS "${build_real}/CMakeCache.txt")
        refuse("it holds no CMakeCache.txt: no build tree")
    endif()
    file(STRINGS "${build_real}/CMakeCache.txt" home REGEX "^CMAKE_HOME_DIRECTORY:INTERNAL=")
    string(REGEX REPLACE "^CMAKE_HOME_DIRECTORY:INTERNAL=" "" home "${home}")
    if(home STREQUAL "" OR NOT IS_DIRECTORY "${home}")
        refuse("its CMakeCache.txt names no source tree")
    endif()
    file(REAL_PATH "${home}" home)
    if(NOT home STREQUAL source)
        refuse("it is the build tree of ${home}")
    endif()
    set(remove_build TRUE)
endif()

# The dist folder that `make dist` makes; a link there is removed, not
# followed.
set(dist "${source}/dist")
if(remove_build)
    file(REMOVE_RECURSE "${build_real}")
endif()
if(IS_SYMLINK "${dist}")
    file(REMOVE "${dist}")
elseif(EXISTS "${dist}")
    file(REMOVE_RECURSE "${dist}")
endif()
