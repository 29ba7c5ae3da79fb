#!/bin/sh
# Runs a test program in the 32-bit prefix PREFIX with the DirectX diagnostic
# provider switched off, so GetDXVer falls back to the file ladder. The
# ladder's builtin names are set to native so that Wine reads the files that
# are really in the system directory instead of its builtins' versions.
# Usage: provider-off.sh WINE_RUN PREFIX PROGRAM [ARGS...]
set -eu
run=$1
VORMELIND_PREFIX=$2
shift 2
export VORMELIND_PREFIX
export WINEDLLOVERRIDES="dxdiagn=d;ddraw,dplayx,dinput,d3d8,dpnet,d3d9=n"
exec sh "$run" "$@"
