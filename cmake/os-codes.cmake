# The OS codes, read as data from include/os_codes.json when the build is
# configured, and checked there, so that a slip in it stops the configuration
# with a message that names the entry.
#
# Sets VORMELIND_OS_CODE_DEFINES and VORMELIND_OS_FAMILY_DEFINES, the
# #define lines of the public header (include/vormelind.h.in), and makes
# VORMELIND_GENERATED_DIR/os_codes_table.h, the same codes and the versions
# the table answers 0 for, as C++ for the unit tests.
include(${CMAKE_CURRENT_LIST_DIR}/data-file.cmake)
vormelind_data_read(os_codes_json include/os_codes.json)

# The #define lines of one list, each comment one space past the longest
# definition, as clang-format aligns them. DIGITS is the code's hex digits.
function(vormelind_os_codes_defines out_var list_name digits)
    vormelind_data_last(last os_codes_json ${list_name})
    set(width 0)
    set(seen_constants "")
    set(seen_codes "")
    foreach(i RANGE ${last})
        vormelind_data_get(constant os_codes_json
            "${list_name} ${i} (from 0)" ${list_name} ${i} constant)
        set(where "${list_name} ${i} (from 0), ${constant}")
        vormelind_data_get(code os_codes_json "${where}" ${list_name} ${i} code)
        vormelind_data_get(comment os_codes_json "${where}" ${list_name} ${i} header)
        if(NOT constant MATCHES "^VORMELIND_OS_[A-Z0-9_]+$")
            vormelind_data_fail(os_codes_json "${where}: a constant is VORMELIND_OS_ and capitals, "
                                    "digits or underscores")
        endif()
        if(NOT code MATCHES "^0x[0-9A-F]+$")
            vormelind_data_fail(os_codes_json
                "${where}: code \"${code}\" is not 0x and capital hex digits")
        endif()
        string(LENGTH ${code} length)
        math(EXPR want "${digits} + 2")
        if(NOT length EQUAL want)
            vormelind_data_fail(os_codes_json
                "${where}: code \"${code}\" wants ${digits} hex digits")
        endif()
        if(constant IN_LIST seen_constants OR code IN_LIST seen_codes)
            vormelind_data_fail(os_codes_json "${where}: the constant or the code is there twice")
        endif()
        list(APPEND seen_constants ${constant})
        list(APPEND seen_codes ${code})
        set(define_${i} "#define ${constant} ${code}UL")
        set(comment_${i} "${comment}")
        string(LENGTH "${define_${i}}" length)
        if(length GREATER width)
            set(width ${length})
        endif()
    endforeach()
    set(lines "")
    foreach(i RANGE ${last})
        string(LENGTH "${define_${i}}" length)
        math(EXPR pad "${width} - ${length} + 1")
        string(REPEAT " " ${pad} spaces)
        string(APPEND lines "${define_${i}}${spaces}/* ${comment_${i}} */\n")
    endforeach()
    string(REGEX REPLACE "\n$" "" lines "${lines}")
    set(${out_var} "${lines}" PARENT_SCOPE)
    set(${out_var}_CONSTANTS ${seen_constants} PARENT_SCOPE)
endfunction()

# C++ rows {"NAME", NAME} of constants.
function(vormelind_os_codes_rows out_var)
    set(rows "")
    foreach(constant ${ARGN})
        string(APPEND rows "    {\"${constant}\", ${constant}},\n")
    endforeach()
    set(${out_var} "${rows}" PARENT_SCOPE)
endfunction()

# C++ rows of the versions the table answers 0 for.
function(vormelind_os_codes_unknown out_var)
    vormelind_data_last(last os_codes_json unknown)
    set(rows "")
    foreach(i RANGE ${last})
        vormelind_data_get(name os_codes_json "unknown ${i} (from 0)" unknown ${i} name)
        set(where "unknown ${i} (from 0), ${name}")
        vormelind_data_get(platform os_codes_json "${where}" unknown ${i} platform)
        vormelind_data_get(version os_codes_json "${where}" unknown ${i} version)
        vormelind_data_get(type os_codes_json "${where}" OPTIONAL unknown ${i} type)
        if(NOT name MATCHES "^[A-Za-z0-9_]+$")
            vormelind_data_fail(os_codes_json "${where}: a name is letters, digits and underscores")
        endif()
        set(platform_nt VER_PLATFORM_WIN32_NT)
        set(platform_9x VER_PLATFORM_WIN32_WINDOWS)
        set(platform_win32s VER_PLATFORM_WIN32s)
        if(NOT DEFINED platform_${platform})
            vormelind_data_fail(os_codes_json
                "${where}: platform \"${platform}\" is none of nt, 9x, win32s")
        endif()
        if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)$")
            vormelind_data_fail(os_codes_json "${where}: version \"${version}\" is not major.minor")
        endif()
        set(type_ 0)
        set(type_workstation VER_NT_WORKSTATION)
        set(type_server VER_NT_SERVER)
        set(type_domain_controller VER_NT_DOMAIN_CONTROLLER)
        if(NOT DEFINED type_${type})
            vormelind_data_fail(os_codes_json
                "${where}: type \"${type}\" is none of workstation, server, "
                "domain_controller")
        endif()
        string(APPEND rows "    {\"${name}\", ${platform_${platform}}, ${CMAKE_MATCH_1}, "
                           "${CMAKE_MATCH_2}, ${type_${type}}},\n")
    endforeach()
    set(${out_var} "${rows}" PARENT_SCOPE)
endfunction()

vormelind_os_codes_defines(VORMELIND_OS_CODE_DEFINES codes 8)
vormelind_os_codes_defines(VORMELIND_OS_FAMILY_DEFINES families 4)
vormelind_os_codes_rows(os_code_rows ${VORMELIND_OS_CODE_DEFINES_CONSTANTS})
vormelind_os_codes_rows(os_family_rows ${VORMELIND_OS_FAMILY_DEFINES_CONSTANTS})
vormelind_os_codes_unknown(os_unknown_rows)
file(CONFIGURE OUTPUT ${VORMELIND_GENERATED_DIR}/os_codes_table.h CONTENT
"// Made from include/os_codes.json when the build is configured: edit that.
#pragma once

#include <windows.h>

#include \"vormelind.h\"

namespace vormelind_test
{

struct OsConstant {
    const char *pszName;
    unsigned long dwValue;
};

// Every code constant and every family constant of the header.
const OsConstant OS_CODES[] = {
@os_code_rows@};
const OsConstant OS_FAMILIES[] = {
@os_family_rows@};

// A kind of version that GetOSVer answers 0 for.
struct OsUnknownVersion {
    const char *pszName;
    DWORD dwPlatformId;
    DWORD dwMajor;
    DWORD dwMinor;
    BYTE bProductType; // 0: whatever the product type
};

const OsUnknownVersion OS_UNKNOWN_VERSIONS[] = {
@os_unknown_rows@};

} // namespace vormelind_test
" @ONLY)
