# The project's data files (JSON), read when the build is configured: a slip
# in one stops the configuration with a message that names the file and the
# entry.

# Reads FILE, a path in the source tree, into the variable DATA (and its name
# into DATA_FILE); the build reconfigures when it changes.
macro(vormelind_data_read data file)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${file})
    file(READ ${CMAKE_SOURCE_DIR}/${file} ${data})
    set(${data}_FILE ${file})
endmacro()

function(vormelind_data_fail data what)
    message(FATAL_ERROR "${${data}_FILE}: ${what}")
endfunction()

# vormelind_data_get(OUT_VAR DATA WHERE [OPTIONAL] KEY...): the value at the
# path of KEYs in DATA, or a stop that names WHERE; with OPTIONAL, "" for a
# member that is not there.
function(vormelind_data_get out_var data where)
    set(path ${ARGN})
    list(GET path 0 first)
    set(optional FALSE)
    if(first STREQUAL "OPTIONAL")
        set(optional TRUE)
        list(REMOVE_AT path 0)
    endif()
    string(JSON value ERROR_VARIABLE error GET "${${data}}" ${path})
    if(error AND optional)
        set(value "")
    elseif(error)
        list(GET path -1 key)
        vormelind_data_fail(${data} "${where}: no \"${key}\" (${error})")
    endif()
    set(${out_var} "${value}" PARENT_SCOPE)
endfunction()

# The index of the last entry of the list KEY in DATA, or a stop when there
# is none.
function(vormelind_data_last out_var data key)
    string(JSON count ERROR_VARIABLE error LENGTH "${${data}}" ${key})
    if(error OR count EQUAL 0)
        vormelind_data_fail(${data} "no \"${key}\" list, or an empty one (${error})")
    endif()
    math(EXPR last "${count} - 1")
    set(${out_var} ${last} PARENT_SCOPE)
endfunction()
