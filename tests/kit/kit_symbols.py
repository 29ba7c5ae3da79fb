"""The kit's symbols: the host guide's recipe ("The symbols") run for a kit.
A host that makes the shipped module fault runs under the kit's Wine; the
offset its crash gives becomes a function and a source line with the
guide's own commands, each with the .debug files that the guide copies
beside the programs.
"""
import os
import re
import shutil
import zipfile

from harness import Failure, check
import docs

# The function and the statement where the host makes the module fault:
# GetDXVer writes the packed version first, through the host's pointer.
FAULT_FUNCTION = "GetDXVer"
FAULT_STATEMENT = "*pVersion ="
# The source tree's top in the debug information's paths (the build maps
# its folders to build/src/ there).
DEBUG_SOURCE_TOP = "build/src/"
# A C++ name as the object file holds it, with or without its underscores.
MANGLED = r"(?<![\w])_*ZN\d"


def guide_commands(tool):
    """The lines of the host guide's "The symbols" that run tool: those of
    its shell blocks, or those after a "Wine-gdb> " prompt and the program
    of "$ tool" in a text block."""
    found = []
    for block in docs.blocks(docs.HOST_GUIDE):
        lines = block.text.splitlines()
        if block.lang == "sh":
            found += [line for line in lines if line.split()[:1] == [tool]]
        elif block.lang == "text" and lines and lines[0].startswith("$ " + tool + " "):
            found.append(lines)
    check(found, "%s shows no command of %s in \"The symbols\" (tests/kit/kit_symbols.py reads "
          "them there)" % (docs.doc_name(docs.HOST_GUIDE), tool))
    return found


def unpack_beside(args, runner):
    """The kit's zip and its symbols zip unpacked in one folder, the .debug
    files copied beside the programs as the guide says, and the kit still
    whole: (the kit's folder, what its SHA256SUMS and COMMIT were)."""
    folder = os.path.join(runner.work, "unpacked")
    for suffix in (".zip", "-symbols.zip"):
        with zipfile.ZipFile(os.path.join(args.dist, args.kit_name + suffix)) as z:
            z.extractall(folder)
    kit = os.path.join(folder, args.kit_name)
    before = {name: open(os.path.join(kit, name), "rb").read() for name in ("SHA256SUMS", "COMMIT")}
    blocks = [block for block in docs.blocks(docs.HOST_GUIDE)
              if block.lang == "sh" and "<kit>-symbols" in block.text]
    check(len(blocks) == 1, "%s needs one shell block that puts the .debug files of "
          "<kit>-symbols beside the programs, has %d"
          % (docs.doc_name(docs.HOST_GUIDE), len(blocks)))
    for line in blocks[0].text.splitlines():
        runner.run_ok(["bash", "-e", "-c", line.replace("<kit>", kit)], line, wine=False,
                      cwd=folder)
    for name, data in before.items():
        check(open(os.path.join(kit, name), "rb").read() == data,
              "the guide's commands changed the kit's %s" % name)
    for program in ("Vormelind.dll", "vormelind-probe.exe"):
        check(os.path.isfile(os.path.join(kit, "bin", program + ".debug")),
              "the guide's commands put no %s.debug beside the kit's %s" % (program, program))
    return kit


def crash(args, runner, kit):
    """The host that makes the module fault, beside the kit's module, run
    under the kit's Wine: (the fault's offset in the module, the folder)."""
    folder = os.path.join(runner.work, "host")
    os.makedirs(folder)
    host = os.path.join(folder, "host.exe")
    shutil.copy(args.crash_host, host)
    shutil.copy(os.path.join(kit, "bin", "Vormelind.dll"), folder)
    rc, out, err = runner.run([host], cwd=folder, env={"WINEDEBUG": "+loaddll"})
    text = out + err
    # Not the exit code: once winedbg has written its backtrace, Wine now and
    # then ends the faulted process with 0 (seen twice under a loaded
    # ctest run, docs/wine-notes.md). Its own report says that it faulted.
    check("without faulting" not in out,
          "the host came back without faulting (exit code %d):\n%s" % (rc, text[-2000:]))
    # As the guide says: Wine's first line on stderr, its report on stdout.
    fault = re.search(r"^wine: Unhandled page fault .* at address ([0-9A-Fa-f]+)", err, re.M)
    check(fault is not None, "Wine reports no unhandled page fault on stderr:\n" + text[-2000:])
    address = int(fault.group(1), 16)
    # Wine's backtrace names the module and the offset; where winedbg cannot
    # attach there is none, and the offset is the address less the load address.
    frame = re.search(r"^=>0 0x([0-9a-f]+) in vormelind \(\+0x([0-9a-f]+)\)", out, re.M)
    loaded = re.search(r'Loaded L"[^"]*\\\\Vormelind\.dll" at ([0-9A-Fa-f]+)', text)
    check(loaded is not None, "WINEDEBUG=+loaddll printed no load address of Vormelind.dll:\n"
          + text[-2000:])
    offset = address - int(loaded.group(1), 16)
    if args.flavour != "arm64":
        check(frame is not None, "Wine's report on stdout has no backtrace frame in vormelind:\n"
              + text[-3000:])
        check((int(frame.group(1), 16), int(frame.group(2), 16)) == (address, offset),
              "Wine's backtrace says 0x%s, vormelind+0x%s; the fault was at %#x, %#x in the "
              "module" % (frame.group(1), frame.group(2), address, offset))
    check(0 < offset < 0x100000, "the fault at %#x is not in the module loaded at 0x%s"
          % (address, loaded.group(1)))
    return offset, folder


def check_named(args, what, text):
    """text names the faulting function and a source line of the module
    that is the faulting statement."""
    check(re.search(r"\b%s\b" % FAULT_FUNCTION, text) is not None,
          "%s names no %s:\n%s" % (what, FAULT_FUNCTION, text))
    places = re.findall(r"(?:^|\s|at )(\S*%s(\S+?)):(\d+)" % re.escape(DEBUG_SOURCE_TOP), text)
    places += re.findall(r"(?:^|\s|at )(src/(\S+?)):(\d+)", text)
    check(places, "%s gives no source line below %s:\n%s" % (what, DEBUG_SOURCE_TOP, text))
    _, path, line = places[0]
    source = os.path.join(args.source_dir, path)
    check(os.path.isfile(source), "%s names %s, which the source tree lacks" % (what, path))
    with open(source, encoding="utf-8") as f:
        lines = f.read().splitlines()
    number = int(line)
    check(0 < number <= len(lines) and FAULT_STATEMENT in lines[number - 1],
          "%s says %s:%d, which is %r, not the statement %r that faults"
          % (what, path, number, lines[number - 1] if 0 < number <= len(lines) else None,
             FAULT_STATEMENT))


def image_base(args, runner, path):
    out = runner.run_ok([args.readobj, "--file-headers", path], "llvm-readobj", wine=False)
    m = re.search(r"^\s*ImageBase: (0x[0-9A-Fa-f]+)", out, re.M)
    check(m is not None, "llvm-readobj shows no ImageBase of %s" % path)
    return int(m.group(1), 16)


def with_value(line, kit, value):
    """A command of the guide for this kit and this fault: its one hex
    number is the value."""
    check(len(re.findall(r"\b0x[0-9a-fA-F]+\b", line)) == 1,
          "the guide's %r needs one address or offset" % line)
    return re.sub(r"\b0x[0-9a-fA-F]+\b", "%#x" % value, line.replace("<kit>", kit))


def cmd_symbols(args, runner):
    kit = unpack_beside(args, runner)
    offset, folder = crash(args, runner, kit)
    print("%s: the fault at vormelind+%#x" % (args.kit_name, offset))
    base = image_base(args, runner, os.path.join(kit, "bin", "Vormelind.dll"))
    for tool, value in (("llvm-symbolizer", offset), ("llvm-addr2line", base + offset)):
        for line in guide_commands(tool):
            command = with_value(line, kit, value)
            out = runner.run_ok(["bash", "-e", "-c", command], command, wine=False)
            print("%s:\n%s" % (command, out))
            check_named(args, command, out)
            check(re.search(MANGLED, out) is None, "%s gives a name undemangled:\n%s"
                  % (command, out))
            # GNU addr2line, as the guide says of it: the x86 kits' files only,
            # and the win32 kit's inlined function undemangled.
            if tool == "llvm-addr2line" and args.flavour != "arm64":
                command = command[len("llvm-"):]
                out = runner.run_ok(["bash", "-e", "-c", command], command, wine=False)
                check_named(args, command, out)
                check((re.search(MANGLED, out) is not None) == (args.flavour == "win32"),
                      "%s: the guide says GNU addr2line gives the win32 kit's inlined function "
                      "undemangled (ZN9vormelind...), and only the win32 kit's:\n%s"
                      % (command, out))
    if args.flavour != "arm64":
        winedbg_gdb(args, runner, kit, folder)


def winedbg_gdb(args, runner, kit, folder):
    """winedbg's gdb mode, with the guide's gdb commands on its input."""
    for lines in guide_commands("winedbg"):
        program = lines[0][2:].split()
        check(program[-1] == "host.exe", "the guide's %r runs no host.exe" % lines[0])
        commands = [line[len("Wine-gdb> "):].replace("<kit>", kit) for line in lines[1:]
                    if line.startswith("Wine-gdb> ")]
        script = os.path.join(runner.work, "gdb-input")
        with open(script, "w") as f:
            f.write("\n".join(commands + ["quit"]) + "\n")
        argv = " ".join([args.wine_run] + program)
        rc, out, err = runner.run(["bash", "-c", "%s < %s" % (argv, script)], cwd=folder,
                                  wine=False)
        stack = out[out.find("Wine-gdb> #0"):] if "Wine-gdb> #0" in out else out
        print("%s, then %s:\n%s" % (lines[0], commands, stack[:1500]))
        try:
            check_named(args, "winedbg --gdb's bt", stack[:1500])
        except Failure as e:
            raise Failure("%s (exit code %d)\n%s" % (e, rc, err[-1500:]))
