# The file ladder's table, read as data from tests/support/ladder.json when the
# build is configured, and checked there, so that a slip in it stops the
# configuration with a message that names the row.
#
# Makes VORMELIND_GENERATED_DIR/ladder_data.h, the C++ rows that
# tests/support/ladder_table.h includes, and sets for the suites (tests/dx
# makes its fixtures from them):
#   VORMELIND_LADDER_STEP_COUNT
#   VORMELIND_LADDER_STEP_<i>_FILE, _KIND (plain, gated, readable),
#   _THRESHOLD and _THRESHOLD5 (a.b.c.d; 0.0.0.0 where the kind has none),
#   for i from 0.
include(${CMAKE_CURRENT_LIST_DIR}/data-file.cmake)
vormelind_data_read(ladder_json tests/support/ladder.json)

# a.b.c.d, each part a WORD, into "a, b, c, d" for C++.
function(vormelind_ladder_version out_var where version)
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        vormelind_data_fail(ladder_json "${where}: \"${version}\" is not a version a.b.c.d")
    endif()
    foreach(part ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
        if(part GREATER 65535)
            vormelind_data_fail(ladder_json "${where}: \"${version}\" has a part above 65535")
        endif()
    endforeach()
    string(REPLACE "." ", " c_version ${version})
    set(${out_var} ${c_version} PARENT_SCOPE)
endfunction()

function(vormelind_read_ladder)
    vormelind_data_last(last ladder_json steps)
    math(EXPR step_count "${last} + 1")
    set(rows "")
    set(read 0)
    set(last_file "")
    foreach(i RANGE ${last})
        set(where "step ${i} (from 0)")
        vormelind_data_get(file ladder_json "${where}" steps ${i} file)
        vormelind_data_get(kind ladder_json "${where}" steps ${i} kind)
        vormelind_data_get(release ladder_json "${where}" steps ${i} release)
        set(where "step ${i} (from 0), ${file} for ${release}")
        # Steps of one file in a row look at one read; another file is the next.
        if(NOT file STREQUAL last_file)
            math(EXPR read "${read} + 1")
            set(last_file ${file})
        endif()
        if(NOT release MATCHES "^([0-9]+)\\.([0-9]+)([a-z]?)$")
            vormelind_data_fail(ladder_json
                "${where}: release \"${release}\" is not major.minor with "
                "an optional letter, like 8.1b")
        endif()
        set(major ${CMAKE_MATCH_1})
        set(minor ${CMAKE_MATCH_2})
        set(letter "${CMAKE_MATCH_3}")
        if(letter STREQUAL "")
            set(letter " ")
        endif()
        set(threshold 0.0.0.0)
        set(threshold5 0.0.0.0)
        if(kind STREQUAL "plain" OR kind STREQUAL "gated")
            vormelind_data_get(threshold ladder_json "${where}" steps ${i} threshold)
        elseif(NOT kind STREQUAL "readable")
            vormelind_data_fail(ladder_json
                "${where}: kind \"${kind}\" is none of plain, gated, readable")
        endif()
        if(kind STREQUAL "gated")
            vormelind_data_get(threshold5 ladder_json "${where}" steps ${i} threshold5)
        endif()
        vormelind_ladder_version(c_threshold "${where}" ${threshold})
        vormelind_ladder_version(c_threshold5 "${where}" ${threshold5})
        string(TOUPPER ${kind} c_kind)
        string(APPEND rows "    {${read}, \"${file}\", STEP_${c_kind}, {${c_threshold}}, "
                           "{${c_threshold5}}, ${major}, ${minor}, '${letter}'},\n")
        foreach(field file kind threshold threshold5)
            string(TOUPPER ${field} upper)
            set(VORMELIND_LADDER_STEP_${i}_${upper} ${${field}} PARENT_SCOPE)
        endforeach()
    endforeach()
    set(VORMELIND_LADDER_STEP_COUNT ${step_count} PARENT_SCOPE)

    vormelind_data_last(last ladder_json wine_files)
    set(wine_rows "")
    foreach(i RANGE ${last})
        set(where "wine_files ${i} (from 0)")
        vormelind_data_get(file ladder_json "${where}" wine_files ${i} file)
        vormelind_data_get(version ladder_json "${where}" wine_files ${i} version)
        vormelind_ladder_version(c_version "${where}, ${file}" ${version})
        string(APPEND wine_rows "    {\"${file}\", {${c_version}}},\n")
    endforeach()

    file(CONFIGURE OUTPUT ${VORMELIND_GENERATED_DIR}/ladder_data.h CONTENT
"// Made from tests/support/ladder.json when the build is configured: edit that.
#pragma once

namespace vormelind_test
{

const LadderStep LADDER_STEPS[] = {
@rows@};

const WineLadderFile WINE_LADDER_FILES[] = {
@wine_rows@};

} // namespace vormelind_test
" @ONLY)
endfunction()

vormelind_read_ladder()
