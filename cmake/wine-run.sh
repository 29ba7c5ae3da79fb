#!/bin/sh
# Runs a Windows program under Wine, in a prefix inside the build tree.
# The prefix is VORMELIND_PREFIX when set, else <build dir>/wine/pfx64, the
# build dir being the nearest parent of the program that holds CMakeCache.txt.
# Wine's own messages go to <prefix>.log with the program's stderr, unless
# VORMELIND_KEEP_STDERR=1; the program's stdout is untouched.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${VORMELIND_PREFIX:-}" ]; then
    d=$(cd "$(dirname "$1")" && pwd)
    while [ "$d" != / ] && [ ! -f "$d/CMakeCache.txt" ]; do
        d=$(dirname "$d")
    done
    if [ ! -f "$d/CMakeCache.txt" ]; then
        # Never a prefix at /wine: a program outside a build tree names its own.
        echo "wine-run.sh: $1 is in no build tree; set VORMELIND_PREFIX" >&2
        exit 2
    fi
    VORMELIND_PREFIX=$d/wine/pfx64
fi
"$here/wine-prefix.sh" "$VORMELIND_PREFIX"
export WINEPREFIX="$VORMELIND_PREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ "${VORMELIND_KEEP_STDERR:-0}" = 1 ]; then
    exec wine "$@"
fi
exec wine "$@" 2>>"$VORMELIND_PREFIX.log"
