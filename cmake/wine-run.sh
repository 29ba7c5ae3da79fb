#!/bin/sh
# Runs a Windows program under Wine, in a prefix inside the build tree.
# The prefix is VORMELIND_PREFIX when set, else <build dir>/wine/pfx64, the
# build dir being the nearest parent of the program that holds CMakeCache.txt.
# VORMELIND_OVERRIDES names sets of DLL overrides, separated by commas (see
# below); they go in front of any WINEDLLOVERRIDES already set.
# The prefix is made on first use (cmake/wine-prefix.sh).
# The Wine is the one on PATH, behind VORMELIND_WINE_BIN when that is set. A
# build tree whose programs run under a Wine of its own (the arm64 one)
# records its folder in its cache (VORMELIND_TREE_WINE_BIN): a program of
# that tree runs under it when VORMELIND_WINE_BIN is not set, and is refused
# when VORMELIND_WINE_BIN names another. A tree that records none leaves the
# Wine to the caller: its folders also hold other kits' programs that tests
# build there.
# Wine's own messages go to <prefix>.log with the program's stderr, unless
# VORMELIND_KEEP_STDERR=1, which keeps them on this script's stderr; the
# program's stdout is untouched.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
    echo "usage: wine-run.sh PROGRAM [ARGUMENT...]" >&2
    exit 2
fi

# The build tree of the program: the nearest parent that holds CMakeCache.txt
# (of the current folder for a program named without a folder).
tree=$(cd "$(dirname "$1")" 2>/dev/null && pwd) || tree=/
while [ "$tree" != / ] && [ ! -f "$tree/CMakeCache.txt" ]; do
    tree=$(dirname "$tree")
done
[ -f "$tree/CMakeCache.txt" ] || tree=""
# A cache names the Wine and the prefix: only one of the user's, root's or
# the program's owner's, in a folder that not every user can write, is a
# build tree. Another user's, or one in a folder such as /tmp above a
# program there, is refused.
if [ -n "$tree" ]; then
    program_owner=$(stat -c %u -- "$1" 2>/dev/null || id -u)
    for f in "$tree" "$tree/CMakeCache.txt"; do
        owner=$(stat -c %u -- "$f")
        mode=$(stat -c %a -- "$f")
        if [ -L "$f" ] || [ $((0$mode & 02)) != 0 ] || { [ "$owner" != "$(id -u)" ] &&
            [ "$owner" != 0 ] && [ "$owner" != "$program_owner" ]; }; then
            echo "wine-run.sh: $tree/CMakeCache.txt, above $1, is not taken as its build tree:" \
                "$f belongs to user $owner or can be written by every user (mode $mode)." \
                "Run a program of a build tree of your own, or one outside any such folder" \
                "with VORMELIND_PREFIX set" >&2
            exit 2
        fi
    done
fi

# A program named without a folder is Wine's own (reg, cmd...): of no tree.
case $1 in
*/*) own_tree=$tree ;;
*) own_tree="" ;;
esac
if [ -n "$own_tree" ]; then
    tree_wine=$(sed -n 's/^VORMELIND_TREE_WINE_BIN:INTERNAL=//p' "$own_tree/CMakeCache.txt")
    if [ -n "$tree_wine" ]; then
        if [ -n "${VORMELIND_WINE_BIN:-}" ] &&
            [ "$(cd "$VORMELIND_WINE_BIN" 2>/dev/null && pwd -P)" != \
                "$(cd "$tree_wine" 2>/dev/null && pwd -P)" ]; then
            echo "wine-run.sh: $1 is a program of the build tree $own_tree, whose programs run" \
                "under the Wine in $tree_wine, but VORMELIND_WINE_BIN names $VORMELIND_WINE_BIN:" \
                "unset VORMELIND_WINE_BIN (the tree's own Wine is then taken), or run the" \
                "program of the tree that Wine belongs to" >&2
            exit 2
        fi
        VORMELIND_WINE_BIN=$tree_wine
        export VORMELIND_WINE_BIN
    fi
fi
if [ -n "${VORMELIND_WINE_BIN:-}" ]; then
    PATH=$VORMELIND_WINE_BIN:$PATH
    export PATH
fi
if [ -z "${VORMELIND_PREFIX:-}" ]; then
    if [ -z "$tree" ]; then
        # Never a prefix at /wine: a program outside a build tree names its own.
        echo "wine-run.sh: $1 is in no build tree; set VORMELIND_PREFIX" >&2
        exit 2
    fi
    VORMELIND_PREFIX=$tree/wine/pfx64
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
