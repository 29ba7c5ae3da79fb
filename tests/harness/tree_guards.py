#!/usr/bin/env python3
"""What keeps a build tree's commands to what is the tree's own, each against
scripted fakes in a scratch folder, and the tree's run command for real:

  tree_wine       cmake/wine-run.sh runs a program of a tree that records a
                  Wine of its own (VORMELIND_TREE_WINE_BIN in its cache)
                  under that Wine, and refuses another one named in
                  VORMELIND_WINE_BIN; a tree that records none leaves the
                  Wine to the caller (fake Wines, one case a row)
  tree_command    the tree's run command (VORMELIND_TREE_WINE_RUN, which
                  `make run` and `make bench` start every program with)
                  runs the tree's probe under the tree's own Wine while the
                  environment names another tree's (a fake one); plain
                  wine-run.sh, given the same, would not have run it
  template_guard  cmake/wine-prefix.sh refuses to make a prefix from a
                  template that a write through a link changed, also when
                  the write put the file's old time back (fake Wine)
  foreign_prefix  cmake/wine-prefix.sh makes DIR (VORMELIND_PREFIX), and the
                  template beside it, afresh only when it is none, empty, or
                  its own, and refuses, having removed nothing, a folder of
                  the user's there, such as a Wine prefix of theirs (fake Wine)
  dist_dir        `make dist` (cmake/dist.cmake) replaces the folder it is
                  given (VORMELIND_DIST_DIR) only when it is none, holds no
                  file, or is a dist folder whose SHA256SUMS names every file
                  in it, and refuses any other, having removed nothing (a kit
                  that does not install stops it after that decision)
  bench_prefix    `make bench` (bench/run_bench.cmake) runs its hosts in the
                  tree's prefixes, not in one that VORMELIND_PREFIX or
                  VORMELIND_OVERRIDES in the caller's environment names
                  (a fake run command)
  make_clean      `make clean` in a scratch copy of the source tree removes
                  the tree's own build folder and dist/, and refuses, having
                  removed nothing, every other BUILD_DIR
  fpc_out         examples/pascal/fpc-windows.sh removes the folder it is
                  given only when it is a build of its own (its marker, or
                  its stamp with nothing but what it makes), never a folder
                  that merely holds a file named stamp, nor through a link
                  (fake compilers, whose first step fails)
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness

check = harness.check
NOBODY = 65534  # another user, for a file that is not the caller's

# A fake Wine: `wine` says which one it is and what it was asked to run,
# `wineboot` makes a prefix with a file large enough to be shared with the
# prefixes made from it (cmake/wine-prefix.sh), `wineserver` does nothing.
FAKE_WINE = """#!/bin/sh
echo "wine %(name)s: $*"
"""
FAKE_WINEBOOT = """#!/bin/sh
mkdir -p "$WINEPREFIX/drive_c/windows/system32"
head -c 70000 /dev/zero >"$WINEPREFIX/drive_c/windows/system32/shared.dll"
echo small >"$WINEPREFIX/drive_c/windows/win.ini"
echo registry >"$WINEPREFIX/system.reg"
"""
FAKE_WINESERVER = "#!/bin/sh\nexit 0\n"
# Another tree's Wine: whatever of it is started says so and fails with its
# own exit code (wine-prefix.sh keeps wineboot's words in a log).
OTHER_RC = 97
OTHER_WINE = """#!/bin/sh
echo "another tree's Wine was started: $0 $*" >&2
exit %d
""" % OTHER_RC
OTHER_MARK = "another tree's Wine was started"


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def fake_wine(folder, name):
    os.makedirs(folder)
    write_script(os.path.join(folder, "wine"), FAKE_WINE % {"name": name})
    write_script(os.path.join(folder, "wineboot"), FAKE_WINEBOOT)
    write_script(os.path.join(folder, "wineserver"), FAKE_WINESERVER)
    return folder


def other_wine(folder):
    os.makedirs(folder)
    for name in ("wine", "wineboot", "wineserver"):
        write_script(os.path.join(folder, name), OTHER_WINE)
    return folder


def fake_tree(folder, wine_bin):
    """A build tree whose cache records wine_bin (None: records no line)."""
    os.makedirs(os.path.join(folder, "bin"))
    with open(os.path.join(folder, "CMakeCache.txt"), "w") as f:
        f.write("CMAKE_HOME_DIRECTORY:INTERNAL=/nowhere\n")
        if wine_bin is not None:
            f.write("VORMELIND_TREE_WINE_BIN:INTERNAL=%s\n" % wine_bin)
    program = os.path.join(folder, "bin", "program.exe")
    open(program, "w").close()
    return program


def run(argv, env, cwd=None):
    """(exit code, stdout, stderr) of argv, with exactly env. Its output goes
    to files: Wine's services would hold a pipe open (harness.Runner)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        rc = subprocess.run(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out,
                            stderr=err, timeout=600).returncode
        out.seek(0)
        err.seek(0)
        return rc, harness.decode(out.read()), harness.decode(err.read())


def clean_env(**extra):
    """This environment without what names a Wine or a prefix, and extra."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("VORMELIND_WINE_BIN", "VORMELIND_PREFIX", "VORMELIND_OVERRIDES",
                        "VORMELIND_KEEP_STDERR", "WINEPREFIX")}
    env.update(extra)
    return env


def cmd_tree_wine(args, runner):
    work = runner.work
    wine_a = fake_wine(os.path.join(work, "wine-a"), "A")
    wine_b = fake_wine(os.path.join(work, "wine-b"), "B")
    wine_m = fake_wine(os.path.join(work, "wine-machine"), "machine")
    os.symlink(wine_a, os.path.join(work, "wine-a-link"))
    own = fake_tree(os.path.join(work, "tree-own"), wine_a)
    none = fake_tree(os.path.join(work, "tree-none"), "")
    old = fake_tree(os.path.join(work, "tree-old"), None)
    # Outside every build tree, this test's own among them.
    loose_dir = tempfile.mkdtemp(prefix="vormelind-tree-wine-")
    loose = os.path.join(loose_dir, "program.exe")
    open(loose, "w").close()
    # A cache planted above a program: in a folder that every user can write
    # (as /tmp), and, as root, one of another user's.
    planted = fake_tree(os.path.join(work, "sticky"), wine_b)
    os.chmod(os.path.join(work, "sticky"), 0o1777)
    below_planted = os.path.join(work, "sticky", "mine", "program.exe")
    os.makedirs(os.path.dirname(below_planted))
    open(below_planted, "w").close()
    theirs = fake_tree(os.path.join(work, "theirs"), wine_b)
    # A tree of another user's, its programs theirs too (root running a
    # user's tree): taken, as root runs that user's programs anyway.
    users_tree = fake_tree(os.path.join(work, "users-tree"), wine_a)
    if os.geteuid() == 0:
        os.chown(os.path.join(work, "theirs", "CMakeCache.txt"), NOBODY, -1)
        for root, dirs, files in os.walk(os.path.join(work, "users-tree")):
            for name in [root] + [os.path.join(root, n) for n in files]:
                os.chown(name, NOBODY, -1)
    # The machine's Wine is the one on PATH; each case has prefixes of its own.
    path = wine_m + os.pathsep + os.environ["PATH"]
    # case | program | cwd | VORMELIND_WINE_BIN (None: unset) | what must run
    # ("refused": nothing runs, exit code 2)
    cases = [
        ("the tree's own Wine, none named", own, None, None, "A"),
        ("the tree's own Wine, named by another path", own, None,
         os.path.join(work, "wine-a-link") + "/", "A"),
        ("another Wine named for a program of the tree", own, None, wine_b, "refused"),
        ("another Wine named for a program of the tree, by a relative path", "bin/program.exe",
         os.path.join(work, "tree-own"), wine_b, "refused"),
        ("a tree that records no Wine: the caller's", none, None, wine_b, "B"),
        ("a tree that records no Wine: the one on PATH", none, None, None, "machine"),
        ("a tree configured before trees recorded their Wine", old, None, wine_b, "B"),
        ("Wine's own program, started in the tree", "cmd", os.path.dirname(own), wine_b, "B"),
        ("a program of no tree, in a prefix it names", loose, None, None, "machine"),
        ("a cache in a folder every user can write, above the program", below_planted, None,
         None, "untrusted"),
        ("a cache in a folder every user can write, the program beside it", planted, None,
         None, "untrusted"),
    ]
    if os.geteuid() == 0:
        cases.append(("another user's cache, above the program", theirs, None, None,
                      "untrusted"))
        cases.append(("another user's tree, with its program", users_tree, None, None, "A"))
    faults = []
    for i, (name, program, cwd, wine_bin, want) in enumerate(cases):
        env = clean_env(PATH=path, VORMELIND_PREFIX=os.path.join(work, "case%d" % i, "pfx64"))
        if wine_bin is not None:
            env["VORMELIND_WINE_BIN"] = wine_bin
        rc, out, err = run(["sh", os.path.abspath(args.wine_run), program, "--arg"], env, cwd=cwd)
        if want == "refused":
            ok = (rc == 2 and "VORMELIND_WINE_BIN names" in err and "wine " not in out)
        elif want == "untrusted":
            ok = (rc == 2 and "is not taken as its build tree" in err and "wine " not in out)
        else:
            ok = rc == 0 and out.strip().endswith("wine %s: %s --arg" % (want, program))
        if not ok:
            faults.append("%s: wanted %s, saw exit code %d\n    stdout: %s\n    stderr: %s"
                          % (name, want, rc, out.strip(), err.strip()))
    shutil.rmtree(loose_dir)
    check(not faults, "wine-run.sh chose the wrong Wine:\n  " + "\n  ".join(faults))
    print("%d cases" % len(cases))


def cmd_tree_command(args, runner):
    tree_run = args.tree_run.split("|")
    other = other_wine(os.path.join(runner.work, "other-wine"))
    env = clean_env(VORMELIND_PREFIX=os.environ["VORMELIND_PREFIX"], VORMELIND_WINE_BIN=other)
    # The premise: plain wine-run.sh, given another tree's Wine, does not run
    # the tree's probe (it runs that Wine, or refuses it), in a scratch prefix.
    bare = dict(env, VORMELIND_PREFIX=os.path.join(runner.work, "bare", "pfx64"))
    rc, out, err = run(["sh", args.wine_run, args.program], bare)
    check(rc == OTHER_RC or (rc == 2 and "VORMELIND_WINE_BIN names" in err),
          "plain wine-run.sh given another tree's Wine: wanted that Wine started or refused, "
          "saw exit code %d\n  stdout: %s\n  stderr: %s" % (rc, out[-2000:], err[-2000:]))
    rc, out, err = run(tree_run + [args.program], env)
    check(rc == 0 and OTHER_MARK not in out + err and "Add(2, 3):" in out,
          "the tree's run command with VORMELIND_WINE_BIN naming another tree's Wine: wanted "
          "the probe's report under the tree's own Wine, saw exit code %d\n  stdout: %s\n"
          "  stderr: %s" % (rc, out[-2000:], err[-2000:]))
    print("the tree's run command ran its probe under its own Wine:\n" + out)


def write_in_place(path, data, mtime_ns):
    """Writes data into path's own inode (as cp -p, shutil.copy2 and rsync
    --inplace do), then sets its modification time to mtime_ns."""
    with open(path, "r+b") as f:
        f.write(data)
        f.truncate()
    st = os.stat(path)
    os.utime(path, ns=(st.st_atime_ns, mtime_ns))


def cmd_template_guard(args, runner):
    wine = fake_wine(os.path.join(runner.work, "wine"), "guard")
    env = clean_env(PATH=wine + os.pathsep + os.environ["PATH"])
    shared = os.path.join("drive_c", "windows", "system32", "shared.dll")
    # case | the bytes written in place | the time it is given
    # (the file's own time, or one of 2001)
    cases = [
        ("more bytes, the file's own time put back (cp -p of an edited copy)", 70001, "own"),
        ("as many bytes, an older time (shutil.copy2 of another file)", 70000, "old"),
        ("as many bytes, the time of the write", 70000, "now"),
    ]
    faults = []
    for i, (name, size, when) in enumerate(cases):
        folder = os.path.join(runner.work, "case%d" % i)
        first = os.path.join(folder, "pfx64")
        rc, _, err = run(["sh", args.wine_prefix_sh, first], env)
        check(rc == 0, "making a prefix with the fake Wine: exit code %d\n%s" % (rc, err))
        template = os.path.join(folder, "template-win64")
        st = os.stat(os.path.join(first, shared))
        check(st.st_ino == os.stat(os.path.join(template, shared)).st_ino,
              "%s is not shared with the template: nothing to check" % shared)
        rc, _, err = run(["sh", args.wine_prefix_sh, os.path.join(folder, "pfx64-untouched")], env)
        check(rc == 0, "a second prefix from an untouched template: exit code %d\n%s" % (rc, err))
        mtime = {"own": st.st_mtime_ns, "old": 978307200 * 10**9, "now": None}[when]
        write_in_place(os.path.join(first, shared), b"x" * size,
                       mtime if mtime is not None else st.st_mtime_ns + 10**9)
        rc, _, err = run(["sh", args.wine_prefix_sh, os.path.join(folder, "pfx64-after")], env)
        said = "%s changed after its template was made" % os.path.join(template, shared)
        if rc != 2 or said not in err:
            faults.append("%s: wanted exit code 2 and '%s', saw exit code %d: %s"
                          % (name, said, rc, err.strip()))
    check(not faults, "a changed template went unnoticed:\n  " + "\n  ".join(faults))
    print("%d kinds of write in place refused" % len(cases))


def entries(folder, names):
    """Makes folder with names: name -> text, or None for a folder."""
    os.makedirs(folder)
    for name, text in names.items():
        if text is None:
            os.makedirs(os.path.join(folder, name))
        else:
            with open(os.path.join(folder, name), "w") as f:
                f.write(text)


THEIRS = {"keep.txt": "the user's\n"}
# name: ({folder beside DIR (pfx64, template-win64, pfx64.new): its entries},
#        whether DIR is made, else refused with every folder as it was)
PREFIX_DIRS = {
    "new": ({}, True),
    "empty": ({"pfx64": {}}, True),
    "users_folder": ({"pfx64": THEIRS}, False),
    "users_wine_prefix": ({"pfx64": {"system.reg": "theirs\n", "drive_c": None}}, False),
    "made_by_other_wine": ({"pfx64": {".vormelind-ready": "audio-off /other/wine\n"}}, True),
    "users_template": ({"template-win64": THEIRS}, False),
    "stopped_template": ({"template-win64": {".vormelind-made": "", "system.reg": "half\n"}}, True),
    "stopped_copy": ({"pfx64.new": {".vormelind-made": "", "drive_c": None}}, True),
    "users_new": ({"pfx64.new": THEIRS}, False),
}


def cmd_foreign_prefix(args, runner):
    wine = fake_wine(os.path.join(runner.work, "wine"), "foreign")
    env = clean_env(PATH=wine + os.pathsep + os.environ["PATH"])
    faults = []
    for name, (beside, made) in sorted(PREFIX_DIRS.items()):
        folder = os.path.join(runner.work, "cases", name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        for sub, names in beside.items():
            entries(os.path.join(folder, sub), names)
        before = {sub: sorted(os.listdir(os.path.join(folder, sub))) for sub in beside}
        pfx = os.path.join(folder, "pfx64")
        rc, _, err = run(["sh", args.wine_prefix_sh, pfx], env)
        if made:
            if rc != 0 or not os.path.isfile(os.path.join(pfx, "system.reg")) or \
                    os.path.exists(os.path.join(pfx, ".vormelind-made")):
                faults.append("%s: wanted the prefix made, saw exit code %d: %s"
                              % (name, rc, err.strip()))
        else:
            after = {sub: sorted(os.listdir(os.path.join(folder, sub)))
                     for sub in beside if os.path.isdir(os.path.join(folder, sub))}
            if rc != 2 or "is not a Wine prefix that this script made" not in err or \
                    "Nothing was removed" not in err or after != before:
                faults.append("%s: wanted a refusal that leaves %s, saw exit code %d, %s: %s"
                              % (name, before, rc, after, err.strip()))
    check(not faults, "wine-prefix.sh and the folder it is given:\n  " + "\n  ".join(faults))
    print("%d folders: each made afresh only when it is none, empty or the script's own"
          % len(PREFIX_DIRS))


SUMS = "%s  a.zip\n%s  packages/npm/a.tgz\n" % ("0" * 64, "1" * 64)
# name: (entries of DIST_DIR (None: none there; "link": a link to a dist
#        folder), whether it is removed, else refused)
DIST_DIRS = {
    "none": (None, True),
    "empty": ({}, True),
    "no_file": ({"packages": None}, True),
    "dist_folder": ({"SHA256SUMS": SUMS, "a.zip": "", "packages": None,
                     "packages/npm": None, "packages/npm/a.tgz": ""}, True),
    "users_folder": ({"notes.txt": "mine\n"}, False),
    "unnamed_file": ({"SHA256SUMS": SUMS, "a.zip": "", "notes.txt": "mine\n"}, False),
    "link": ("link", False),
}


def cmd_dist_dir(args, runner):
    script = os.path.join(args.source_dir, "cmake", "dist.cmake")
    faults = []
    for name, (names, removed) in sorted(DIST_DIRS.items()):
        folder = os.path.join(runner.work, "cases", name)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        dist = os.path.join(folder, "dist")
        if names == "link":
            entries(os.path.join(folder, "real"), {"SHA256SUMS": "", "a.zip": ""})
            os.symlink(os.path.join(folder, "real"), dist)
        elif names is not None:
            entries(dist, names)
        kept = os.path.realpath(dist)
        before = sorted(os.listdir(kept)) if os.path.isdir(kept) else None
        rc, _, err = run(["cmake", "-DKITS=none|%s|." % os.path.join(folder, "no-build"),
                          "-DDIST_DIR=" + dist, "-DWORK_DIR=" + os.path.join(folder, "work"),
                          "-DSOURCE_DATE_EPOCH=0", "-DCOMMIT=0", "-DPYTHON=" + sys.executable,
                          "-P", script], clean_env())
        said = " ".join(err.split())
        if removed:
            if "Nothing was removed" in said or os.path.lexists(dist):
                faults.append("%s: wanted it removed, saw exit code %d: %s" % (name, rc, said))
        else:
            after = sorted(os.listdir(kept)) if os.path.isdir(kept) else None
            if rc == 0 or "Nothing was removed" not in said or after != before:
                faults.append("%s: wanted a refusal that leaves %s, saw exit code %d, %s: %s"
                              % (name, before, rc, after, said))
    check(not faults, "dist.cmake and the folder it is given:\n  " + "\n  ".join(faults))
    print("%d dist folders: each replaced only when it is none, empty or a dist folder"
          % len(DIST_DIRS))


def cmd_bench_prefix(args, runner):
    run_cmd = os.path.join(runner.work, "run-command")
    write_script(run_cmd, '#!/bin/sh\necho "prefix=${VORMELIND_PREFIX:-default}'
                 ' overrides=${VORMELIND_OVERRIDES:-none}"\n')
    env = clean_env(VORMELIND_PREFIX=os.path.join(runner.work, "elsewhere"),
                    VORMELIND_OVERRIDES="provider_off")
    rc, out, err = run(["cmake", "-DWINE_RUN=" + run_cmd, "-DBENCH=b", "-DBENCH_LOAD=l",
                        "-DMODULE=m", "-DEMPTY=e", "-DSTAND_IN=s", "-DBARE_ADD=a",
                        "-DLADDER_PREFIX=ladder", "-DOUT_DIR=" + runner.work, "-P",
                        os.path.join(args.source_dir, "bench", "run_bench.cmake")], env)
    want = ["prefix=default overrides=none", "prefix=default overrides=none",
            "prefix=ladder overrides=files_native"]
    check(rc == 0 and out.split("\n")[:3] == want,
          "make bench's hosts ran with %s, not %s (exit code %d): %s"
          % (out.split("\n")[:3], want, rc, err.strip()))
    print("the provider, load and ladder runs in the tree's prefixes")


def cmd_make_clean(args, runner):
    work = runner.work
    src = os.path.join(work, "src")
    os.makedirs(os.path.join(src, "cmake"))
    shutil.copy(os.path.join(args.source_dir, "Makefile"), src)
    for name in ("clean.cmake", "flavours.cmake"):
        shutil.copy(os.path.join(args.source_dir, "cmake", name), os.path.join(src, "cmake"))

    def tree(folder, home):
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "CMakeCache.txt"), "w") as f:
            f.write("CMAKE_HOME_DIRECTORY:INTERNAL=%s\n" % home)
        return folder

    other_src = os.path.realpath(os.path.join(work, "other-src"))
    os.makedirs(other_src)
    elsewhere = tree(os.path.join(work, "elsewhere"), src)
    tree(os.path.join(src, "other"), other_src)
    os.makedirs(os.path.join(src, "plain"))
    os.symlink(elsewhere, os.path.join(src, "link"))
    # BUILD_DIR | why it is refused
    refused = [
        (elsewhere, "not a folder inside the source tree"),
        (elsewhere + "/../src/../elsewhere", "not a folder inside the source tree"),
        ("/", "not a folder inside the source tree"),
        (".", "not a folder inside the source tree"),
        ("", "BUILD_DIR is empty"),
        ("plain", "no CMakeCache.txt"),
        ("other", "the build tree of %s" % other_src),
        ("link", "a link"),
    ]
    # Without the variables of the make that runs this test.
    env = {k: v for k, v in os.environ.items() if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
    faults = []
    for build_dir, why in refused:
        os.makedirs(os.path.join(src, "dist"), exist_ok=True)
        rc, out, err = run(["make", "-s", "clean"], dict(env, BUILD_DIR=build_dir), src)
        said = " ".join(err.split())  # CMake wraps its messages
        if rc == 0 or why not in said or "nothing was removed" not in said:
            faults.append("BUILD_DIR=%r: wanted a refusal saying '%s', saw exit code %d: %s"
                          % (build_dir, why, rc, err.strip()))
        for kept in (elsewhere, os.path.join(src, "other"), os.path.join(src, "plain"),
                     os.path.join(src, "dist"), os.path.join(src, "Makefile")):
            if not os.path.exists(kept):
                faults.append("BUILD_DIR=%r removed %s" % (build_dir, kept))
    check(not faults, "make clean removed or tried what is not the tree's:\n  "
          + "\n  ".join(faults))

    # The tree's own build folder, and one that is not there: both with dist/.
    for build_dir, made in (("build", True), ("gone", False)):
        os.makedirs(os.path.join(src, "dist"), exist_ok=True)
        if made:
            tree(os.path.join(src, build_dir, "x64"), src)
            tree(os.path.join(src, build_dir), src)
        rc, out, err = run(["make", "-s", "clean"], dict(env, BUILD_DIR=build_dir), src)
        check(rc == 0, "BUILD_DIR=%s: make clean exit code %d: %s" % (build_dir, rc, err))
        check(not os.path.exists(os.path.join(src, build_dir)), "BUILD_DIR=%s is still there"
              % build_dir)
        check(not os.path.exists(os.path.join(src, "dist")), "dist/ is still there")
    check(os.path.exists(os.path.join(src, "other", "CMakeCache.txt")) and
          os.path.exists(os.path.join(elsewhere, "CMakeCache.txt")),
          "make clean removed more than the tree's build folder")
    print("%d BUILD_DIRs refused; the tree's own removed" % len(refused))


# A build of fpc-windows.sh: its stamp as the script writes it.
FPC_STAMP = "3.2.2 " + "0" * 64 + "\n"


def fpc_case(out, names, link=False):
    """Makes the folder (or a link to it) with names: name -> text, or None
    for a folder."""
    real = out + ".real" if link else out
    entries(real, names)
    if link:
        os.symlink(real, out)
    return real


# name: (entries, whether OUT is a link to them, whether they are removed)
FPC_OUTS = {
    "any_stamp": ({"stamp": FPC_STAMP, "notes.txt": "mine\n"}, False, False),
    "other_stamp": ({"stamp": "built\n", "bin": None, "units": None}, False, False),
    "other_files": ({"notes.txt": "mine\n"}, False, False),
    "link_to_build": ({".fpc-windows": "", "stamp": FPC_STAMP}, True, False),
    "marked": ({".fpc-windows": "", "bin": None, "leftover": "x\n"}, False, True),
    "old_build": ({"stamp": FPC_STAMP, "bin": None, "units": None, "build.log": ""}, False, True),
    "empty": ({}, False, True),
}


def cmd_fpc_out(args, runner):
    script = os.path.join(args.source_dir, "examples", "pascal", "fpc-windows.sh")
    versions = sorted(os.listdir("/usr/share/fpcsrc")) if os.path.isdir("/usr/share/fpcsrc") else []
    check(versions, "no /usr/share/fpcsrc: run scripts/install-deps.sh (fpc-source)")
    # The real fpc-source (the script checks it first), fake compilers: the
    # build stops at its first step, after the decision under test.
    fake = os.path.join(runner.work, "fake")
    os.makedirs(os.path.join(fake, "msg"))
    open(os.path.join(fake, "msg", "errore.msg"), "w").close()
    write_script(os.path.join(fake, "fpc"), "#!/bin/sh\necho %s\n" % versions[-1])
    write_script(os.path.join(fake, "ppcx64"), "#!/bin/sh\nexit 1\n")
    env = clean_env(PATH=fake + os.pathsep + os.environ["PATH"])
    faults = []
    shutil.rmtree(os.path.join(runner.work, "cases"), ignore_errors=True)
    for name, (entries, link, removed) in sorted(FPC_OUTS.items()):
        out = os.path.join(runner.work, "cases", name)
        real = fpc_case(out, entries, link)
        rc, _, err = run(["sh", script, out], env)
        left = sorted(os.listdir(real)) if os.path.isdir(real) else None
        if removed:
            # Made afresh: the new build's marker and no old entry.
            if rc == 0 or left is None or ".fpc-windows" not in left or \
                    any(e in left for e in entries if e not in ("bin", "build.log", ".fpc-windows")):
                faults.append("%s: wanted it removed and a build begun, saw exit code %d, %s: %s"
                              % (name, rc, left, err.strip()))
        elif rc != 1 or "is no build of this script" not in err or left != sorted(entries):
            faults.append("%s: wanted a refusal that leaves %s, saw exit code %d, %s: %s"
                          % (name, sorted(entries), rc, left, err.strip()))
    check(not faults, "fpc-windows.sh and the folder it is given:\n  " + "\n  ".join(faults))
    print("%d folders: each removed only when it is the script's own" % len(FPC_OUTS))


def main():
    return harness.main(
        {"tree_wine": cmd_tree_wine, "tree_command": cmd_tree_command,
         "template_guard": cmd_template_guard, "make_clean": cmd_make_clean,
         "fpc_out": cmd_fpc_out, "foreign_prefix": cmd_foreign_prefix,
         "dist_dir": cmd_dist_dir, "bench_prefix": cmd_bench_prefix},
        lambda args: harness.Runner(args.work, wine_run=args.wine_run),
        options=("wine-run", "wine-prefix-sh", "tree-run", "program", "source-dir"))


if __name__ == "__main__":
    sys.exit(main())
