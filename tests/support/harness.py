"""What the Python test drivers share: the failure a check raises, the path
a program under Wine gives a file, the one way programs are started, what
objdump says of a PE image, and the main() of a driver whose subcommands are
its tests.

A driver takes it from this folder:

    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "support"))
    import harness
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile

# The exit code a run gets when it was killed for taking too long.
TIMED_OUT = -1
# How much of a failed run's output a failure message shows: the end, where
# a build or a tool says what went wrong.
SHOWN_TAIL = 4000


class Failure(Exception):
    """A check that did not hold; main() prints it as "FAIL: ..."."""


def check(cond, message):
    if not cond:
        raise Failure(message)


def win_path(path):
    """The path as a program under Wine sees it: Wine maps / to Z:."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def decode(data):
    """A program's output as text: every byte kept, Wine's CRLF read as LF."""
    return data.decode("latin-1").replace("\r\n", "\n")


def read_text(path):
    with open(path, "rb") as f:
        return decode(f.read())


class Started:
    """A program started by a Runner; wait() gives (exit code, stdout, stderr)."""

    def __init__(self, proc, argv, out, err, timeout):
        self.proc = proc
        self.argv = argv
        self._out = out
        self._err = err
        self._timeout = timeout

    def wait(self, timeout=None):
        try:
            rc = self.proc.wait(timeout=timeout or self._timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            print("timed out after %d s: %s" % (timeout or self._timeout, " ".join(self.argv)))
            rc = TIMED_OUT
        return rc, self._read(self._out), self._read(self._err)

    @staticmethod
    def _read(f):
        if f is None:
            return ""
        f.seek(0)
        text = decode(f.read())
        f.close()
        return text


class Runner:
    """Starts programs, under Wine through cmake/wine-run.sh or on the build
    machine, with stdin closed and stdout and stderr in files, never in pipes:
    Wine's background services inherit the descriptors and would hold a pipe
    open, and its reader would hang.

    work          a folder, made afresh, that keeps every run's output
                  (runNN.out and runNN.err); None keeps it in temporary files
    wine_run      cmake/wine-run.sh, for the runs under Wine
    wine          whether a run goes under Wine when it does not say
    env           variables every run gets on top of the environment (None
                  takes a variable out)
    merge_stderr  stderr into stdout's file, as a terminal shows them
    stderr_log    a file that every run's stderr is appended to instead
    timeout       the seconds a run may take when it does not say; one that
                  takes longer is killed and gives TIMED_OUT
    """

    def __init__(self, work=None, wine_run=None, wine=False, env=None, merge_stderr=False,
                 stderr_log=None, timeout=300):
        self.work = work
        self.wine_run = wine_run
        self.wine = wine
        self.env = dict(env or {})
        self.merge_stderr = merge_stderr
        self.stderr_log = stderr_log
        self.timeout = timeout
        self.count = 0
        if work is not None:
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)

    def _output(self, suffix):
        if self.work is None:
            return tempfile.TemporaryFile()
        return open(os.path.join(self.work, "run%02d.%s" % (self.count, suffix)), "w+b")

    def _environment(self, env, replace_env):
        full = {} if replace_env else dict(os.environ, **self.env)
        full.update(env or {})
        return {name: value for name, value in full.items() if value is not None}

    def start(self, argv, cwd=None, wine=None, env=None, replace_env=False, umask=None,
              timeout=None):
        """Starts argv (under Wine if wine, else as the runner says) in cwd.
        env adds to the environment, or with replace_env is all of it; umask
        is the program's own."""
        self.count += 1
        under_wine = self.wine if wine is None else wine
        argv = ([self.wine_run] if under_wine else []) + list(argv)
        out = self._output("out")
        if self.merge_stderr:
            err, stderr = None, subprocess.STDOUT
        elif self.stderr_log is not None:
            err, stderr = None, open(self.stderr_log, "ab")
        else:
            err = stderr = self._output("err")
        try:
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=stderr,
                                    cwd=cwd, env=self._environment(env, replace_env),
                                    preexec_fn=None if umask is None else lambda: os.umask(umask))
        except OSError as e:
            raise Failure("cannot start %s: %s" % (argv[0], e))
        finally:
            if self.stderr_log is not None:
                stderr.close()
        return Started(proc, argv, out, err, timeout or self.timeout)

    def run(self, argv, timeout=None, **kwargs):
        """Runs argv to its end (see start); returns (exit code, stdout, stderr),
        stderr "" when it went elsewhere."""
        return self.start(argv, timeout=timeout, **kwargs).wait()

    def run_ok(self, argv, what, **kwargs):
        """Runs argv; fails naming what unless it exits 0; returns its stdout."""
        rc, out, err = self.run(argv, **kwargs)
        check(rc == 0, "%s failed with exit code %d:\n%s\n%s"
              % (what, rc, out[-SHOWN_TAIL:], err[-SHOWN_TAIL:]))
        return out


def pe_dump(runner, objdump, path, *options):
    """What `objdump -p` (and any further options) says of a PE image."""
    return runner.run_ok([objdump, "-p"] + list(options) + [path], "objdump -p " + path,
                         wine=False)


def pe_imports(dump):
    """The DLL names of the import tables in a pe_dump, in lower case."""
    return {m.lower() for m in re.findall(r"^\s*DLL Name: (\S+)", dump, re.M)}


def main(commands, make_runner, options=(), required=()):
    """A driver whose subcommands are its tests, one ctest test each.

    Every driver takes the subcommand, --work (its scratch folder) and
    --case; options are its further --names, required those it cannot do
    without. make_runner(args) gives the Runner that each
    subcommand, commands[name](args, runner), runs its programs with. Prints
    "ok", or "FAIL: " and the check that did not hold; returns the exit code.
    """
    p = argparse.ArgumentParser()
    p.add_argument("command", choices=sorted(commands))
    p.add_argument("--case")
    p.add_argument("--work", required=True)
    for opt in options:
        p.add_argument("--" + opt)
    for opt in required:
        p.add_argument("--" + opt, required=True)
    args = p.parse_args()
    runner = make_runner(args)
    try:
        commands[args.command](args, runner)
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    print("ok")
    return 0
