# shellcheck shell=bash
# The platform's folder (sourced by install-arm64.sh). The script may run as
# root, so it takes a folder only when nobody but its user can have put
# anything there: no system folder, no link it did not make, no folder on
# the way that another user can write.

die() {
    echo "install-arm64.sh: $*" >&2
    exit 1
}

# What the script leaves in a folder it made: a folder that has it is one.
MARKER=.vormelind-arm64-home
# Top-level folders of the system: the platform is never put in or under one.
SYSTEM_TOPS="bin boot dev etc lib lib32 lib64 libx32 media mnt opt proc run sbin srv sys usr var"

# The folder, from the environment: an absolute path of plain characters
# only (it is written into the generated scripts).
home_path() {
    local h=${VORMELIND_ARM64_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/vormelind/arm64}
    case $h in
    /*[!/]*) ;;
    *) die "VORMELIND_ARM64_HOME must be an absolute folder, not '$h'" ;;
    esac
    case $h in
    *[!A-Za-z0-9/._+-]* | *//* | */./* | */../* | */. | */..)
        die "VORMELIND_ARM64_HOME may hold only letters, digits and / . _ + -, not '$h'" ;;
    esac
    echo "${h%/}"
}

# The user's own cache folder, from the password database: the one folder
# taken as it is without the marker (an earlier version made it without).
own_cache() {
    local home
    home=$(getent passwd "$(id -u)" | cut -d: -f6)
    echo "${home%/}/.cache/vormelind/arm64"
}

# Refuses a link, another user's folder, and one that others can write.
# "owner mode type" of the path itself, never of what a link points to.
stat_of() { stat -c '%u %a %F' -- "$1"; }

# Refuses what is not a folder of the user (or of root, above it), not a
# link, that no other user can write to: a folder others can write is taken
# only when it is sticky (as /tmp) and the next folder down is not there yet
# or is the user's, which they then cannot rename or remove.
check_folder() { # path next-path-or-empty
    local p=$1 next=$2 owner mode type
    [ ! -L "$p" ] || die "$p is a symbolic link: name the folder it points to ($(readlink -f -- "$p"))," \
        "after checking that nobody else can change it"
    read -r owner mode type <<<"$(stat_of "$p")"
    [ "$type" = directory ] || die "$p is not a folder"
    [ "$owner" = 0 ] || [ "$owner" = "$uid" ] ||
        die "$p belongs to user $owner, not to you (user $uid): use a folder of your own"
    mode=$((8#$mode))
    if [ $((mode & 8#022)) != 0 ]; then
        if [ -n "$next" ] && [ $((mode & 8#1000)) != 0 ]; then
            if [ -e "$next" ] || [ -L "$next" ]; then
                [ ! -L "$next" ] && [ "$(stat -c %u -- "$next")" = "$uid" ] ||
                    die "$next, in $p which every user can write, is not your own folder: use a folder of your own"
            fi
        else
            die "$p can be written by other users: use a folder that only you can write"
        fi
    fi
}

# Checks the folder and all above it, and what the script opens inside it.
check_home() { # folder
    local h=$1 t p next last=/ e i parts
    uid=$(id -u)
    for t in $SYSTEM_TOPS; do
        case $h in
        "/$t" | "/$t"/*) die "VORMELIND_ARM64_HOME=$h is in the system folder /$t: use a folder of your own, such as ~/.cache/vormelind/arm64" ;;
        esac
    done
    case $h in
    /home | /root | /tmp)
        die "VORMELIND_ARM64_HOME=$h is a folder of the system: use a folder inside it made for the platform" ;;
    esac
    # From / down to the folder, while each part exists.
    IFS=/ read -ra parts <<<"${h#/}"
    p=/
    i=0
    while [ -e "$p" ] || [ -L "$p" ]; do
        next=
        [ "$i" -ge "${#parts[@]}" ] || next=${p%/}/${parts[$i]}
        check_folder "$p" "$next"
        last=$p
        [ -n "$next" ] || break
        p=$next
        i=$((i + 1))
    done
    [ "$(stat -c %u -- "$last")" = "$uid" ] ||
        die "$last, the deepest folder of VORMELIND_ARM64_HOME=$h that exists, is not yours (user $uid):" \
            "make the folder for the platform yourself, or use one of yours"
    [ "$last" = "$h" ] || return 0
    # The folder exists: one this script made, or the user's own cache.
    [ $((8#$(stat -c %a -- "$h") & 8#022)) = 0 ] || die "$h can be written by other users: use a folder that only you can write"
    if [ -e "$h/$MARKER" ] || [ -L "$h/$MARKER" ]; then
        check_entry "$h/$MARKER" "regular file"
    elif [ "$h" != "$(own_cache)" ]; then
        die "$h was not made by this script (it has no $MARKER): name a folder that does not exist yet," \
            "and the script makes it"
    fi
    for e in .lock:"regular empty file" src:directory parts:directory platforms:directory; do
        check_entry "$h/${e%%:*}" "${e#*:}"
    done
}

# Something the script opens inside the folder, if there: its own kind, not
# a link, the user's.
check_entry() { # path kind
    local owner type
    [ -e "$1" ] || [ -L "$1" ] || return 0
    [ ! -L "$1" ] || die "$1 is a symbolic link, which this script never makes: remove it"
    read -r owner type <<<"$(stat -c '%u %F' -- "$1")"
    [ "$owner" = "$uid" ] || die "$1 belongs to user $owner, not to you (user $uid): remove it"
    case $2 in
    "regular file") [ "$type" = "regular file" ] || [ "$type" = "regular empty file" ] ;;
    "regular empty file") [ "$type" = "regular empty file" ] ;;
    *) [ "$type" = "$2" ] ;;
    esac || die "$1 is a $type, not a $2 as this script makes it: remove it"
}

# A folder of the script's: made here with mode 0755 (never through a
# link), or already there and the user's.
make_dir() { # path
    if [ -e "$1" ] || [ -L "$1" ]; then
        check_entry "$1" directory
    else
        mkdir -m 0755 -- "$1" || die "cannot make $1"
        check_entry "$1" directory
    fi
}

# Makes the folder (each missing part of it, one at a time) with its marker.
# Each folder on the way is checked again just before the next one is made
# or entered: one that another user put there since check_home is refused.
make_home() {
    local p=/ next part parts
    IFS=/ read -ra parts <<<"${H#/}"
    for part in "${parts[@]}"; do
        next=${p%/}/$part
        check_folder "$p" "$next"
        [ -e "$next" ] || [ -L "$next" ] || make_dir "$next"
        p=$next
    done
    check_folder "$H" ""
    # Made now, or one check_home took: it has the marker, or is the user's
    # own cache.
    [ -e "$H/$MARKER" ] || echo "The ARM64 platform of Vormelind (scripts/install-arm64.sh)" >"$H/$MARKER"
    check_home "$H"
    make_dir "$H/src"
    make_dir "$H/parts"
    make_dir "$H/platforms"
}

# The folder's lock, on fd 9: a file of the script's, opened without
# truncating it, and checked to be that file.
lock_home() {
    check_entry "$H/.lock" "regular empty file"
    exec 9>>"$H/.lock"
    [ "$(readlink /proc/$$/fd/9)" = "$H/.lock" ] || die "$H/.lock changed while it was opened"
    check_entry "$H/.lock" "regular empty file"
    flock 9
}
