#!/bin/sh
# Free Pascal for Windows from Debian's fpc and fpc-source (apt-get install
# fpc fpc-source; Debian has no package of Windows units), on an x86-64
# Linux machine:
#
#   sh fpc-windows.sh OUT
#
# builds into OUT the win64 run-time library with the
# machine's own compiler (ppcx64, whose internal assembler and linker write
# PE images), a compiler for 32-bit x86 (ppcross386) from the compiler's
# source, and the win32 run-time library with that one:
#
#   OUT/bin/ppcross386
#   OUT/units/x86_64-win64/*.ppu   ppcx64 -n -Twin64 -Fu<that folder>
#   OUT/units/i386-win32/*.ppu     ppcross386 -n -Twin32 -Fu<that folder>
#
# Does nothing when OUT holds a build of the same compiler version by the
# same recipe (this file); an older build of this script is made afresh.
# Any other folder that is not empty is refused: nothing but this script's
# own build is removed.
set -eu
if [ $# -ne 1 ] || [ -z "$1" ]; then
    echo "usage: sh fpc-windows.sh OUT (the folder to build Free Pascal's Windows units in)" >&2
    exit 2
fi
out=$1
for tool in fpc ppcx64; do
    if ! command -v "$tool" >/dev/null; then
        echo "fpc-windows.sh: there is no $tool: install Debian's fpc and fpc-source" \
            "(apt-get install fpc fpc-source)" >&2
        exit 1
    fi
done
version=$(fpc -iV)
src=/usr/share/fpcsrc/$version
host_compiler=$(command -v ppcx64)
# The compiler's messages: fpc-source has their index but not their text.
messages=$(dirname "$(readlink -f "$host_compiler")")/msg/errore.msg
stamp="$version $(sha256sum "$0" | cut -d' ' -f1)"
if [ -f "$out/stamp" ] && [ "$(cat "$out/stamp")" = "$stamp" ]; then
    exit 0
fi
for need in "$src/rtl/win64/system.pp" "$src/compiler/pp.pas" "$messages"; do
    if [ ! -f "$need" ]; then
        echo "fpc-windows.sh: there is no $need: install Debian's fpc and fpc-source" \
            "(apt-get install fpc fpc-source)" >&2
        exit 1
    fi
done
# .fpc-windows marks a folder this script made, also one it left unfinished;
# an older build of this script has no marker, only its stamp (a version and
# a digest) and nothing but what it makes. A stamp alone is no mark: any
# folder may hold a file of that name.
own_build() {
    [ -f "$out/.fpc-windows" ] && return 0
    grep -Eqx '[0-9][0-9.]* [0-9a-f]{64}' "$out/stamp" 2>/dev/null || return 1
    for entry in "$out"/* "$out"/.[!.]* "$out"/..?*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        case ${entry##*/} in
        bin | units | obj | gen | stamp | build.log) ;;
        *) return 1 ;;
        esac
    done
}
if [ ! -L "$out" ] && [ -d "$out" ] && { own_build || [ -z "$(ls -A "$out")" ]; }; then
    rm -rf "$out"
elif [ -e "$out" ]; then
    echo "fpc-windows.sh: $out exists and is no build of this script: name a new folder" >&2
    exit 1
fi
mkdir -p "$out/bin" "$out/obj/ppcross386" "$out/gen"
: >"$out/.fpc-windows"
log=$out/build.log
# Each step's output in the log, shown when it fails.
step() {
    if ! "$@" >>"$log" 2>&1; then
        tail -n 40 "$log" >&2
        echo "fpc-windows.sh: failed: $*" >&2
        exit 1
    fi
}

# The 32-bit x86 compiler, built for this machine by its own fpc.
(cd "$out/gen" && step "$host_compiler" -FE. "$src/compiler/utils/msg2inc.pp" &&
    step ./msg2inc "$messages" msg msg)
c=$src/compiler
step "$host_compiler" -O2 -Xs -di386 -Fi"$out/gen" -Fu"$c/i386" -Fu"$c/x86" -Fu"$c/systems" \
    -Fu"$c" -Fi"$c/i386" -Fi"$c/x86" -Fi"$c" -FU"$out/obj/ppcross386" \
    -o"$out/bin/ppcross386" "$c/pp.pas"

# A run-time library: the system unit, objpas, and every unit buildrtl uses,
# as rtl/<os>/Makefile.fpc compiles them. -n: no fpc.cfg of this machine.
rtl() {
    compiler=$1 os=$2 cpu_dirs=$3 units=$out/units/$4
    mkdir -p "$units"
    r=$src/rtl
    set -- "$compiler" -n -O2 -T"$os" -FE"$units" -FU"$units" -Fu"$units" \
        -Fi"$r/inc" -Fu"$r/inc" -Fi"$r/win" -Fu"$r/win"
    for d in $cpu_dirs; do
        set -- "$@" -Fi"$r/$d" -Fu"$r/$d"
    done
    (cd "$r/$os" &&
        step "$@" -Us -Sg system.pp &&
        step "$@" -Fi"$r/objpas" "$r/objpas/objpas.pp" &&
        step "$@" -Fi"$r/objpas/sysutils" -Fi"$r/objpas/classes" -Fi"$r/objpas" \
            -Fi"$r/win/wininc" -Fu"$r/win/wininc" -Fu"$r/objpas" buildrtl.pp)
}
rtl "$host_compiler" win64 x86_64 x86_64-win64
rtl "$out/bin/ppcross386" win32 "i386 x86" i386-win32

rm -rf "$out/obj" "$out/gen"
echo "$stamp" >"$out/stamp"
