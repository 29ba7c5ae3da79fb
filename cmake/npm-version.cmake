# npm's version of the module's version. npm's versions have three parts:
# MAJOR.MINOR.BUILD.REVISION becomes MAJOR.MINOR.(BUILD * 100000 + REVISION).
# Both numbers are 16-bit in the version resource, so every version has its
# own npm version, in the same order, and none is a prerelease (npm sorts
# those before the release) or carries build metadata (npm drops it, and with
# it the fourth part). docs/other-languages.md states the rule for users.
#
# package-npm.cmake calls the function; run as a script it prints one:
#   cmake -DVERSION=1.1.0.1 -P npm-version.cmake      (prints 1.1.1)

function(vormelind_npm_version out_var version)
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "npm-version.cmake: the version ${version} is not "
                            "MAJOR.MINOR.BUILD.REVISION")
    endif()
    set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    foreach(part ${parts})
        if(part GREATER 65535 OR part MATCHES "^0[0-9]")
            message(FATAL_ERROR "npm-version.cmake: ${version} has a part above 65535 or with "
                                "a leading zero, which no version resource holds")
        endif()
    endforeach()
    list(GET parts 0 major)
    list(GET parts 1 minor)
    list(GET parts 2 build)
    list(GET parts 3 revision)
    math(EXPR patch "${build} * 100000 + ${revision}")
    set(${out_var} ${major}.${minor}.${patch} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    vormelind_npm_version(npm_version "${VERSION}")
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${npm_version})
endif()
