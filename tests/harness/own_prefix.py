#!/usr/bin/env python3
"""A prefix of a test's own (cmake/wine-prefix.sh --own) shares with its
template only what nothing writes, and what Wine writes stays in it.

  isolated  run inside a prefix of its own: every file it shares with the
            template (a hard link) is a large one under drive_c, every
            other file is its own (the registry among them); a registry
            value written in it reaches its own registry files and leaves
            the template's as they were, and no file of the template has
            changed since the template was made.
"""
import hashlib
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness

# What cmake/wine-prefix.sh shares: files under drive_c of at least this size.
SHARED_FROM = 65536
REGISTRY = ("system.reg", "user.reg", "userdef.reg")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_of(top):
    """Every regular file under top, by its path relative to top."""
    found = {}
    for root, _, names in os.walk(top):
        for name in names:
            path = os.path.join(root, name)
            if os.path.isfile(path) and not os.path.islink(path):
                found[os.path.relpath(path, top)] = os.lstat(path)
    return found


def check_links(prefix, template):
    own = files_of(prefix)
    shared = files_of(template)
    for name in REGISTRY:
        harness.check(name in own, "%s has no %s" % (prefix, name))
    linked = 0
    for rel, st in sorted(own.items()):
        tst = shared.get(rel)
        same = tst is not None and (tst.st_dev, tst.st_ino) == (st.st_dev, st.st_ino)
        may_share = rel.startswith("drive_c" + os.sep) and st.st_size >= SHARED_FROM
        harness.check(may_share or (not same and st.st_nlink == 1),
                      "%s is not the prefix's own (links: %d, the template's file: %s)"
                      % (rel, st.st_nlink, same))
        harness.check(not may_share or st.st_nlink == 1 or same,
                      "%s has other links than the template's file" % rel)
        linked += same
    harness.check(linked > 0, "the prefix shares no file with its template: nothing checked")
    return linked


def cmd_isolated(args, runner):
    prefix = os.environ["VORMELIND_PREFIX"]
    with open(os.path.join(prefix, ".vormelind-own")) as f:
        template = f.read().strip()
    stamp = os.path.join(template, ".vormelind-ready")
    harness.check(os.path.isfile(stamp), "the template %s is not ready" % template)
    linked = check_links(prefix, template)

    before = {name: digest(os.path.join(template, name)) for name in REGISTRY}
    token = "own-prefix-%d" % os.getpid()
    runner.run_ok(["reg", "add", r"HKCU\Software\Vormelind", "/v", "OwnPrefixCheck", "/d", token,
                   "/f"], "reg add")
    # The server writes the registry as it stops.
    env = {"WINEPREFIX": prefix}
    if os.environ.get("VORMELIND_WINE_BIN"):
        env["PATH"] = os.environ["VORMELIND_WINE_BIN"] + os.pathsep + os.environ["PATH"]
    runner.run_ok(["wineserver", "-w"], "wineserver -w", wine=False, env=env)
    with open(os.path.join(prefix, "user.reg"), encoding="latin-1") as f:
        harness.check(token in f.read(), "the value did not reach the prefix's user.reg")
    for name in REGISTRY:
        harness.check(digest(os.path.join(template, name)) == before[name],
                      "writing the prefix's registry changed the template's %s" % name)
    changed = [rel for rel, st in files_of(template).items()
               if st.st_mtime_ns > os.stat(stamp).st_mtime_ns]
    harness.check(not changed, "files of the template changed: %s" % ", ".join(sorted(changed)))
    print("%d files shared with the template, the rest and the registry the prefix's own"
          % linked)


def main():
    return harness.main(
        {"isolated": cmd_isolated},
        lambda args: harness.Runner(args.work, wine_run=args.wine_run, wine=True),
        required=("wine-run",))


if __name__ == "__main__":
    sys.exit(main())
