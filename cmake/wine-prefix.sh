#!/bin/sh
# Makes the Wine prefix DIR on first use; later calls return at once.
# A prefix whose name contains "32" is a 32-bit one (WINEARCH=win32).
# Usage: wine-prefix.sh DIR
set -eu
pfx=$1
[ -f "$pfx/.vormelind-ready" ] && exit 0
mkdir -p "$(dirname "$pfx")"
(
    flock 9
    if [ ! -f "$pfx/.vormelind-ready" ]; then
        rm -rf "$pfx"
        case "$(basename "$pfx")" in
        *32*) arch=win32 ;;
        *) arch=win64 ;;
        esac
        # Skipping the Mono and Gecko installers keeps set-up offline and quick.
        WINEPREFIX=$pfx WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
            wineboot -i >"$pfx.log" 2>&1 </dev/null
        WINEPREFIX=$pfx wineserver -w
        touch "$pfx/.vormelind-ready"
    fi
) 9>"$pfx.lock"
