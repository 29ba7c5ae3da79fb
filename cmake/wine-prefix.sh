#!/bin/sh
# The tests' Wine prefixes. Each is a copy of a pristine template made once
# per architecture beside it (template-win32, template-win64), in which
# nothing ever runs. A copy shares the template's files of 64 KiB or more
# under drive_c (Wine's DLLs and programs: about 1.2 GB of a 64-bit prefix)
# by hard links, and has its own copy of everything else: the registry
# (Wine writes a .reg file that has other links in place, so through every
# link) and the small files. A shared file must never be written in place: a
# test that replaces one removes it and makes a new file
# (tests/support/system_dir.h).
#
# Usage:
#   wine-prefix.sh DIR               makes the shared prefix DIR on first use;
#                                    later calls return at once (a DIR that
#                                    is a folder it did not make is refused)
#   wine-prefix.sh --own DIR CMD...  runs CMD with VORMELIND_PREFIX naming a
#                                    new prefix of its own in DIR.own/, made
#                                    from the template DIR would be made from,
#                                    and throws that prefix away afterwards
# A prefix whose name contains "32" is a 32-bit one (WINEARCH=win32). The
# Wine is the one on PATH, behind VORMELIND_WINE_BIN when that is set (a tree
# whose programs run under a Wine of its own); a template records which.
set -eu
if [ -n "${VORMELIND_WINE_BIN:-}" ]; then
    PATH=$VORMELIND_WINE_BIN:$PATH
    export PATH
fi
# What every prefix has once ready, in its .vormelind-ready. Change it with
# every new setting, so that existing prefixes are made afresh.
settings="audio-off files-listed"
wine_cmd=$(command -v wine) || {
    echo "wine-prefix.sh: no wine on PATH" >&2
    exit 2
}
stamp="$settings $wine_cmd"

is_ready() {
    [ "$(cat "$1/.vormelind-ready" 2>/dev/null || true)" = "$stamp" ]
}

# A folder this script may remove and make afresh: none yet, an empty one,
# or one it made (a prefix or template has its stamp of some Wine and
# settings, and .vormelind-made until it is whole). DIR comes from the
# environment (VORMELIND_PREFIX), and may name a folder of the user's, even
# a Wine prefix of theirs: that is refused, and nothing is removed.
refuse_foreign() { # folder
    if [ ! -e "$1" ] && [ ! -L "$1" ]; then
        return 0
    fi
    if [ ! -L "$1" ] && [ -d "$1" ] &&
        { [ -f "$1/.vormelind-ready" ] || [ -f "$1/.vormelind-made" ] || [ -z "$(ls -A "$1")" ]; }; then
        return 0
    fi
    echo "wine-prefix.sh: $1 is not a Wine prefix that this script made (it has no" \
        ".vormelind-ready), and it removes no other folder: name a folder that does not" \
        "exist yet (VORMELIND_PREFIX), and it makes the prefix there. Nothing was removed." >&2
    exit 2
}

template_of() {
    case "$(basename "$1")" in
    *32*) echo "$(dirname "$1")/template-win32" ;;
    *) echo "$(dirname "$1")/template-win64" ;;
    esac
}

# Makes the template TEMPLATE once, under its lock.
make_template() {
    is_ready "$1" && return 0
    (
        flock 8
        was=$(cat "$1/.vormelind-ready" 2>/dev/null || true)
        if [ "$was" != "$stamp" ]; then
            case "$was" in
            "$settings "*)
                echo "wine-prefix.sh: $1 was made by ${was#"$settings "}, not $wine_cmd:" \
                    "the prefixes in $(dirname "$1") are that Wine's. Run the program under" \
                    "the Wine of its build tree (cmake/wine-run.sh takes it from the tree)," \
                    "or remove $(dirname "$1") to have its prefixes made afresh" >&2
                exit 2
                ;;
            esac
            refuse_foreign "$1"
            rm -rf "$1"
            mkdir "$1"
            : >"$1/.vormelind-made"
            arch=${1##*-}
            # Skipping the Mono and Gecko installers keeps set-up offline and quick.
            WINEPREFIX=$1 WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
                wineboot -i >"$1.log" 2>&1 </dev/null
            # No audio driver: Wine's DirectX diagnostic provider enumerates
            # the sound devices, and with the ALSA driver loaded a process
            # that used it was once in a while killed by a signal as it
            # exited (docs/wine-notes.md). No test here is about sound.
            WINEPREFIX=$1 WINEDEBUG=-all \
                wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >>"$1.log" 2>&1 </dev/null
            # The server writes the registry as it stops: only then is it whole.
            WINEPREFIX=$1 wineserver -w
            rm -f "$1/.vormelind-made"
            list_files "$1" >"$1.files"
            echo "$stamp" >"$1/.vormelind-ready"
        fi
    ) 8>"$1.lock"
}

# Every file of the template DIR but its stamp, with its size and its
# modification time to the nanosecond, one a line, in a fixed order.
list_files() {
    (cd "$1" && find . -type f ! -name .vormelind-ready -printf '%s %T@ %p\n' | LC_ALL=C sort)
}

# A file of the template that changed after the template was made was
# written through a link, from a prefix: every prefix made from it now would
# have the change. Says so, and stops. The template's list of files, sizes
# and times (list_files, made with it) is held against the template as it
# is: a write in place is seen even when it puts the file's old time back
# (cp -p, shutil.copy2, rsync --inplace), as long as it changes the size or
# puts back another time than the file's own to the nanosecond. The one gap:
# a write of the same number of bytes that then sets the file's own time
# again. Inode change times would close it, but every prefix made or
# removed changes those of the shared files (a link made or removed), and a
# digest of the shared files (about 1.2 GB) took 2-3 s here with a warm
# cache, at every prefix.
check_template() {
    if [ ! -f "$1.files" ]; then
        echo "wine-prefix.sh: the template $1 has lost its list of files ($1.files)." \
            "Remove $1 to have it made afresh." >&2
        exit 2
    fi
    # The first line that either list alone holds, without its size and time.
    changed=$(list_files "$1" | LC_ALL=C comm -3 - "$1.files" |
        sed -n '1{s/^[[:space:]]*[^ ]* [^ ]* \.\///p;}')
    [ -z "$changed" ] && return 0
    echo "wine-prefix.sh: $1/$changed changed after its template was made: a test wrote into" \
        "a file that every prefix shares, where it should have replaced it by a new file" \
        "(tests/support/system_dir.h). Remove $1 to have it made afresh." >&2
    exit 2
}

# Copies the ready template TEMPLATE to NEW, an empty folder, as said above.
copy_template() {
    cp -a --link "$1/." "$2/"
    (cd "$1" && find . -type f \( ! -path './drive_c/*' -o -size -65536c \) -print0 |
        xargs -0 -r cp -p --parents --remove-destination -t "$2")
}

# Stops the server of the prefix DIR, and every program left in it, and waits
# until it is gone: a later prefix at the same inode would reach a server
# still running.
stop_server() {
    WINEPREFIX=$1 wineserver -k >/dev/null 2>&1 || true
    WINEPREFIX=$1 wineserver -w >/dev/null 2>&1 || true
}

if [ "${1:-}" = --own ]; then
    [ $# -ge 3 ] || {
        echo "usage: wine-prefix.sh --own DIR COMMAND..." >&2
        exit 2
    }
    # By its full path: Wine takes no other, and the copy runs in the template.
    case $2 in
    /*) base=$2 ;;
    *) base=$PWD/$2 ;;
    esac
    shift 2
    template=$(template_of "$base")
    mkdir -p "$base.own"
    make_template "$template"
    check_template "$template"
    pfx=$(mktemp -d "$base.own/XXXXXX")
    trap 'stop_server "$pfx"; rm -rf "$pfx" "$pfx.log"' EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    copy_template "$template" "$pfx"
    # Tells the tests that change files in it that it is theirs alone, and
    # where its template is.
    echo "$template" >"$pfx/.vormelind-own"
    set +e
    VORMELIND_PREFIX=$pfx "$@"
    rc=$?
    set -e
    stop_server "$pfx"
    rm -rf "$pfx" "$pfx.log"
    trap - EXIT HUP INT TERM
    # A program killed by a signal kills this script with the same signal.
    if [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ]; then
        trap - "$((rc - 128))"
        kill "-$((rc - 128))" $$
    fi
    exit "$rc"
fi

pfx=$1
is_ready "$pfx" && exit 0
refuse_foreign "$pfx"
mkdir -p "$(dirname "$pfx")"
(
    flock 9
    if ! is_ready "$pfx"; then
        template=$(template_of "$pfx")
        make_template "$template"
        check_template "$template"
        refuse_foreign "$pfx"
        refuse_foreign "$pfx.new"
        rm -rf "$pfx" "$pfx.new"
        mkdir "$pfx.new"
        : >"$pfx.new/.vormelind-made"
        copy_template "$template" "$pfx.new"
        rm -f "$pfx.new/.vormelind-made"
        # Ready only once whole: the stamp came with the first step.
        mv "$pfx.new" "$pfx"
    fi
) 9>"$pfx.lock"
