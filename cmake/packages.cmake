# Makes the packages of other ecosystems' package managers (NuGet, npm,
# Python wheels, ...) from the installed kits, in script mode:
#   cmake -DKITS=<kit name>|<install tree>,... -DOUT_DIR=<out> -DWORK_DIR=<scratch>
#         -DSOURCE_DATE_EPOCH=<seconds> -DPYTHON=<python3> -P packages.cmake
# dist.cmake calls it with the kits it has just installed (and signed), and
# the release baseline with the kits it builds, so both see the same bytes.
#
# Each package is cmake/package-<name>.cmake, listed in VORMELIND_PACKAGES
# below and included here in turn, with:
#   VORMELIND_PACKAGE_KIT_<flavour>  the install tree of that flavour's kit
#                                    (flavours as in cmake/flavours.cmake)
#   PACKAGE_OUT                      <out>/<name>, made empty: every file the
#                                    script leaves in it ships, in dist/<name>/
#   PACKAGE_WORK                     <scratch>/<name>, made empty, for the rest
# SOURCE_DIR, the source tree; VERSION, the kits' version (from their names,
# vormelind-<version>-<kit>); and SOURCE_DATE_EPOCH and PYTHON as given. A script
# that fails stops with message(FATAL_ERROR) naming what to do.
cmake_minimum_required(VERSION 3.21)

set(VORMELIND_PACKAGES npm wheel nuget)

foreach(var KITS OUT_DIR WORK_DIR SOURCE_DATE_EPOCH PYTHON)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "packages.cmake: -D${var}=... is needed")
    endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/flavours.cmake)
string(REPLACE "," ";" KITS "${KITS}")
get_filename_component(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
list(GET KITS 0 first_kit)
if(NOT first_kit MATCHES "^vormelind-([0-9.]+)-[^|]+[|]")
    message(FATAL_ERROR "packages.cmake: ${first_kit} is not vormelind-<version>-<kit>|<tree>")
endif()
set(VERSION ${CMAKE_MATCH_1})

# Each kit's flavour, by the end of its name (vormelind-<version>-<kit>).
foreach(kit ${KITS})
    string(REPLACE "|" ";" kit "${kit}")
    list(GET kit 0 kit_name)
    list(GET kit 1 kit_tree)
    set(found FALSE)
    foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
        if(kit_name STREQUAL "vormelind-${VERSION}-${VORMELIND_${flavour}_KIT}")
            set(VORMELIND_PACKAGE_KIT_${flavour} ${kit_tree})
            set(found TRUE)
        endif()
    endforeach()
    if(NOT found)
        message(FATAL_ERROR "packages.cmake: ${kit_name} is no flavour's kit (cmake/flavours.cmake)")
    endif()
endforeach()
foreach(flavour ${VORMELIND_FLAVOUR_NAMES})
    if(NOT DEFINED VORMELIND_PACKAGE_KIT_${flavour})
        message(FATAL_ERROR "packages.cmake: no ${flavour} kit given; the packages hold every flavour")
    endif()
endforeach()

file(REMOVE_RECURSE ${OUT_DIR})
foreach(package ${VORMELIND_PACKAGES})
    set(PACKAGE_OUT ${OUT_DIR}/${package})
    set(PACKAGE_WORK ${WORK_DIR}/${package})
    file(REMOVE_RECURSE ${PACKAGE_WORK})
    file(MAKE_DIRECTORY ${PACKAGE_OUT} ${PACKAGE_WORK})
    include(${CMAKE_CURRENT_LIST_DIR}/package-${package}.cmake)
endforeach()
