# A lock of root's for the system's apt and dpkg (sourced by
# install-deps.sh): two trees installing at once would race on the system's
# package state. A file of root's in a folder of root's that only root can
# write, made here if missing: never one that another user could have put
# in the shared lock folder, and never through a link.

lock_fail() {
    echo "install-deps.sh: $*" >&2
    exit 1
}

# Takes the lock in the folder on fd 9, waiting for the install that holds it.
take_root_lock() { # folder
    d=$1
    [ -L "$d" ] && lock_fail "$d is a symbolic link, not the lock folder this script makes: remove it"
    [ -e "$d" ] || mkdir -m 0755 "$d" || lock_fail "cannot make the lock folder $d"
    [ -L "$d" ] && lock_fail "$d is a symbolic link, not the lock folder this script makes: remove it"
    [ "$(stat -c %u "$d")" = 0 ] && [ "$(stat -c %F "$d")" = directory ] &&
        [ $((0$(stat -c %a "$d") & 022)) = 0 ] ||
        lock_fail "$d is not a folder of root's that only root can write: remove it"
    [ -L "$d/apt.lock" ] && lock_fail "$d/apt.lock is a symbolic link: remove it"
    exec 9>>"$d/apt.lock"
    [ "$(stat -c %u "$d/apt.lock")" = 0 ] && [ "$(stat -c %F "$d/apt.lock")" = "regular empty file" ] ||
        lock_fail "$d/apt.lock is not root's empty lock file: remove it"
    flock 9
}
