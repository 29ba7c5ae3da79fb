#!/usr/bin/env python3
"""What the install scripts, which `make test` runs as root, take and refuse,
in scratch folders only (each is run in a mode that installs nothing).
scripts/install-arm64.sh:

  home_refused  every case of HOMES: VORMELIND_ARM64_HOME is taken only when
                it is the user's own, or one the script made, with nothing on
                the way that another user could have put there or can change;
                `--check-home` refuses, names why, and writes nothing
  recipes       the recipe's fingerprint covers every file it sources, and a
                tree takes the platform of its own recipe, never another's
  apt_isolated  the private apt reads none of the system's configuration
                parts or hooks, and apt's sandbox user reaches its folders
  fetch_verified  a source file that apt's sandbox user left in its folder
                is taken only when it is the file apt verified: not another
                file put in its place, nor a link (a scripted apt)
scripts/install-deps.sh:
  deps_lock     the lock around the system's apt (scripts/root-lock.sh) is
                taken before apt or dpkg runs, only in a folder of root's that
                only root can write, and never through a link; a planted one
                is refused
"""
import os
import re
import shutil
import stat
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness

MARKER = ".vormelind-arm64-home"
NOBODY = 65534  # another user, for the folders that are not the caller's
PRECIOUS = "not for the installer to touch\n"


def folder(path, mode=0o755, owner=None):
    os.makedirs(path, exist_ok=True)
    os.chmod(path, mode)
    if owner is not None:
        os.chown(path, owner, -1)
    return path


def made_home(path, owner=None):
    """A folder as the script leaves it: with its marker."""
    folder(path, owner=owner)
    with open(os.path.join(path, MARKER), "w") as f:
        f.write("made by the script\n")
    return path


def victim(w):
    """A file that a planted link points at: it must stay as it is."""
    path = os.path.join(w, "victim")
    with open(path, "w") as f:
        f.write(PRECIOUS)
    return path


def planted(entry):
    def make(w):
        home = made_home(os.path.join(w, "home"))
        os.symlink(victim(w), os.path.join(home, entry))
        return home
    return make


def sticky_link(w):
    s = folder(os.path.join(w, "sticky"), 0o1777)
    target = folder(os.path.join(w, "target"))
    os.symlink(target, os.path.join(s, "cache"))
    os.lchown(os.path.join(s, "cache"), NOBODY, -1)
    return os.path.join(s, "cache", "arm64")


def home_link(w):
    made_home(os.path.join(w, "real"))
    os.symlink(os.path.join(w, "real"), os.path.join(w, "link"))
    return os.path.join(w, "link")


def their_lock(w):
    home = made_home(os.path.join(w, "home"))
    open(os.path.join(home, ".lock"), "w").close()
    os.chown(os.path.join(home, ".lock"), NOBODY, -1)
    return home


def marker_link(w):
    home = folder(os.path.join(w, "home"))
    os.symlink(victim(w), os.path.join(home, MARKER))
    return home


# name: (makes the case in a scratch folder and gives VORMELIND_ARM64_HOME,
#        what the refusal says, or None where the folder is taken,
#        whether the case needs root to give a folder to another user)
HOMES = {
    "usr": (lambda w: "/usr", "in the system folder /usr", False),
    "etc": (lambda w: "/etc", "in the system folder /etc", False),
    "var_lib": (lambda w: "/var/lib", "in the system folder /var", False),
    "usr_below": (lambda w: "/usr/local/vormelind-arm64", "in the system folder /usr", False),
    "root": (lambda w: "/root", "is a folder of the system", False),
    "tmp": (lambda w: "/tmp", "is a folder of the system", False),
    "others_write": (lambda w: os.path.join(folder(os.path.join(w, "open"), 0o777), "arm64"),
                     "can be written by other users", False),
    "group_writes": (lambda w: os.path.join(folder(os.path.join(w, "group"), 0o775), "arm64"),
                     "can be written by other users", False),
    "home_others_write": (lambda w: folder(made_home(os.path.join(w, "home")), 0o777),
                          "can be written by other users", False),
    "sticky_theirs": (lambda w: os.path.join(
        folder(os.path.join(folder(os.path.join(w, "sticky"), 0o1777), "theirs"), owner=NOBODY),
        "arm64"), "is not your own folder", True),
    "sticky_planted_link": (sticky_link, "is not your own folder", True),
    "their_home": (lambda w: made_home(os.path.join(w, "theirs"), owner=NOBODY),
                   "belongs to user %d" % NOBODY, True),
    "home_link": (home_link, "is a symbolic link", False),
    "not_made_by_it": (lambda w: folder(os.path.join(w, "plain")), "was not made by this script",
                       False),
    "marker_link": (marker_link, "is a symbolic link", False),
    "planted_lock": (planted(".lock"), "is a symbolic link, which this script never makes", False),
    "planted_src": (planted("src"), "is a symbolic link, which this script never makes", False),
    "planted_parts": (planted("parts"), "is a symbolic link, which this script never makes", False),
    "planted_platforms": (planted("platforms"), "is a symbolic link, which this script never makes",
                          False),
    "their_lock": (their_lock, "belongs to user %d" % NOBODY, True),
    # Taken: a new folder below the caller's, below a sticky folder (as
    # /tmp) in a folder of the caller's, and one the script made.
    "new": (lambda w: os.path.join(w, "new", "arm64"), None, False),
    "sticky_own": (lambda w: os.path.join(
        folder(os.path.join(folder(os.path.join(w, "sticky"), 0o1777), "mine")), "arm64"),
        None, False),
    "sticky_new": (lambda w: os.path.join(folder(os.path.join(w, "sticky"), 0o1777), "new"),
                   None, False),
    "made": (lambda w: made_home(os.path.join(w, "made")), None, False),
}


def snapshot(top):
    """Every path under top, with its kind and size: what a run must not change."""
    seen = {}
    for root, dirs, files in os.walk(top):
        for name in dirs + files:
            p = os.path.join(root, name)
            st = os.lstat(p)
            seen[p] = (stat.S_IFMT(st.st_mode), st.st_size, stat.S_IMODE(st.st_mode))
    return seen


def unsafe_above(path):
    """The first folder above path that another user can write, or None."""
    p = os.path.dirname(os.path.abspath(path))
    while True:
        st = os.lstat(p)
        if st.st_mode & 0o022 and not st.st_mode & stat.S_ISVTX:
            return p
        if p == "/":
            return None
        p = os.path.dirname(p)


def cmd_home_refused(args, runner):
    scratch = os.path.join(args.work, "cases")
    above = unsafe_above(scratch)
    harness.check(above is None, "%s can be written by other users: the cases need a build folder "
                  "that only its user can change" % above)
    root = os.geteuid() == 0
    for name, (make, refusal, needs_root) in sorted(HOMES.items()):
        if needs_root and not root:
            continue
        w = os.path.join(scratch, name)
        shutil.rmtree(w, ignore_errors=True)
        os.makedirs(w)
        home = make(w)
        before = snapshot(w)
        system_marker = os.path.exists(os.path.join(home, MARKER))
        ran = runner.run(["bash", args.script, "--check-home"], env={"VORMELIND_ARM64_HOME": home})
        harness.check(snapshot(w) == before, "%s: --check-home changed %s" % (name, w))
        harness.check(os.path.exists(os.path.join(home, MARKER)) == system_marker,
                      "%s: --check-home wrote its marker in %s" % (name, home))
        if refusal is None:
            harness.check(ran.rc == 0 and ran[1] == home + "\n",
                          "%s: wanted %s taken, saw %s:\n%s" % (name, home, ran.how, ran[1] + ran[2]))
        else:
            harness.check(ran.rc != 0 and refusal in ran[2] and "install-arm64.sh: " in ran[2],
                          "%s: wanted a refusal of %s saying '%s', saw %s:\n%s"
                          % (name, home, refusal, ran.how, ran[1] + ran[2]))
        v = os.path.join(w, "victim")
        if os.path.exists(v):
            with open(v) as f:
                harness.check(f.read() == PRECIOUS, "%s: the planted link's target changed" % name)


def copy_recipe(script, dest):
    """The script and its sourced files, copied to dest/scripts: a tree of
    another version."""
    src = os.path.dirname(os.path.abspath(script))
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(os.path.join(dest, "scripts"))
    shutil.copy(script, os.path.join(dest, "scripts"))
    shutil.copytree(os.path.join(src, "arm64"), os.path.join(dest, "scripts", "arm64"))
    return os.path.join(dest, "scripts", os.path.basename(script))


def recipe_of(runner, script):
    out = runner.run_ok(["bash", script, "--print-recipe"], "--print-recipe")
    harness.check(re.fullmatch(r"[0-9a-f]{16}\n", out), "--print-recipe printed %r" % out)
    return out.strip()


def cmd_recipes(args, runner):
    a = copy_recipe(args.script, os.path.join(args.work, "a"))
    base = recipe_of(runner, a)
    harness.check(base == recipe_of(runner, args.script),
                  "a copy of the recipe has another fingerprint than the recipe")
    # Every file the script sources is in its fingerprint, a new one too.
    files = [a] + sorted(os.path.join(os.path.dirname(a), "arm64", n)
                         for n in os.listdir(os.path.join(os.path.dirname(a), "arm64")))
    harness.check(len(files) > 2, "no scripts/arm64/*.sh beside the script")
    for path in files:
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text + "# changed\n")
        harness.check(recipe_of(runner, a) != base,
                      "a change of %s leaves the recipe's fingerprint as it was" % os.path.basename(path))
        with open(path, "w") as f:
            f.write(text)
    extra = os.path.join(os.path.dirname(a), "arm64", "extra.sh")
    with open(extra, "w") as f:
        f.write("# shellcheck shell=bash\n")
    harness.check(recipe_of(runner, a) != base, "a new scripts/arm64/extra.sh is not in the recipe")
    os.remove(extra)

    # Tree B, a version of its own, sees the folder where tree A's platform
    # is installed: it takes its own (not there yet), never A's.
    b = copy_recipe(args.script, os.path.join(args.work, "b"))
    with open(b, "a") as f:
        f.write("# another version\n")
    home = made_home(os.path.join(args.work, "home"))
    platform = os.path.join(home, "platforms", base)
    for program in ("bin/aarch64-w64-mingw32-clang", "wine/bin/wine"):
        folder(os.path.dirname(os.path.join(platform, program)))
        with open(os.path.join(platform, program), "w") as f:
            f.write("#!/bin/sh\n")
        os.chmod(os.path.join(platform, program), 0o755)
    folder(os.path.join(platform, "sysroot", "lib"))
    open(os.path.join(platform, "sysroot", "lib", "libc++.a"), "w").close()
    env = {"VORMELIND_ARM64_HOME": home}
    ran = runner.run(["bash", a, "--print-platform"], env=env)
    harness.check(ran.rc == 0 and ran[1] == platform + "\n",
                  "tree A: wanted its platform %s, saw %s:\n%s" % (platform, ran.how, ran[1] + ran[2]))
    ran = runner.run(["bash", b, "--print-platform"], env=env)
    harness.check(ran.rc != 0 and "no platform of this recipe" in ran[2],
                  "tree B: wanted no platform (its recipe is not installed), saw %s:\n%s"
                  % (ran.how, ran[1] + ran[2]))


def cmd_apt_isolated(args, runner):
    system = runner.run_ok(["apt-config", "dump"], "apt-config dump")
    dump = runner.run_ok(["bash", args.script, "--print-apt-config"], "--print-apt-config")
    parts = re.search(r'^Dir::Etc::parts "(.*)";$', dump, re.M)
    harness.check(parts is not None and parts.group(1).startswith("/tmp/vormelind-arm64-apt."),
                  "the private apt reads the configuration parts of %s"
                  % (parts.group(1) if parts else "/etc/apt/apt.conf.d"))
    for key in ("main", "preferences", "preferencesparts", "sourceparts"):
        m = re.search(r'^Dir::Etc::%s "(.*)";$' % key, dump, re.M)
        harness.check(m is not None and m.group(1).startswith(parts.group(1)),
                      "the private apt's Dir::Etc::%s is the system's" % key)
    hooks = sorted(set(re.findall(r"^(\S*Invoke\S*|\S*Pre-Install-Pkgs\S*) ", dump, re.M)))
    harness.check(not hooks, "the private apt has hooks: %s (the system has %d)"
                  % (", ".join(hooks), len(re.findall(r"Invoke", system))))
    if os.geteuid() == 0 and subprocess.run(["getent", "passwd", "_apt"],
                                            stdout=subprocess.DEVNULL).returncode == 0:
        harness.check('Vormelind::Sandbox-Reaches "yes";' in dump,
                      "apt's sandbox user _apt cannot reach the private apt's folders: "
                      "its downloads would run as root")
    left = os.path.dirname(parts.group(1).rstrip("/"))
    harness.check(not os.path.exists(left), "the private apt's folder %s is left behind" % left)


# fetch_source of scripts/arm64/apt.sh with a scripted apt: --print-uris
# names a.dsc with the hash of "abc", the download leaves in the folder what
# the case's MODE says (as apt's sandbox user could, after apt verified it).
FETCH = r"""set -euo pipefail
for f in "$RECIPE"/*.sh; do . "$f"; done
A=$WORK/A H=$WORK/H uid=$(id -u)
apt_private() {
    case "$*" in
    "source --print-uris"*) echo "'http://x/a.dsc' a.dsc 4 $SUM" ;;
    "source --download-only"*)
        case $MODE in
        good) printf 'abc\n' >a.dsc ;;
        swapped) printf 'abd\n' >a.dsc ;;
        link) ln -s "$WORK/victim" a.dsc ;;
        esac ;;
    esac
}
fetch_source a
echo fetched
"""
ABC_SHA256 = "SHA256:edeaaff3f1774ad2888673770c6d64097e391bc362d7d6fb34982ddf0efd18cb"
# name: (MODE, the hash apt names, what the refusal says or None)
FETCHES = {
    "verified": ("good", ABC_SHA256, None),
    "replaced": ("swapped", ABC_SHA256, "is not the file apt verified"),
    "linked": ("link", ABC_SHA256, "is not the file apt verified"),
    "weak_hash": ("good", "MD5Sum:0bee89b07a248e27c83fc3d5951213c1", "is not the file apt verified"),
}


def cmd_fetch_verified(args, runner):
    recipe = os.path.join(os.path.dirname(os.path.abspath(args.script)), "arm64")
    for name, (mode, sum_, refusal) in sorted(FETCHES.items()):
        w = os.path.join(args.work, "fetch", name)
        shutil.rmtree(w, ignore_errors=True)
        for d in ("A/src", "H/src"):
            os.makedirs(os.path.join(w, d))
        victim(w)
        ran = runner.run(["bash", "-c", FETCH], env={"RECIPE": recipe, "WORK": w, "MODE": mode,
                                                      "SUM": sum_})
        copy = os.path.join(w, "H", "src", "a.dsc")
        if refusal is None:
            harness.check(ran.rc == 0 and ran[1] == "fetched\n" and not os.path.islink(copy)
                          and harness.read_text(copy) == "abc\n",
                          "%s: wanted a.dsc copied, saw %s:\n%s" % (name, ran.how, ran[1] + ran[2]))
        else:
            harness.check(ran.rc != 0 and refusal in ran[2] and "fetched" not in ran[1]
                          and not os.path.lexists(copy),
                          "%s: wanted a refusal saying '%s' and no copy, saw %s, %s:\n%s"
                          % (name, refusal, ran.how, os.listdir(os.path.dirname(copy)),
                             ran[1] + ran[2]))


def their_lock_file(w):
    d = folder(os.path.join(w, "vormelind"))
    open(os.path.join(d, "apt.lock"), "w").close()
    os.chown(os.path.join(d, "apt.lock"), NOBODY, -1)
    return d


def linked_lock_file(w):
    d = folder(os.path.join(w, "vormelind"))
    os.symlink(victim(w), os.path.join(d, "apt.lock"))
    return d


def linked_lock_folder(w):
    os.symlink(folder(os.path.join(w, "elsewhere")), os.path.join(w, "vormelind"))
    return os.path.join(w, "vormelind")


# name: (makes the lock folder's case in a sticky scratch folder, as
#        /run/lock is, and gives the folder; what the refusal says, or None)
LOCKS = {
    "new": (lambda w: os.path.join(w, "vormelind"), None),
    "again": (lambda w: folder(os.path.join(w, "vormelind")), None),
    "folder_link": (linked_lock_folder, "is a symbolic link"),
    "their_folder": (lambda w: folder(os.path.join(w, "vormelind"), owner=NOBODY),
                     "is not a folder of root's"),
    "open_folder": (lambda w: folder(os.path.join(w, "vormelind"), 0o777),
                    "is not a folder of root's"),
    "file_link": (linked_lock_file, "apt.lock is a symbolic link"),
    "their_file": (their_lock_file, "apt.lock is not root's empty lock file"),
}


def cmd_deps_lock(args, runner):
    harness.check(os.geteuid() == 0, "the lock is root's: run this test as root, as make test is")
    lib = os.path.join(os.path.dirname(os.path.abspath(args.script)), "root-lock.sh")
    # install-deps.sh takes it before it changes the system's packages.
    lines = harness.read_text(args.script).splitlines()
    code = [n for n, line in enumerate(lines) if not line.lstrip().startswith("#")]
    taken = [n for n in code if re.match(r"\s*take_root_lock /run/lock/vormelind\s*$", lines[n])]
    system = [n for n in code if re.search(r"\b(apt-get|dpkg --add-architecture)\b", lines[n])]
    harness.check(taken and system and taken[0] < system[0],
                  "%s changes the system's packages before it takes the lock "
                  "(take_root_lock /run/lock/vormelind)" % args.script)
    for name, (make, refusal) in sorted(LOCKS.items()):
        w = os.path.join(args.work, "locks", name)
        shutil.rmtree(w, ignore_errors=True)
        folder(w, 0o1777)
        d = make(w)
        ran = runner.run(["sh", "-c", '. "$1"; take_root_lock "$2"; echo taken', "-", lib, d])
        if refusal is None:
            lock = os.path.join(d, "apt.lock")
            harness.check(ran.rc == 0 and ran[1] == "taken\n" and os.path.isfile(lock)
                          and not os.path.islink(lock) and os.lstat(d).st_uid == 0
                          and stat.S_IMODE(os.lstat(d).st_mode) == 0o755,
                          "%s: wanted the lock taken in a folder of root's, mode 0755, saw %s:\n%s"
                          % (name, ran.how, ran[1] + ran[2]))
        else:
            harness.check(ran.rc != 0 and refusal in ran[2] and "taken" not in ran[1],
                          "%s: wanted a refusal saying '%s', saw %s:\n%s"
                          % (name, refusal, ran.how, ran[1] + ran[2]))
        v = os.path.join(w, "victim")
        if os.path.exists(v):
            with open(v) as f:
                harness.check(f.read() == PRECIOUS, "%s: the planted link's target changed" % name)
        elsewhere = os.path.join(w, "elsewhere")
        if os.path.isdir(elsewhere):
            harness.check(not os.listdir(elsewhere), "%s: a file was made through the link" % name)


def main():
    return harness.main({"home_refused": cmd_home_refused, "recipes": cmd_recipes,
                         "apt_isolated": cmd_apt_isolated, "deps_lock": cmd_deps_lock,
                         "fetch_verified": cmd_fetch_verified},
                        lambda args: harness.Runner(args.work), required=("script",))


if __name__ == "__main__":
    sys.exit(main())
