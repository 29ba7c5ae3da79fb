#!/bin/sh
# Makes the Wine prefix DIR on first use, and gives a prefix that an older
# version of this script made the settings below; later calls return at once.
# A prefix whose name contains "32" is a 32-bit one (WINEARCH=win32).
# Usage: wine-prefix.sh DIR
set -eu
pfx=$1
# What DIR/.vormelind-ready holds once the prefix has every setting below.
# Raise it with every new setting, so that existing prefixes get it too.
settings=audio-off
[ "$(cat "$pfx/.vormelind-ready" 2>/dev/null || true)" = "$settings" ] && exit 0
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
        touch "$pfx/.vormelind-ready"
    fi
    if [ "$(cat "$pfx/.vormelind-ready")" != "$settings" ]; then
        # No audio driver: Wine's DirectX diagnostic provider enumerates the
        # sound devices, and with the ALSA driver loaded a process that used
        # it was once in a while killed by a signal as it exited
        # (docs/wine-notes.md). No test here is about sound.
        WINEPREFIX=$pfx WINEDEBUG=-all \
            wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >>"$pfx.log" 2>&1 </dev/null
        # Wait until the server has written the registry before saying so.
        WINEPREFIX=$pfx wineserver -w
        echo "$settings" >"$pfx/.vormelind-ready"
    fi
) 9>"$pfx.lock"
