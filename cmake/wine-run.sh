#!/bin/sh
# Runs a Windows program under Wine, in a prefix inside the build tree.
# The prefix is VORMELIND_PREFIX when set, else <build dir>/wine/pfx64, the
# build dir being the nearest parent of the program that holds CMakeCache.txt.
# VORMELIND_OVERRIDES names sets of DLL overrides, separated by commas (see
# below); they go in front of any WINEDLLOVERRIDES already set.
# The prefix is made on first use (cmake/wine-prefix.sh). The Wine is the one
# on PATH, behind VORMELIND_WINE_BIN when that is set.
# Wine's own messages go to <prefix>.log with the program's stderr, unless
# VORMELIND_KEEP_STDERR=1, which keeps them on this script's stderr; the
# program's stdout is untouched.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ -n "${VORMELIND_WINE_BIN:-}" ]; then
    PATH=$VORMELIND_WINE_BIN:$PATH
    export PATH
fi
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

# The DLL override sets, each written here alone.
#   provider_off  Wine's DirectX diagnostic provider cannot be created, so
#                 GetDXVer answers from the file ladder.
#   files_native  the provider off, and the ladder's files read as they are:
#                 Wine reports its builtin's version for any file named like a
#                 builtin DLL unless that name is set to native. The names
#                 are the "wine_files" of tests/support/ladder.json, and
#                 dx.ladder.LadderOverrides.* fails when one is missing.
provider_off="dxdiagn=d"
files_native="$provider_off;ddraw,dplayx,dinput,d3d8,dpnet,d3d9=n"
overrides=""
for name in $(printf '%s' "${VORMELIND_OVERRIDES:-}" | tr ',' ' '); do
    case "$name" in
    provider_off) add=$provider_off ;;
    files_native) add=$files_native ;;
    *)
        echo "wine-run.sh: unknown override set '$name'" >&2
        exit 2
        ;;
    esac
    overrides="${overrides:+$overrides;}$add"
done
if [ -n "$overrides" ]; then
    export WINEDLLOVERRIDES="$overrides${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
fi

"$here/wine-prefix.sh" "$VORMELIND_PREFIX"
export WINEPREFIX="$VORMELIND_PREFIX"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ "${VORMELIND_KEEP_STDERR:-0}" != 1 ]; then
    exec wine "$@" 2>>"$VORMELIND_PREFIX.log"
fi
if [ ! -p /dev/stderr ]; then
    exec wine "$@"
fi
# Wine's services (services.exe, explorer, winedevice...) inherit the
# program's stderr and keep it open for about two seconds after the program
# has ended; a reader of a pipe, such as ctest, waits for them. So the
# messages go to a file of this run's own and follow once the program ends,
# and a program killed by a signal kills this script with the same signal.
err=$(mktemp "$VORMELIND_PREFIX.stderr.XXXXXX")
set +e
wine "$@" 2>"$err"
rc=$?
set -e
cat "$err" >&2
rm -f "$err"
if [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ]; then
    trap - "$((rc - 128))"
    kill "-$((rc - 128))" $$
fi
exit "$rc"
