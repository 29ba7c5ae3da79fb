# Declares a test that runs Windows programs under Wine, and says in one place
# where it runs (its prefix), what Wine loads in place of its builtins (its
# DLL overrides) and whether it changes its prefix (a prefix of its own).
#
#   vormelind_wine_test(<name>
#       COMMAND <program> [args...]       a Windows program (target or path)
#     | GTEST <target> [PER_CASE]         a GoogleTest program of ours
#     | PYTHON <script> [args...]         a driver on the build machine that
#                                         starts programs through wine-run.sh
#       [PREFIX <dir>]                    under the build tree's wine/; default
#                                         pfx64. A name holding "32" is 32-bit:
#                                         suites name theirs pfx${VORMELIND_BITS}-*,
#                                         and the x64 tree refuses a 32-bit one.
#       [OVERRIDES <set>...]              named sets of wine-run.sh:
#                                         provider_off, files_native
#       [OWN]                             the test changes its prefix (files,
#                                         persona): each run gets a new prefix
#                                         of its own in <dir>.own/, thrown away
#                                         afterwards (cmake/wine-prefix.sh)
#       [TIMEOUT <seconds>]               default 600: room for a cold prefix
#       [ENVIRONMENT <VAR=value>...])
#
# A GoogleTest program is one test named <name> and runs in one process. Its
# output keeps GoogleTest's default form: the failing cases are listed at the
# end, and a case that crashes or hangs is the last one shown as started
# (--gtest_brief would hide that one). PER_CASE makes one test
# <name>.<Suite>.<Case> per case, each in a Wine process of its own: for
# programs whose cases change their prefix, so that with OWN each case starts
# from a prefix of its own and a case that dies mid-way is the one named.
#
# In the x64 tree every test is named x64.<name> and labelled x64, so that
# one CTest run holds both flavours and `ctest -L x64` (or -LE x64) picks one.
#
# Every program finds its prefix and overrides in VORMELIND_PREFIX and
# VORMELIND_OVERRIDES, which wine-run.sh reads (and the Wine to use in
# VORMELIND_WINE_BIN, when the tree's toolchain names one); a Python driver
# passes them on to the programs it starts. A COMMAND or GTEST program keeps Wine's messages
# in its test's output (VORMELIND_KEEP_STDERR=1); a driver keeps those of its
# programs itself (tests/support/harness.py).

# Where the build machine's Python is, for the drivers (see tests/CMakeLists.txt).
if(NOT TARGET Python3::Interpreter)
    message(FATAL_ERROR "wine-test.cmake: find Python3 and clear its emulator first")
endif()

# The path a program under Wine gives for the build machine's PATH: Wine maps
# the Unix root to drive Z:. PATH may be a generator expression.
function(vormelind_wine_path out_var path)
    set(${out_var} "Z:${path}" PARENT_SCOPE)
endfunction()

function(vormelind_wine_test name)
    cmake_parse_arguments(PARSE_ARGV 1 WT "PER_CASE;OWN" "GTEST;PREFIX;TIMEOUT"
        "COMMAND;PYTHON;OVERRIDES;ENVIRONMENT")
    if(WT_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vormelind_wine_test(${name}): unknown arguments ${WT_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT WT_PREFIX)
        set(WT_PREFIX pfx64)
    endif()
    if(VORMELIND_BITS EQUAL 64 AND WT_PREFIX MATCHES "32")
        message(FATAL_ERROR "vormelind_wine_test(${name}): ${WT_PREFIX} would be a 32-bit "
                            "prefix, where no 64-bit program runs")
    endif()
    set(name ${VORMELIND_TEST_PREFIX}${name})
    if(NOT WT_TIMEOUT)
        set(WT_TIMEOUT 600)
    endif()
    set(kinds)
    foreach(kind COMMAND GTEST PYTHON)
        if(WT_${kind})
            list(APPEND kinds ${kind})
        endif()
    endforeach()
    list(LENGTH kinds nkinds)
    if(NOT nkinds EQUAL 1)
        message(FATAL_ERROR "vormelind_wine_test(${name}): give one of COMMAND, GTEST, PYTHON")
    endif()
    if(WT_PER_CASE AND NOT WT_GTEST)
        message(FATAL_ERROR "vormelind_wine_test(${name}): PER_CASE is for GTEST programs")
    endif()

    set(env VORMELIND_PREFIX=${VORMELIND_WINE_DIR}/${WT_PREFIX})
    if(VORMELIND_WINE_BIN)
        # The tree's own Wine, for wine-run.sh and wine-prefix.sh.
        list(APPEND env VORMELIND_WINE_BIN=${VORMELIND_WINE_BIN})
    endif()
    if(WT_OVERRIDES)
        string(REPLACE ";" "," sets "${WT_OVERRIDES}")
        list(APPEND env VORMELIND_OVERRIDES=${sets})
    endif()
    if(NOT WT_PYTHON)
        # Wine's messages in the test's own output, beside the program's:
        # the prefix's log is shared by every test that runs in it.
        list(APPEND env VORMELIND_KEEP_STDERR=1)
    endif()
    list(APPEND env ${WT_ENVIRONMENT})
    set(properties TIMEOUT ${WT_TIMEOUT})
    if(VORMELIND_TEST_LABEL)
        list(APPEND properties LABELS ${VORMELIND_TEST_LABEL})
    endif()
    # What runs the test's command: in the prefix named, or in one of its own.
    set(run_in)
    if(WT_OWN)
        set(run_in ${VORMELIND_WINE_PREFIX_SH} --own ${VORMELIND_WINE_DIR}/${WT_PREFIX})
    endif()

    if(WT_GTEST AND WT_PER_CASE)
        # The listing and every case run with the same overrides, each in a
        # prefix like the others'.
        set_property(TARGET ${WT_GTEST} PROPERTY CROSSCOMPILING_EMULATOR
            env ${env} ${run_in} ${VORMELIND_WINE_RUN})
        gtest_discover_tests(${WT_GTEST} TEST_PREFIX ${name}.
            NO_PRETTY_VALUES DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 600
            PROPERTIES ${properties})
        return()
    endif()

    if(WT_GTEST)
        set(command ${VORMELIND_WINE_RUN} $<TARGET_FILE:${WT_GTEST}>)
    elseif(WT_PYTHON)
        set(command $<TARGET_FILE:Python3::Interpreter> ${WT_PYTHON})
    else()
        list(POP_FRONT WT_COMMAND program)
        if(TARGET ${program})
            set(program $<TARGET_FILE:${program}>)
        endif()
        set(command ${VORMELIND_WINE_RUN} ${program} ${WT_COMMAND})
    endif()
    add_test(NAME ${name} COMMAND ${run_in} ${command})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" ${properties})
endfunction()
