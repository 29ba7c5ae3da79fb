"""What the Python test drivers share: the failure a check raises, the path
a program under Wine gives a file, the one way programs are started (and
the record of how each one ended), what objdump and llvm-readobj say of a PE image, and the
main() of a driver whose subcommands are its tests.

A driver takes it from this folder:

    sys.dont_write_bytecode = True  # no __pycache__ in the source tree
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                    "..", "support"))
    import harness
"""
import argparse
import hashlib
import os
import re
import shutil
import signal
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


def plant_older_dist(dist):
    """A dist folder of an older kit, as make dist leaves one (its
    SHA256SUMS names its file), for a test that none of it survives."""
    os.makedirs(dist)
    with open(os.path.join(dist, "Vormelind.dll"), "w") as f:
        f.write("an older kit\n")
    with open(os.path.join(dist, "SHA256SUMS"), "w") as f:
        f.write("%s  Vormelind.dll\n" % hashlib.sha256(b"an older kit\n").hexdigest())


def describe_end(rc, timed_out=False):
    """How a run ended, in words. Under Wine the exit code is the Windows
    process's own, cut to its low byte by Unix (0xC0000005 reads as 5); a
    signal killed the Unix process itself, Wine's as much as the program's."""
    if timed_out:
        return "killed after its time ran out"
    if rc < 0:
        try:
            name = signal.Signals(-rc).name
        except ValueError:
            name = "an unknown signal"
        return "killed by signal %d (%s)" % (-rc, name)
    return "exit code %d" % rc


# What Wine prints on stderr when a Windows program dies of an exception,
# whatever WINEDEBUG says.
WINE_CRASH = re.compile(r"^.*(Unhandled (exception|page fault)|wine: .*(crash|fault)).*$",
                        re.M | re.I)


class Ran(tuple):
    """What run() gives: (exit code, stdout, stderr) as a tuple, and the record
    of the run: argv, how it ended (describe_end), the persona of the prefix
    it ran in (what set_persona gave it, "the prefix's own" when nothing did,
    None on the build machine), and stderr as the runner kept it, also when
    it went to a shared log."""

    def __new__(cls, rc, out, err, argv, timed_out, persona, stderr_text):
        self = tuple.__new__(cls, (rc, out, err))
        self.argv = argv
        self.rc = rc
        self.how = describe_end(rc, timed_out)
        self.persona = persona
        self.stderr_text = stderr_text
        return self

    def describe(self):
        """One paragraph: the program, how it ended, the persona, Wine's crash
        report if any, and the end of its stderr."""
        text = "%s: %s" % (" ".join(self.argv), self.how)
        if self.persona:
            text += ", persona %s" % self.persona
        crash = WINE_CRASH.search(self.stderr_text or "")
        if crash:
            text += "; Wine reported: %s" % crash.group(0).strip()
        if self.stderr_text:
            text += "\n  its stderr ends:\n%s" % self.stderr_text[-SHOWN_TAIL:]
        else:
            text += "; nothing on its stderr"
        return text


class Started:
    """A program started by a Runner; wait() gives a Ran."""

    def __init__(self, proc, argv, out, err, timeout, persona, log=None, log_start=0):
        self.proc = proc
        self.argv = argv
        self._out = out
        self._err = err
        self._timeout = timeout
        self._persona = persona
        self._log = log
        self._log_start = log_start

    def wait(self, timeout=None):
        timed_out = False
        try:
            rc = self.proc.wait(timeout=timeout or self._timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            print("timed out after %d s: %s" % (timeout or self._timeout, " ".join(self.argv)))
            rc = TIMED_OUT
            timed_out = True
        out, err = self._read(self._out), self._read(self._err)
        return Ran(rc, out, err, self.argv, timed_out, self._persona,
                   err if self._err is not None else self._read_log())

    def _read_log(self):
        """What this run appended to the shared stderr log, if it had one."""
        if self._log is None:
            return ""
        with open(self._log, "rb") as f:
            f.seek(self._log_start)
            return decode(f.read())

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

    Every run is kept in runs, a Ran each (see there); main() shows the last
    one that failed, or the last one, when a check fails. set_persona()
    switches a prefix's Windows version and records it for the later runs.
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
        self.runs = []
        self.personas = {}  # prefix -> the name set_persona gave it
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
        full = {name: value for name, value in full.items() if value is not None}
        # A tree whose programs run under a Wine of its own (the arm64 one)
        # names the folder of its commands: every wine, wineserver and
        # winecfg of a run that has it, started by wine-run.sh or by name,
        # is that one. A run given VORMELIND_WINE_BIN=None takes the
        # machine's Wine: the folder leaves the PATH that a wrapper (such as
        # wine-prefix.sh --own) put it on.
        path = [d for d in full.get("PATH", "").split(os.pathsep)
                if d not in (os.environ.get("VORMELIND_WINE_BIN"), full.get("VORMELIND_WINE_BIN"))]
        if full.get("VORMELIND_WINE_BIN"):
            path.insert(0, full["VORMELIND_WINE_BIN"])
        full["PATH"] = os.pathsep.join(path)
        return full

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
        environment = self._environment(env, replace_env)
        persona = None
        if under_wine:
            persona = self.personas.get(environment.get("VORMELIND_PREFIX"), "the prefix's own")
        log_start = stderr.tell() if self.stderr_log is not None else 0
        try:
            proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=stderr,
                                    cwd=cwd, env=environment,
                                    preexec_fn=None if umask is None else lambda: os.umask(umask))
        except OSError as e:
            raise Failure("cannot start %s: %s" % (argv[0], e))
        finally:
            if self.stderr_log is not None:
                stderr.close()
        return Started(proc, argv, out, err, timeout or self.timeout, persona, self.stderr_log,
                       log_start)

    def run(self, argv, timeout=None, **kwargs):
        """Runs argv to its end (see start); returns a Ran: (exit code, stdout,
        stderr), stderr "" when it went elsewhere, with the run's record."""
        ran = self.start(argv, timeout=timeout, **kwargs).wait()
        self.runs.append(ran)
        return ran

    def run_ok(self, argv, what, **kwargs):
        """Runs argv; fails naming what unless it exits 0; returns its stdout."""
        ran = self.run(argv, **kwargs)
        check(ran.rc == 0, "%s: wanted exit code 0, saw %s\n  its stdout ends:\n%s\n  %s"
              % (what, ran.how, ran[1][-SHOWN_TAIL:], ran.describe()))
        return ran[1]

    def set_persona(self, prefix, name):
        """Switches the prefix's Windows version with `winecfg -v NAME` and
        records it, so that every later run in that prefix names it."""
        self.run_ok(["winecfg", "-v", name], "winecfg -v " + name, wine=False,
                    env={"WINEPREFIX": prefix, "WINEDEBUG": "-all"})
        self.personas[prefix] = name

    def last_failed(self):
        """The last run that did not exit 0, else the last run, else None."""
        failed = [ran for ran in self.runs if ran.rc != 0]
        return (failed or self.runs or [None])[-1]


def use_tree_wine(runner, tree):
    """The runner's programs from here on under the tree's own Wine, in its
    prefix, when its cache names the ARM64 platform (the arm64 tree's);
    another tree's run under the build machine's Wine as they did."""
    cache = os.path.join(tree, "CMakeCache.txt")
    wine_bin = re.search(r"^VORMELIND_ARM64_WINE_BIN:PATH=(.*)$", read_text(cache), re.M)
    if wine_bin is not None:
        runner.env.update({"VORMELIND_WINE_BIN": wine_bin.group(1),
                           "VORMELIND_PREFIX": os.path.join(tree, "wine", "pfx64")})


def pe_dump(runner, objdump, path, *options):
    """What `objdump -p` (and any further options) says of a PE image."""
    return runner.run_ok([objdump, "-p"] + list(options) + [path], "objdump -p " + path,
                         wine=False)


class PeImage:
    """What llvm-readobj says of a PE image, of any machine (GNU objdump
    reads no ARM64 image):
      machine, characteristics, dll_characteristics, image_base, entry,
      os_version, subsystem_version   header fields (versions as (major, minor))
      directories   {name: (rva, size)}, names as readobj's without RVA/Size
      imports       {dll name: [function names]}
      exports       {ordinal: (name, rva)}, an empty slot with name ""
      export_name   the export directory's module name, or None
      unwind        start addresses of the unwind entries (image-based)
      resource_types  the resource type ids
    """

    def __init__(self, text, data):
        def field(name):
            m = re.search(r"^\s*%s: (?:\S+ \()?(0x[0-9A-Fa-f]+|\d+)\)?$" % name, text, re.M)
            return int(m.group(1), 0) if m else None

        self.machine = field("Machine")
        m = re.search(r"^ImageFileHeader \{.*?Characteristics \[ \((0x[0-9A-F]+)\)", text,
                      re.M | re.S)
        self.characteristics = int(m.group(1), 16) if m else None
        m = re.search(r"^ImageOptionalHeader \{.*?Characteristics \[ \((0x[0-9A-F]+)\)", text,
                      re.M | re.S)
        self.dll_characteristics = int(m.group(1), 16) if m else None
        self.image_base = field("ImageBase")
        self.entry = field("AddressOfEntryPoint")
        self.os_version = (field("MajorOperatingSystemVersion"),
                           field("MinorOperatingSystemVersion"))
        self.subsystem_version = (field("MajorSubsystemVersion"), field("MinorSubsystemVersion"))
        m = re.search(r"^  DataDirectory \{\n(.*?)^  \}", text, re.M | re.S)
        table = m.group(1) if m else ""
        self.directories = {name: (int(rva, 16), int(size, 16)) for name, rva, size in re.findall(
            r"^\s+(\w+)RVA: (0x[0-9A-F]+)\n\s+\w+Size: (0x[0-9A-F]+)$", table, re.M)}
        self.imports = {}
        for block in re.findall(r"^Import \{\n(.*?)^\}", text, re.M | re.S):
            m = re.search(r"^\s+Name: (\S+)$", block, re.M)
            if m:
                self.imports.setdefault(m.group(1), []).extend(
                    re.findall(r"^\s+Symbol: (\S+) \(\d+\)$", block, re.M))
        self.exports = {}
        for block in re.findall(r"^Export \{\n(.*?)^\}", text, re.M | re.S):
            ordinal = re.search(r"^\s+Ordinal: (\d+)$", block, re.M)
            name = re.search(r"^\s+Name: ?(\S*)$", block, re.M)
            rva = re.search(r"^\s+RVA: (0x[0-9A-F]+)$", block, re.M)
            if ordinal and rva:
                self.exports[int(ordinal.group(1))] = (name.group(1) if name else "",
                                                       int(rva.group(1), 16))
        self.unwind = [int(a, 16) for a in re.findall(
            r"^\s+(?:StartAddress: \(|Function: )(0x[0-9A-F]+)", text, re.M)]
        self.resource_types = [int(t) for t in re.findall(
            r"^  Type: .*\(ID (\d+)\) \[$", text, re.M)]
        self.sections = [(int(va, 16), int(size, 16), int(raw, 16)) for size, va, raw in re.findall(
            r"^\s+VirtualSize: (0x[0-9A-F]+)\n\s+VirtualAddress: (0x[0-9A-F]+)\n"
            r"\s+RawDataSize: \d+\n\s+PointerToRawData: (0x[0-9A-F]+)$", text, re.M)]
        self.export_name = self._export_name(data)

    def _offset(self, rva):
        for va, size, raw in self.sections:
            if va <= rva < va + size:
                return raw + rva - va
        return None

    def _export_name(self, data):
        # The directory's Name field (an RVA) is at offset 12; readobj does
        # not print it.
        rva = self.directories.get("ExportTable", (0, 0))[0]
        at = self._offset(rva) if rva else None
        if at is None or at + 16 > len(data):
            return None
        name_at = self._offset(int.from_bytes(data[at + 12:at + 16], "little"))
        if name_at is None:
            return None
        end = data.find(b"\0", name_at)
        return data[name_at:end].decode("ascii", "replace") if end >= 0 else None


def pe_read(runner, readobj, path):
    """A PeImage of the file at path, read with llvm-readobj."""
    text = runner.run_ok([readobj, "--file-headers", "--sections", "--coff-imports",
                          "--coff-exports", "--coff-resources", "--unwind", path],
                         "llvm-readobj " + path, wine=False)
    with open(path, "rb") as f:
        return PeImage(text, f.read())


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
        ran = runner.last_failed()
        if ran is not None:
            print("The %s of %d programs run: %s" % (
                "last that did not exit 0" if ran.rc != 0 else "last", len(runner.runs),
                ran.describe()))
        return 1
    print("ok")
    return 0
