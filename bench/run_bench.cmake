# Runs the benchmark hosts under Wine and prints their tables. Wine's
# output goes to files, never to a pipe that its background services could
# keep open.
set(ENV{WINEDEBUG} "-all")
# The tree's own prefix (wine-run.sh's default for the program's tree) and
# no override sets, whatever the caller's environment names.
unset(ENV{VORMELIND_PREFIX})
unset(ENV{VORMELIND_OVERRIDES})

execute_process(
    COMMAND ${WINE_RUN} ${BENCH} provider ${MODULE} ${EMPTY} ${STAND_IN} ${BARE_ADD}
    OUTPUT_FILE ${OUT_DIR}/bench-provider.txt
    RESULT_VARIABLE rc_provider)

execute_process(
    COMMAND ${WINE_RUN} ${BENCH_LOAD} ${MODULE} ${EMPTY} ${STAND_IN}
    OUTPUT_FILE ${OUT_DIR}/bench-load.txt
    RESULT_VARIABLE rc_load)

set(ENV{VORMELIND_PREFIX} ${LADDER_PREFIX})
# The provider off and the ladder's files read as they are (see wine-run.sh).
set(ENV{VORMELIND_OVERRIDES} files_native)
execute_process(
    COMMAND ${WINE_RUN} ${BENCH} ladder ${MODULE}
    OUTPUT_FILE ${OUT_DIR}/bench-ladder.txt
    RESULT_VARIABLE rc_ladder)

foreach(part provider load ladder)
    execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${OUT_DIR}/bench-${part}.txt)
endforeach()
if(NOT rc_provider EQUAL 0 OR NOT rc_load EQUAL 0 OR NOT rc_ladder EQUAL 0)
    message(FATAL_ERROR "benchmark host failed: ${rc_provider}, ${rc_load}, ${rc_ladder}")
endif()
