# Fails when a suite's CMake code declares a Wine test another way than
# vormelind_wine_test() (cmake/wine-test.cmake): its own discovery, its own
# emulator, an override string, a hand-made Wine path or Python by path. Each
# of those once made a test run in the wrong prefix or pass whatever happened.
# Also fails when the tree's own commands start a program without the tree's
# Wine (below).
set(rules
    "gtest_discover_tests" "vormelind_wine_test(... GTEST target [PER_CASE])"
    "CROSSCOMPILING_EMULATOR" "vormelind_wine_test(), which sets it where needed"
    "dxdiagn|d3d9=n" "OVERRIDES with a set named in cmake/wine-run.sh"
    "\"Z:|[ (]Z:\\$" "vormelind_wine_path()"
    "Python3_EXECUTABLE" "Python3::Interpreter")
file(GLOB_RECURSE files ${SOURCE_DIR}/tests/*CMakeLists.txt ${SOURCE_DIR}/tests/*.cmake
    ${SOURCE_DIR}/bench/*CMakeLists.txt ${SOURCE_DIR}/bench/*.cmake)
# The one place that clears Python's emulator, and this file's own patterns.
list(REMOVE_ITEM files ${SOURCE_DIR}/tests/CMakeLists.txt ${CMAKE_CURRENT_LIST_FILE})
if(NOT files)
    message(FATAL_ERROR "no CMake files found")
endif()
set(faults 0)
foreach(file ${files})
    # One list element per line, whatever semicolons the lines hold.
    file(READ ${file} content)
    string(REPLACE ";" "<semicolon>" content "${content}")
    string(REPLACE "\n" ";" lines "${content}")
    set(line_no 0)
    foreach(line IN LISTS lines)
        math(EXPR line_no "${line_no} + 1")
        set(i 0)
        list(LENGTH rules nrules)
        while(i LESS nrules)
            list(GET rules ${i} pattern)
            math(EXPR j "${i} + 1")
            list(GET rules ${j} instead)
            if(line MATCHES "${pattern}")
                file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
                string(REPLACE "<semicolon>" "\;" line "${line}")
                message("${shown}:${line_no}: ${line}\n    use ${instead}")
                math(EXPR faults "${faults} + 1")
            endif()
            math(EXPR i "${i} + 2")
        endwhile()
    endforeach()
endforeach()
# The tree's own commands (`make run`, `make bench`) start their programs
# through VORMELIND_TREE_WINE_RUN, which names the tree's Wine whatever the
# caller's environment says (harness.tree_command runs it); wine-run.sh
# alone would take a Wine that the environment names.
foreach(file cmake/kit-install.cmake bench/CMakeLists.txt)
    file(STRINGS ${SOURCE_DIR}/${file} bare REGEX "[$][{]VORMELIND_WINE_RUN[}]")
    foreach(line IN LISTS bare)
        message("${file}: ${line}\n    use VORMELIND_TREE_WINE_RUN, the tree's own Wine")
        math(EXPR faults "${faults} + 1")
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "${faults} line(s) declare Wine tests outside vormelind_wine_test() "
                        "or start a tree's command without its Wine")
endif()
list(LENGTH files count)
message(STATUS "${count} CMake files declare their Wine tests one way")
