#!/usr/bin/env python3
"""The host developer's documents against the kit they describe. Each
subcommand is one ctest test (see CMakeLists.txt); each unpacks the kit's zip
into a fresh folder of its own.

  snippets     every C and C++ block compiles as it stands with the kit's
               header: the flavour's MinGW gcc, and clang for its MSVC ABI
               (on x86 also with stdcall the default) where the block is
               marked msvc
  shell        the shell blocks of one document (--case) run in order, each
               in bash with -e, in one scratch folder that holds the kit's
               zip, a copy of the dist folder and the document's named
               blocks; <kit> is the unpacked kit, and `wine` runs a program
               in the test's own prefix. A block marked illustrative is not
               run: every other shell block is, so that a block that cannot
               run here fails until it says so
  cmake_claims what the host guide says of CMAKE_PREFIX_PATH and
               CMAKE_FIND_ROOT_PATH under its toolchain file that finds
               packages in the sysroot only, each way of naming the kit
  links        every relative link of a shipped document leads to a file and
               heading of the unpacked kit, and every link of the others to
               one of the source tree
  text         the unpacked kit is written <kit> everywhere, a command that
               needs the source tree says so, the kits named are this
               version's, and the changelog's first section is this
               version's

A block's info string is its language, then words: a file name (host.c,
CMakeLists.txt: the block is that file in the shell scratch folder),
`msvc` (about the MSVC ABI) or `illustrative` (shown, not run).
"""
import os
import re
import shlex
import shutil
import sys
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Failure, check
import docs
import harness
import nsis_example

SHELL_LANGS = {"sh", "shell", "bash"}
# The language of a C or C++ block: gcc's -x name.
C_LANGS = {"c": "c", "cpp": "c++", "c++": "c++"}
# Every language a block may have; a new one must be added here on purpose.
# The other languages' blocks (and the batch file's) are held against their
# example files by the languages suite.
LANGS = SHELL_LANGS | set(C_LANGS) | {"cmake", "text", "json", "xml", "nsis", "pascal", "go", "rust",
                                      "delphi", "csharp", "python", "powershell", "bat",
                                      "javascript"}
ILLUSTRATIVE = "illustrative"
MSVC = "msvc"
# A shell block for one kit only says which; a block without runs for every kit.
KIT_WORDS = {"win32", "win64", "arm64"}
PLACEHOLDER = "<kit>"
# A command that only the source tree can run.
SOURCE_COMMAND = re.compile(r"^\s*(make\b|git\b|scripts/|sh scripts/)", re.M)
# How many lines before a block may say that it needs the source tree.
SOURCE_NOTE_LINES = 6
# The warnings every snippet must be clean of.
WARNINGS = ["-Wall", "-Wextra", "-Werror"]


def shipped(args):
    return [d for d in args.shipped.split(",") if d]


def host_docs(args):
    return [d for d in args.docs.split(",") if d]


def kit_flavour(kit_name):
    """win32, win64, ...: the last word of a kit's name."""
    return kit_name.rsplit("-", 1)[-1]


def build_kits(args):
    """The flavours of the kits this build makes."""
    return [k for k in args.kits.split(",") if k]


def for_this_kit(flags, flavour):
    """Whether a block with these flags is for the kit of this flavour."""
    kits = flags & KIT_WORDS
    return not kits or flavour in kits


def unpack_kit(args, runner):
    """The kit unpacked, and its symbols zip beside it (<kit>-symbols), as
    the host guide says to unpack them."""
    unpacked = os.path.join(runner.work, "unpacked")
    symbols = args.zip[:-len(".zip")] + "-symbols.zip"
    for path in (args.zip, symbols):
        with zipfile.ZipFile(path) as z:
            z.extractall(unpacked)
    return os.path.join(unpacked, args.kit_name)


def source_path(doc):
    return os.path.join(docs.SOURCE, doc)


def kit_doc_path(kit, doc):
    """Where the kit holds a shipped document: below share/doc/Vormelind/,
    at the same place as in the source tree."""
    return os.path.join(kit, "share", "doc", "Vormelind", doc)


def info_words(block):
    """The block's file name (or None) and its flags; fails on a word this
    test does not know."""
    check(block.lang in LANGS, "%s: a block in %r, which this test does not know "
          "(tests/docs/docs_test.py, LANGS)" % (block.where, block.lang))
    name, flags = None, set()
    for word in block.info[1:]:
        if word in (ILLUSTRATIVE, MSVC) or word in KIT_WORDS:
            flags.add(word)
        elif re.fullmatch(r"[\w.-]+\.\w+", word) and name is None:
            name = word
        else:
            raise Failure("%s: the block's info string says %r, which this test does not know"
                          % (block.where, word))
    return name, flags


def write_named_blocks(blocks, folder):
    """Each block whose info string names a file, as that file in folder."""
    for block in blocks:
        name, _ = info_words(block)
        if name:
            with open(os.path.join(folder, name), "w") as f:
                f.write(block.text)


def all_blocks(args):
    return [b for doc in host_docs(args) for b in docs.blocks(source_path(doc))]


# ---- snippets ---------------------------------------------------------------

def compilers(args, kit, lang, flags):
    """(what, argv before the source) for each compiler a block must pass:
    the build's MinGW gcc, and for a block about the MSVC ABI clang for the
    same flavour's MSVC target (on 32-bit x86 also with stdcall the
    default, as /Gz makes it)."""
    include = ["-I", os.path.join(kit, "include")]
    gcc = args.gcc if lang == "c" else args.gxx
    rows = [(os.path.basename(gcc), [gcc, "-x", lang] + WARNINGS + include +
             ["-c", "-o", os.devnull])]
    if MSVC in flags:
        target = "--target=" + args.msvc_target
        clang = [args.clang, target, "-x", lang] + WARNINGS + include + ["-fsyntax-only"]
        rows.append(("clang " + target, clang))
        if args.msvc_target.startswith("i686"):
            rows.append(("clang %s -mrtd (stdcall the default)" % target, clang + ["-mrtd"]))
    return rows


def arm64_cache(args, name):
    """A path that the arm64 tree's toolchain keeps in its CMakeCache.txt."""
    check(args.arm64_tree, "the arm64 kit needs --arm64-tree")
    cache = harness.read_text(os.path.join(args.arm64_tree, "CMakeCache.txt"))
    m = re.search(r"^%s:[A-Z]+=(.*)$" % name, cache, re.M)
    check(m is not None, "%s/CMakeCache.txt names no %s" % (args.arm64_tree, name))
    return m.group(1).strip()


def arm64_bin(args):
    """The bin/ folder of the ARM64 platform that the arm64 tree was
    configured with (scripts/install-arm64.sh): its clang drivers, named as
    a host developer's aarch64-w64-mingw32-clang."""
    return os.path.join(arm64_cache(args, "VORMELIND_ARM64_PLATFORM"), "bin")


def arm64_wine_bin(args):
    """The folder of that platform's Wine commands."""
    return arm64_cache(args, "VORMELIND_ARM64_WINE_BIN")


def arm64_drivers(args):
    return [os.path.join(arm64_bin(args), "aarch64-w64-mingw32-" + name)
            for name in ("clang", "clang++")]


def cmd_snippets(args, runner):
    if kit_flavour(args.kit_name) == "arm64":
        # The arm64 tree's clang drivers, for MinGW's ABI.
        args.gcc, args.gxx = arm64_drivers(args)
    kit = unpack_kit(args, runner)
    faults, compiled = [], 0
    for block in all_blocks(args):
        name, flags = info_words(block)
        if block.lang not in C_LANGS:
            continue
        lang = C_LANGS[block.lang]
        source = os.path.join(runner.work, "block-%d.%s" % (compiled, "c" if lang == "c" else "cpp"))
        with open(source, "w") as f:
            f.write(block.text)
        for what, argv in compilers(args, kit, lang, flags):
            rc, out, err = runner.run(argv + [source], env={"LC_ALL": "C"})
            if rc != 0:
                faults.append("%s: the %s block does not compile with %s (exit code %d):\n%s%s"
                              % (block.where, block.lang, what, rc, out, err[-harness.SHOWN_TAIL:]))
        compiled += 1
    check(compiled > 0, "no C or C++ block in %s" % ", ".join(host_docs(args)))
    nsis = nsis_faults(args, runner, kit)
    check(not faults + nsis, "\n".join(faults + nsis))
    print("%d C and C++ blocks compile" % compiled)


def nsis_faults(args, runner, kit):
    """Every NSIS block compiles with makensis, warnings errors, for the
    kit's processor: a whole script (one with a SectionEnd) as it stands,
    with <kit> the kit's folder; any other block as the body of a section
    of an installer that includes the kit's Vormelind.nsh and has unpacked
    its module."""
    faults = []
    include = os.path.join(kit, "share", "nsis", "Vormelind.nsh")
    for number, block in enumerate(b for b in all_blocks(args) if b.lang == "nsis"):
        folder = os.path.join(runner.work, "nsis-%d" % number)
        os.makedirs(folder)
        script = os.path.join(folder, "block.nsi")
        # The installer of the kit's processor: NSIS has x86 and x86-64 ones.
        # No NSIS installer is ARM64: there, the x86 one takes the win32 kit.
        target = {"win32": "x86-unicode", "win64": "amd64-unicode"}.get(kit_flavour(args.kit_name))
        if target is None:
            break
        with open(script, "w") as f:
            if "SectionEnd" in block.text:
                f.write(block.text.replace("<kit>", kit))
            else:
                f.write("RequestExecutionLevel user\nOutFile \"%s\"\n!include \"%s\"\n"
                        "Section\n${VormelindExtract}\n%sSectionEnd\n"
                        % (os.path.join(folder, "block.exe"), include, block.text))
        rc, out, err = runner.run([args.makensis, "-V2", "-WX", "-XTarget " + target, script],
                                  env={"LC_ALL": "C"}, cwd=folder)
        if rc != 0:
            faults.append("%s: the NSIS block does not compile with makensis (exit code %d):\n%s%s"
                          % (block.where, rc, out[-harness.SHOWN_TAIL:], err[-harness.SHOWN_TAIL:]))
    return faults


# ---- shell ------------------------------------------------------------------

def shell_folder(args, runner, kit):
    """The folder a document's commands run in, and the PATH folder whose
    `wine` runs a program in this test's prefix."""
    run = os.path.join(runner.work, "run")
    os.makedirs(run)
    # Every kit's zip, as a download folder holds them.
    for name in sorted(os.listdir(args.dist)):
        if name.endswith(".zip"):
            shutil.copy(os.path.join(args.dist, name), run)
    shutil.copytree(args.dist, os.path.join(run, "dist"))
    tools = os.path.join(runner.work, "tools")
    os.makedirs(tools)
    wine = os.path.join(tools, "wine")
    # wine-run.sh starts the real wine, found on PATH without this folder.
    with open(wine, "w") as f:
        f.write("#!/bin/sh\nPATH=%s exec %s \"$@\"\n"
                % (shlex.quote(os.environ["PATH"]), shlex.quote(args.wine_run)))
    os.chmod(wine, 0o755)
    return run, tools


def shell_env(args, tools):
    """The environment of a shell block: `wine` of the tools folder first,
    and for the arm64 kit the ARM64 compilers on PATH and the arm64 Wine in
    the arm64 tree's prefix for `wine` (cmake/wine-run.sh)."""
    if kit_flavour(args.kit_name) != "arm64":
        return {"PATH": tools + os.pathsep + os.environ["PATH"]}
    return {"PATH": os.pathsep.join([tools, arm64_bin(args), arm64_wine_bin(args),
                                     os.environ["PATH"]]),
            "VORMELIND_WINE_BIN": arm64_wine_bin(args),
            "VORMELIND_PREFIX": os.path.join(args.arm64_tree, "wine", "pfx64")}


def cmd_shell(args, runner):
    check(args.case in host_docs(args), "%s is not one of the documents %s"
          % (args.case, host_docs(args)))
    kit = unpack_kit(args, runner)
    run, tools = shell_folder(args, runner, kit)
    blocks = docs.blocks(source_path(args.case))
    write_named_blocks(blocks, run)
    env = shell_env(args, tools)
    flavour = kit_flavour(args.kit_name)
    ran = shown = other = 0
    for block in blocks:
        _, flags = info_words(block)
        if block.lang not in SHELL_LANGS:
            continue
        if ILLUSTRATIVE in flags:
            shown += 1
            continue
        if not for_this_kit(flags, flavour):
            other += 1
            continue
        script = os.path.join(runner.work, "block-%d.sh" % block.line)
        with open(script, "w") as f:
            f.write(block.text.replace(PLACEHOLDER, kit))
        rc, out, err = runner.run(["bash", "-e", "-o", "pipefail", script], cwd=run, env=env)
        check(rc == 0, "%s: the shell block ended with exit code %d (mark it ```%s %s if it "
              "cannot run here):\n%s\n%s%s" % (block.where, rc, block.lang, ILLUSTRATIVE,
                                               block.text, out[-harness.SHOWN_TAIL:],
                                               err[-harness.SHOWN_TAIL:]))
        ran += 1
    print("%s: %d shell blocks ran for the %s kit, %d illustrative, %d for other kits"
          % (args.case, ran, flavour, shown, other))


# ---- the kit's first page ----------------------------------------------------

KIT_PAGE = "README.txt"
# The sections of the page, by their headings.
PAGE_BUILD = "Build a host"
PAGE_PROBE = "The probe"
# The host guide's section for a host built without a compiler of the kit's own.
RUNTIME_FREE = "Linking without a runtime"


def page_sections(text):
    """{heading: [its lines]} of a page whose headings are underlined with
    dashes; the lines before the first heading under ""."""
    sections, heading = {"": []}, ""
    lines = text.splitlines()
    for number, line in enumerate(lines):
        if re.fullmatch(r"-+", line) and number and len(line) == len(lines[number - 1]):
            sections[heading].pop()
            heading = lines[number - 1]
            sections[heading] = []
        else:
            sections[heading].append(line)
    return sections


def indented(lines):
    """The lines shown indented by four spaces: commands, and what they print."""
    return [line[4:] for line in lines if line.startswith("    ")]


def cmd_kit_page(args, runner):
    """The kit's first page, README.txt at the top of its zip: it names the
    kit, every other kit the build makes, and the kit's words in its .pc
    file; its build lines, run as they stand from the folder the zip was
    unpacked in, build the README's host.c, which prints the page's sample
    line; its probe line runs the kit's probe. The host guide's table of
    what a kit holds is held against the unpacked kit."""
    run, tools = shell_folder(args, runner, None)
    with zipfile.ZipFile(args.zip) as z:
        names = z.namelist()
        z.extractall(run)
    top = args.kit_name + "/"
    page = top + KIT_PAGE
    check(page in names, "%s has no %s at its top: %s" % (os.path.basename(args.zip), KIT_PAGE,
                                                          names[:5]))
    check(all(n.startswith(top) for n in names), "%s holds more than %s" % (args.zip, top))
    text = harness.read_text(os.path.join(run, page))
    sections = page_sections(text)
    for heading in (PAGE_BUILD, PAGE_PROBE):
        check(heading in sections, "%s has no section %r: %s" % (page, heading, sorted(sections)))
    faults = []
    flavour = kit_flavour(args.kit_name)
    for other in build_kits(args):
        name = args.kit_name[:-len(flavour)] + other
        if name not in text:
            faults.append("%s does not name the %s kit, %s" % (page, other, name))
    m = re.search(r"is the kit for (.+?) Windows hosts:", text)
    check(m is not None, "%s does not say which hosts its kit is for" % page)
    pc = harness.read_text(os.path.join(run, top, "lib", "pkgconfig", "vormelind.pc"))
    if "for %s Windows hosts" % m.group(1) not in pc:
        faults.append("the kit's vormelind.pc does not say it is for %s Windows hosts, as %s "
                      "does:\n%s" % (m.group(1), page, pc))
    # Every section of the host guide that the page sends the reader to.
    headings = {re.sub(r"`", "", m) for _, line in prose_lines(docs.HOST_GUIDE)
                for m in re.findall(r"^#+\s+(.*)$", line)}
    cited = re.findall(r'the host guide\'s\s+"([^"]+)"', text)
    for name in cited:
        if name not in headings:
            faults.append("%s sends the reader to the host guide's %r, which is no heading of "
                          "%s" % (page, name, docs.doc_name(docs.HOST_GUIDE)))
    if "symbols.zip" in text and "The symbols" not in cited:
        faults.append("%s names the symbols zip but not the host guide's \"The symbols\", which "
                      "says how to unpack it without losing the kit's files" % page)
    # The commands, then after the line that says what they print, that.
    lines = sections[PAGE_BUILD]
    # Its commands run from the folder the zip was unpacked in: so does every
    # path its words name.
    for line in lines:
        if not line.startswith("    "):
            for path in re.findall(r"[\w.-]+(?:/[\w.-]+)+", line):
                if not os.path.exists(os.path.join(run, path)):
                    faults.append("%s: the section %r names %s, which is no path from the "
                                  "folder the zip was unpacked in" % (page, PAGE_BUILD, path))
    said = [i for i, line in enumerate(lines) if line.rstrip().endswith("prints:")]
    check(len(said) == 1, "%s: the section %r needs one line that says what the host prints:"
          % (page, PAGE_BUILD))
    commands, sample = indented(lines[:said[0]]), indented(lines[said[0]:])
    check(len(commands) >= 2 and commands[-1].startswith("wine ") and len(sample) == 1,
          "%s: the section %r needs its build line, the run of the host and one line of what "
          "it prints; has %s and %s" % (page, PAGE_BUILD, commands, sample))
    # A compiler that this machine has only from the arm64 tree's platform is
    # one a stock machine lacks: the page says where it comes from, and the
    # way without it.
    compiler = commands[0].split()[0]
    if shutil.which(compiler) is None and RUNTIME_FREE not in cited:
        faults.append("%s builds with %s, which this machine's PATH lacks, and does not send "
                      "the reader to the host guide's %r" % (page, compiler, RUNTIME_FREE))
    write_named_blocks([b for b in docs.blocks(README) if info_words(b)[0] == "host.c"], run)
    env = shell_env(args, tools)
    out = ""
    for command in commands:
        rc, out, err = runner.run(["bash", "-e", "-c", command], cwd=run, env=env)
        check(rc == 0, "%s: %r ended with exit code %d:\n%s%s" % (page, command, rc, out, err))
    if out.strip() != sample[0]:
        faults.append("%s: the host printed %r; the page says it prints %r"
                      % (page, out.strip(), sample[0]))
    probe = indented(sections[PAGE_PROBE])
    check(len(probe) == 1, "%s: the section %r needs one command, has %s"
          % (page, PAGE_PROBE, probe))
    rc, out, err = runner.run(["bash", "-e", "-c", probe[0]], cwd=run, env=env)
    code = re.search(r"code (0x[0-9A-F]{8})", sample[0]).group(1)
    if rc != 0 or "(code %s)" % code not in out:
        faults.append("%s: %r ended with exit code %d and does not report the code %s of the "
                      "sample:\n%s%s" % (page, probe[0], rc, code, out, err))
    faults += kit_table_faults(os.path.join(run, top))
    # The README shows the same sample, for this kit among others.
    if not any(b.lang == "text" and sample[0] in b.text for b in docs.blocks(README)):
        faults.append("README.md shows no output %r, which the %s kit's host prints"
                      % (sample[0], flavour))
    check(not faults, "\n".join(faults))


# The host guide's table of what a kit holds, and the row of its documents.
KIT_TABLE_HEADER = "| In `<kit>` | What |"
KIT_DOCS = "share/doc/Vormelind/"


def kit_table_faults(kit):
    """The host guide's "The kit" table against the unpacked kit: every
    file is a row or below a folder's row, every row is there, and the row
    of the documents names every C host of the examples."""
    rows = {cells[0].strip("`"): cells[1] for cells in docs.table(docs.HOST_GUIDE,
                                                                    KIT_TABLE_HEADER)}
    files = sorted(os.path.relpath(os.path.join(folder, name), kit).replace(os.sep, "/")
                   for folder, _, names in os.walk(kit) for name in names)
    faults = []
    for path in files:
        if not any(path == row or (row.endswith("/") and path.startswith(row)) for row in rows):
            faults.append("the kit holds %s, which no row of the host guide's \"The kit\" "
                          "table covers" % path)
    for row in rows:
        if not any(path == row or path.startswith(row) for path in files):
            faults.append("the host guide's \"The kit\" table names %s, which the kit lacks" % row)
    for path in files:
        if path.startswith(KIT_DOCS + "examples/") and path.endswith(".c"):
            name = path[len(KIT_DOCS + "examples/"):]
            if "`%s`" % name not in rows.get(KIT_DOCS, ""):
                faults.append("the host guide's \"The kit\" row of %s does not name the "
                              "example %s" % (KIT_DOCS, name))
    return faults


# ---- the CMake section's claims ---------------------------------------------

# What the host guide says of a toolchain file that finds packages in its
# sysroot only (its block mingw32.cmake): each way of naming the kit, and
# whether find_package(Vormelind) then finds it. {kit} is the unpacked kit.
NOT_FOUND = 'Could not find a package configuration file provided by "Vormelind"'
CMAKE_CLAIMS = [
    ("mingw32.cmake", ["-DVormelind_DIR={kit}/lib/cmake/Vormelind"], None),
    ("mingw32.cmake", ["-DCMAKE_PREFIX_PATH={kit}"], NOT_FOUND),
    ("mingw32.cmake", ["-DCMAKE_PREFIX_PATH={kit}", "-DCMAKE_FIND_ROOT_PATH={kit}"], NOT_FOUND),
    ("mingw32-prefixes.cmake", ["-DCMAKE_PREFIX_PATH={kit}"], None),
    ("package-both.cmake", ["-DCMAKE_PREFIX_PATH={kit}"], None),
]


def cmd_cmake_claims(args, runner):
    kit = unpack_kit(args, runner)
    source = os.path.join(runner.work, "source")
    os.makedirs(source)
    write_named_blocks(docs.blocks(docs.HOST_GUIDE), source)
    for name in ("mingw32.cmake", "mingw32-prefixes.cmake", "CMakeLists.txt", "host.c"):
        check(os.path.isfile(os.path.join(source, name)),
              "%s has no block named %s" % (docs.doc_name(docs.HOST_GUIDE), name))
    with open(os.path.join(source, "package-both.cmake"), "w") as f:
        f.write("include(${CMAKE_CURRENT_LIST_DIR}/mingw32.cmake)\n"
                "set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)\n")
    for number, (toolchain, options, refusal) in enumerate(CMAKE_CLAIMS):
        options = [o.format(kit=kit) for o in options]
        what = "%s with %s" % (toolchain, " ".join(options))
        rc, out, err = runner.run(
            [args.cmake, "-S", source, "-B", os.path.join(runner.work, "build-%d" % number),
             "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(source, toolchain)] + options)
        text = re.sub(r"\s+", " ", out + err)
        if refusal is None:
            check(rc == 0, "%s: configuring failed, the host guide says it finds the kit:\n%s%s"
                  % (what, out, err))
        else:
            check(rc != 0 and refusal in text,
                  "%s: exit code %d, the host guide says it fails with %r:\n%s%s"
                  % (what, rc, refusal, out, err))


# ---- links ------------------------------------------------------------------

def slug(heading):
    """The anchor a Markdown viewer gives a heading."""
    text = re.sub(r"[^\w\- ]", "", heading.strip().lower())
    return text.replace(" ", "-")


def prose_lines(path):
    """The lines of path outside fenced blocks, with their numbers."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    inside = False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            inside = not inside
        elif not inside:
            yield number, line


def anchors(path):
    found = set()
    for _, line in prose_lines(path):
        m = re.match(r"^#+\s+(.*)$", line)
        if m:
            base = slug(m.group(1))
            name, n = base, 0
            while name in found:
                n += 1
                name = "%s-%d" % (base, n)
            found.add(name)
        found.update(re.findall(r'<a id="([^"]+)"', line))
    return found


def broken_links(path, shown_as):
    """Each relative link of the document at path that leads nowhere."""
    faults = []
    for number, line in prose_lines(path):
        # A code span may show link-like text; it is no link.
        for target in re.findall(r"\]\(([^)\s]+)\)", re.sub(r"`[^`]*`", "", line)):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, anchor = target.partition("#")
            dest = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) \
                if file_part else path
            if not os.path.exists(dest):
                faults.append("%s:%d: %s leads to no file" % (shown_as, number, target))
            elif anchor and (not dest.endswith(".md") or anchor not in anchors(dest)):
                faults.append("%s:%d: %s names no heading of %s"
                              % (shown_as, number, target, os.path.basename(dest)))
    return faults


def cmd_links(args, runner):
    kit = unpack_kit(args, runner)
    faults = []
    for doc in host_docs(args):
        faults += broken_links(source_path(doc), doc)
        if doc in shipped(args):
            faults += broken_links(kit_doc_path(kit, doc), "%s in the kit" % doc)
    check(not faults, "\n".join(faults))


# ---- text -------------------------------------------------------------------

def example_files():
    root = os.path.join(docs.SOURCE, "examples")
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            yield os.path.join(folder, name)


def cmd_text(args, runner):
    faults = []
    # One spelling of the unpacked kit in the documents and the examples.
    for path in [source_path(d) for d in host_docs(args)] + list(example_files()):
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for spelling in re.findall(r"<(?!a\s)[^<>\n]*\bkit\b[^<>\n]*>", line):
                    if spelling != PLACEHOLDER:
                        faults.append("%s:%d: the kit is written %s, not %s"
                                      % (docs.doc_name(path), number, spelling, PLACEHOLDER))
    # The kits' names and the release in the changelog are this version's.
    for path in [source_path(d) for d in host_docs(args)]:
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                for version in re.findall(r"vormelind-(\d+(?:\.\d+)+)-win", line):
                    if version != args.version:
                        faults.append("%s:%d: a kit of version %s; this is %s"
                                      % (docs.doc_name(path), number, version, args.version))
    with open(source_path("CHANGELOG.md"), encoding="utf-8") as f:
        sections = re.findall(r"^## \[([^\]]+)\]", f.read(), re.M)
    # What the kits ship goes under the version they ship as: no section
    # above it (an [Unreleased] one would list what ships as this version).
    check(sections[:1] == [args.version],
          "CHANGELOG.md has the sections %s; the first must be [%s], the version the kits ship "
          "as: list a change there until the version is raised" % (sections, args.version))
    # In a shipped document, a command of the source tree says that it needs it.
    for doc in shipped(args):
        path = source_path(doc)
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for block in docs.blocks(path):
            if block.lang in SHELL_LANGS and SOURCE_COMMAND.search(block.text):
                before = " ".join(lines[max(0, block.line - 1 - SOURCE_NOTE_LINES):block.line - 1])
                if "source tree" not in before:
                    faults.append("%s: a command of the source tree, and the text before the "
                                  "block does not say it needs the source tree" % block.where)
    faults += kit_commands(args)
    faults += kit_lists(args)
    faults += untested_blocks(args)
    check(not faults, "\n".join(faults))


# What a program prints, shown as it prints it: no code to compile or run.
OUTPUT_LANGS = {"text", "json"}
# The languages suite holds the blocks of this document to its examples.
LANGUAGES_DOC = "docs/other-languages.md"


def untested_blocks(args):
    """Every block of code is compiled (C and C++, NSIS: snippets), run
    (shell), a file that the shell blocks use or that an example is, or
    marked illustrative, with the reason in the text."""
    faults = []
    for doc in host_docs(args):
        if doc == LANGUAGES_DOC:
            continue
        for block in docs.blocks(source_path(doc)):
            name, flags = info_words(block)
            tested = (block.lang in C_LANGS or block.lang in SHELL_LANGS or block.lang == "nsis"
                      or block.lang in OUTPUT_LANGS or name is not None)
            if not tested and ILLUSTRATIVE not in flags:
                faults.append("%s: no test compiles or runs the %s block: give it a test, or mark "
                              "it ```%s %s and say why" % (block.where, block.lang, block.lang,
                                                           ILLUSTRATIVE))
    return faults


README = os.path.join(docs.SOURCE, "README.md")
TOOLCHAIN_HEADER = "| Kit | Toolchain file | Compiler |"
TOOLCHAINS = os.path.join(docs.SOURCE, "examples", "toolchains")


def kit_commands(args):
    """Each kit the build makes has its own first commands: a build line in
    the README, and a row of the host guide's toolchain table whose file
    ships in the examples, shown in the guide as a block that is the file."""
    faults = []
    readme = docs.blocks(README)
    guide = docs.blocks(docs.HOST_GUIDE)
    rows = {cells[0]: cells for cells in docs.table(docs.HOST_GUIDE, TOOLCHAIN_HEADER)}
    for flavour in build_kits(args):
        if not any(b.lang in SHELL_LANGS and flavour in info_words(b)[1] for b in readme):
            faults.append("README.md has no shell block for the %s kit (```sh %s): each kit "
                          "needs its build line" % (flavour, flavour))
        if flavour not in rows:
            faults.append("%s: the table %r has no row for the %s kit"
                          % (docs.doc_name(docs.HOST_GUIDE), TOOLCHAIN_HEADER, flavour))
    for flavour, cells in sorted(rows.items()):
        name = cells[1].strip("`")
        path = os.path.join(TOOLCHAINS, name)
        if not os.path.isfile(path):
            faults.append("the toolchain file of the %s kit, %s, is not in examples/toolchains/"
                          % (flavour, name))
            continue
        shown = [b for b in guide if info_words(b)[0] == name]
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if len(shown) != 1 or shown[0].text != text:
            faults.append("%s shows %s in %d blocks; it needs one, the same as "
                          "examples/toolchains/%s" % (docs.doc_name(docs.HOST_GUIDE), name,
                                                      len(shown), name))
    faults += shown_examples(guide + readme)
    shipped = sorted(os.listdir(TOOLCHAINS))
    listed = sorted(cells[1].strip("`") for cells in rows.values())
    if shipped != listed:
        faults.append("examples/toolchains/ holds %s, the host guide's table lists %s"
                      % (shipped, listed))
    return faults


def flavour_table(args):
    """[{kit, gnu_cpu, msys2}] of every flavour, from cmake/flavours.cmake
    (--flavours: kit:gnu_cpu:msys2 with commas between flavours)."""
    return [dict(zip(("kit", "gnu_cpu", "msys2"), row.split(":")))
            for row in args.flavours.split(",") if row]


def section(path, heading):
    """The text of the section of path under heading, to the next heading of
    its level or above; or, for heading None, the text before the first
    heading below the title (the document's opening)."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if heading is None:
        m = re.search(r"^# [^\n]*\n(.*?)^(?:#+ |Contents$)", text, re.M | re.S)
    else:
        level = len(heading) - len(heading.lstrip("#"))
        m = re.search(r"^%s\n(.*?)(?=^#{1,%d} |\Z)" % (re.escape(heading), level), text,
                      re.M | re.S)
    check(m is not None, "%s has no section %r" % (docs.doc_name(path), heading or "opening"))
    return m.group(1)


def comment_head(path):
    """The comment that opens a CMake file."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    head = []
    for line in lines:
        if not line.startswith("#"):
            break
        head.append(line.lstrip("# "))
    return " ".join(head)


def kit_lists(args):
    """Every shipped list of the kits names each flavour of the flavour
    table: a flavour added there fails here until each list has it."""
    guide, probe = docs.HOST_GUIDE, docs.PROBE
    zip_name = "vormelind-%s-%%s.zip" % args.version
    toolchains = [cells[0] for cells in docs.table(guide, "| Toolchain | Takes | How |")]
    mingw = [row for row in toolchains if row.startswith("MinGW-w64")]
    msys2 = [row for row in toolchains if row.startswith("MSYS2")]
    check(len(mingw) == 1 and len(msys2) == 1, "%s: the toolchains table needs one MinGW-w64 "
          "row and one MSYS2 row" % docs.doc_name(guide))
    readme_kits = " ".join(cells[0] for cells in docs.table(README, "| Kit | For |"))
    with open(source_path("CHANGELOG.md"), encoding="utf-8") as f:
        changelog = re.search(r"^## \[.*?\n(.*?)^#", f.read(), re.M | re.S).group(1)
    examples = os.path.join(docs.SOURCE, "examples", "CMakeLists.txt")
    # Where each list lies, and what it must say of each flavour.
    lists = [
        ("README.md's table of the kits", readme_kits, lambda f: "`%s`" % (zip_name % f["kit"])),
        ("the opening of CHANGELOG.md's first section", changelog,
         lambda f: zip_name % f["kit"]),
        ("%s, The kit" % docs.doc_name(guide), section(guide, "## The kit"),
         lambda f: zip_name % f["kit"]),
        ("%s, The symbols" % docs.doc_name(guide), section(guide, "### The symbols"),
         lambda f: zip_name % (f["kit"] + "-symbols")),
        ("the opening of %s" % docs.doc_name(probe), section(probe, None),
         lambda f: "the %s kit" % f["kit"]),
        ("the comment of examples/CMakeLists.txt", comment_head(examples),
         lambda f: "%s.cmake for the %s kit" % (f["msys2"], f["kit"])),
        ("the MinGW-w64 row of %s's toolchains table" % docs.doc_name(guide), mingw[0],
         lambda f: "%s-w64-mingw32" % f["gnu_cpu"]),
        ("the MSYS2 row of %s's toolchains table" % docs.doc_name(guide), msys2[0],
         lambda f: f["msys2"]),
    ]
    faults = []
    for where, text, words in lists:
        text = re.sub(r"\s+", " ", text)
        for flavour in flavour_table(args):
            if words(flavour) not in text:
                faults.append("%s does not name the %s kit: it lacks %r (every list of the kits "
                              "names each flavour of cmake/flavours.cmake)"
                              % (where, flavour["kit"], words(flavour)))
    return faults


def shown_examples(blocks):
    """A named block that has the name of a file in a folder of the examples
    (toolchains/, manifest/, ...) is that file as it stands. A CMakeLists.txt
    is the project of its own folder (the examples', bare/'s); the guide's
    is a consumer's."""
    files = {}
    for path in example_files():
        if os.path.basename(path) != "CMakeLists.txt":
            files.setdefault(os.path.basename(path), []).append(path)
    faults = []
    for block in blocks:
        name = info_words(block)[0]
        for path in files.get(name, []):
            with open(path, encoding="utf-8") as f:
                if f.read() != block.text:
                    faults.append("%s: the block %s is not %s as it stands: show the file whole"
                                  % (block.where, name, docs.doc_name(path)))
    return faults


# ---- the wrong kit -----------------------------------------------------------

WRONG_KIT_HEADER = "| What you see | When | What to do |"


def unpack_all(args, runner):
    """Every kit of the dist folder unpacked: {flavour: its top folder}."""
    kits = {}
    for name in sorted(os.listdir(args.dist)):
        if name.endswith(".zip"):
            with zipfile.ZipFile(os.path.join(args.dist, name)) as z:
                z.extractall(os.path.join(runner.work, "kits"))
            kit_name = name[:-len(".zip")]
            kits[kit_flavour(kit_name)] = os.path.join(runner.work, "kits", kit_name)
    return kits


def wrong_kit_rows():
    """{row id: the words its first column quotes}."""
    rows = {}
    for cells in docs.table(docs.HOST_GUIDE, WRONG_KIT_HEADER):
        m = re.match(r'<a id="([^"]+)"></a>', cells[0])
        check(m is not None, "%s: a row of the wrong-kit table has no <a id=...>: %r"
              % (docs.doc_name(docs.HOST_GUIDE), cells[0]))
        rows[m.group(1)] = [(double or single).strip() for double, single
                            in re.findall(r"``(.+?)``|`([^`]+)`", cells[0])]
    return rows


def wrong_kit_host(args, runner, kits, bits, link):
    """A host of this many bits, built against its own kit and given the
    other kit's DLL beside it: (its folder, the exe). link: "implib" for the
    README's host linked through the import library, "loadlib" for the
    example that loads the module itself."""
    own, other = kits["win%d" % bits], kits["win%d" % (96 - bits)]
    folder = os.path.join(runner.work, "%s%d" % (link, bits))
    os.makedirs(folder)
    gcc = args.gcc32 if bits == 32 else args.gcc64
    if link == "implib":
        source = os.path.join(folder, "host.c")
        write_named_blocks([b for b in docs.blocks(README) if info_words(b)[0] == "host.c"],
                           folder)
        tail = [os.path.join(own, "lib", "libVormelind.dll.a")]
    else:
        source = os.path.join(own, "share", "doc", "Vormelind", "examples", "host_loadlib.c")
        tail = []
    exe = os.path.join(folder, "host.exe")
    runner.run_ok([gcc, "-I", os.path.join(own, "include"), source] + tail + ["-o", exe],
                  "the %d-bit %s host" % (bits, link))
    shutil.copy(os.path.join(other, "bin", "Vormelind.dll"), folder)
    return folder, exe


def wrong_kit_outputs(args, runner, kits):
    """{row id: [(what, exit code, output)]}: each symptom made for real, for
    a 32-bit host given the win64 kit and a 64-bit host given the win32 kit."""
    w32, w64 = kits["win32"], kits["win64"]
    host_c = os.path.join(runner.work, "implib32", "host.c")
    got = {}

    def add(row, what, ran):
        got.setdefault(row, []).append((what, ran[0], ran[1] + ran[2]))

    for bits in (32, 64):
        folder, exe = wrong_kit_host(args, runner, kits, bits, "implib")
        add("wrong-kit-exit53", "the %d-bit host linked through the import library" % bits,
            runner.run([exe], wine=True, cwd=folder,
                       env={"WINEDEBUG": "err+module", "VORMELIND_KEEP_STDERR": "1"}))
        if bits == 32:
            # The same host in a 32-bit prefix, where Wine has no 64-bit loader.
            pfx32 = os.path.join(os.path.dirname(os.environ["VORMELIND_PREFIX"]), "pfx32-docs")
            add("wrong-kit-exit53-pfx32", "the 32-bit host in a 32-bit prefix",
                runner.run([exe], wine=True, cwd=folder,
                           env={"WINEDEBUG": "err+module", "VORMELIND_KEEP_STDERR": "1",
                                "VORMELIND_PREFIX": pfx32}))
        folder, exe = wrong_kit_host(args, runner, kits, bits, "loadlib")
        ran = runner.run([exe], wine=True, cwd=folder)
        check_names_kit("the %d-bit host that loads the module" % bits, ran, "win%d" % bits)
        add("wrong-kit-loadlib", "the %d-bit host that loads the module" % bits, ran)
    for gcc, kit in ((args.gcc32, w64), (args.gcc64, w32)):
        add("wrong-kit-ld", "%s with %s" % (os.path.basename(gcc), os.path.basename(kit)),
            runner.run([gcc, "-I", os.path.join(kit, "include"), host_c,
                        os.path.join(kit, "lib", "libVormelind.dll.a"), "-o", os.devnull],
                       env={"LC_ALL": "C"}))
    bare = os.path.join(runner.work, "bare.c")
    with open(bare, "w") as f:
        f.write('#include "vormelind.h"\n'
                "int main(void) { unsigned long p; char t[25];"
                " return (int)GetDXVer(&p, t, 25) + (int)GetOSVer(); }\n")
    for row, target, kit in (("wrong-kit-lld32", "i686", w64), ("wrong-kit-lld64", "x86_64", w32)):
        add(row, "lld-link for %s with %s" % (target, os.path.basename(kit)),
            runner.run([args.clang, "--target=%s-pc-windows-msvc" % target, "-fuse-ld=lld",
                        "-nostdlib", "-I", os.path.join(kit, "include"), bare,
                        os.path.join(kit, "lib", "Vormelind.lib"), "-Wl,-entry:main",
                        "-o", os.path.join(runner.work, "bare.exe")]))
    consumer = os.path.join(runner.work, "consumer")
    os.makedirs(consumer)
    with open(os.path.join(consumer, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.16)\nproject(consumer LANGUAGES C)\n"
                "find_package(Vormelind 1.1 REQUIRED)\n")
    ran = runner.run([args.cmake, "-S", consumer, "-B", os.path.join(runner.work, "consumer-b"),
                      "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(TOOLCHAINS, "mingw32.cmake"),
                      "-DVormelind_DIR=" + os.path.join(w64, "lib", "cmake", "Vormelind")])
    # CMake wraps its messages: one space for every run of white space.
    add("wrong-kit-cmake", "a 32-bit CMake consumer with the win64 kit",
        (ran[0], re.sub(r"\s+", " ", ran[1]), re.sub(r"\s+", " ", ran[2])))
    add("wrong-kit-makensis", "makensis, no Target, with the win64 kit's include",
        runner.run([args.makensis, "-V2", "-DOUTFILE=" + os.path.join(runner.work, "x.exe"),
                    os.path.join(w64, nsis_example.EXAMPLE)]))
    nsis_error(args, runner, w32, add)
    # The arm64 kit taken for an x86 or x64 host.
    arm64 = kits["arm64"]
    for row, gcc in (("wrong-kit-ld", args.gcc32), ("wrong-kit-ld-arm64", args.gcc64)):
        add(row, "%s with the arm64 kit" % os.path.basename(gcc),
            runner.run([gcc, "-I", os.path.join(arm64, "include"), host_c,
                        os.path.join(arm64, "lib", "libVormelind.dll.a"), "-o", os.devnull],
                       env={"LC_ALL": "C"}))
    add("wrong-kit-ld-incompatible", "x86_64-w64-mingw32-gcc with the win32 kit through -L",
        runner.run([args.gcc64, "-I", os.path.join(w32, "include"), host_c,
                    "-L" + os.path.join(w32, "lib"), "-lVormelind", "-o", os.devnull],
                   env={"LC_ALL": "C"}))
    flags = runner.run_ok([args.pkg_config, "--cflags", "--libs", "vormelind"], "pkg-config",
                          env={"PKG_CONFIG_LIBDIR": os.path.join(w32, "lib", "pkgconfig"),
                               "PKG_CONFIG_PATH": "", "PKG_CONFIG_SYSROOT_DIR": ""}).split()
    add("wrong-kit-ld-incompatible", "x86_64-w64-mingw32-gcc with the win32 kit's .pc file",
        runner.run([args.gcc64, host_c] + flags + ["-o", os.devnull], env={"LC_ALL": "C"}))
    arm64_outputs(args, runner, kits, add)
    add("wrong-kit-ld-arm64", "x86_64-w64-mingw32-gcc with the arm64 kit through -L",
        runner.run([args.gcc64, "-I", os.path.join(arm64, "include"), host_c,
                    "-L" + os.path.join(arm64, "lib"), "-lVormelind", "-o", os.devnull],
                   env={"LC_ALL": "C"}))
    add("wrong-kit-probe-arm64", "the win64 kit's probe with the arm64 kit's module",
        runner.run([os.path.join(w64, "bin", "vormelind-probe.exe"),
                    harness.win_path(os.path.join(arm64, "bin", "Vormelind.dll"))], wine=True))
    add("wrong-kit-probe", "the win32 kit's probe with the win64 kit's module",
        runner.run([os.path.join(w32, "bin", "vormelind-probe.exe"),
                    harness.win_path(os.path.join(w64, "bin", "Vormelind.dll"))], wine=True))
    return got


def check_names_kit(what, ran, flavour):
    """host_loadlib.c sends its user to the kit of its own architecture."""
    want = "takes bin/Vormelind.dll from the %s kit" % flavour
    check(want in ran[2], "%s does not say %r:\n%s" % (what, want, ran[2]))


def arm64_loadlib(args, runner, kits, add):
    """The ARM64 build of host_loadlib.c, given the win64 kit's DLL under
    the arm64 Wine, names the arm64 kit (its pointer size is x64's)."""
    arm64 = kits["arm64"]
    folder = os.path.join(runner.work, "loadlib-arm64")
    os.makedirs(folder)
    exe = os.path.join(folder, "host.exe")
    runner.run_ok([arm64_drivers(args)[0], "-I", os.path.join(arm64, "include"),
                   os.path.join(arm64, "share", "doc", "Vormelind", "examples", "host_loadlib.c"),
                   "-o", exe], "the ARM64 host that loads the module")
    shutil.copy(os.path.join(kits["win64"], "bin", "Vormelind.dll"), folder)
    ran = runner.run([exe], wine=True, cwd=folder, env=arm64_env(args))
    what = "the ARM64 host that loads the module, with the win64 kit's"
    check_names_kit(what, ran, "arm64")
    add("wrong-kit-loadlib", what, ran)


def arm64_env(args, **more):
    """A run under the arm64 tree's Wine, in its prefix."""
    check(args.arm64_tree, "the wrong-kit table's ARM64 rows need --arm64-tree")
    env = {"VORMELIND_WINE_BIN": arm64_wine_bin(args),
           "VORMELIND_PREFIX": os.path.join(args.arm64_tree, "wine", "pfx64")}
    env.update(more)
    return env


def arm64_outputs(args, runner, kits, add):
    """An ARM64 host given an x86 kit's import library, with stock clang and
    lld: MinGW's refuses it (the win64 kit's and the win32 kit's), MSVC's
    links and the host then faults under the arm64 Wine; and lld's -static,
    which takes no .lib."""
    w64, arm64 = kits["win64"], kits["arm64"]
    bare = os.path.join(arm64, "share", "doc", "Vormelind", "examples", "bare")
    folder = os.path.join(runner.work, "arm64")
    os.makedirs(folder)
    kernel32 = os.path.join(folder, "kernel32.lib")
    runner.run_ok([args.llvm_dlltool, "-m", "arm64", "-d", os.path.join(bare, "kernel32.def"),
                   "-l", kernel32], "llvm-dlltool -m arm64")
    mingw = [args.clang, "--target=aarch64-w64-mingw32", "-fuse-ld=lld", "-nostdlib",
             "-ffreestanding", "-I", os.path.join(arm64, "include"),
             os.path.join(bare, "host_bare.c"), kernel32, "-Wl,--entry=HostStart",
             "-o", os.path.join(folder, "mingw.exe")]
    add("wrong-kit-lld-arm64", "clang and lld for aarch64-w64-mingw32 with the win64 kit",
        runner.run(mingw + [os.path.join(w64, "lib", "libVormelind.dll.a")]))
    add("wrong-kit-lld-arm64-x86", "clang and lld for aarch64-w64-mingw32 with the win32 kit",
        runner.run(mingw + [os.path.join(kits["win32"], "lib", "libVormelind.dll.a")]))
    add("wrong-kit-lld-static", "clang and lld for aarch64-w64-mingw32, -static -lVormelind",
        runner.run(mingw + ["-static", "-L" + os.path.join(arm64, "lib"), "-lVormelind"]))
    # lld-link takes the x64 library's members and writes x64 jumps into the
    # ARM64 host; paths relative to the folder (lld-link may read /... as an
    # option).
    shutil.copy(os.path.join(w64, "lib", "Vormelind.lib"), folder)
    shutil.copy(os.path.join(arm64, "bin", "Vormelind.dll"), folder)
    runner.run_ok([args.clang, "--target=aarch64-pc-windows-msvc", "-fuse-ld=lld", "-nostdlib",
                   "-ffreestanding", "-I", os.path.join(arm64, "include"),
                   os.path.join(bare, "host_bare.c"), "Vormelind.lib", "kernel32.lib",
                   "-Wl,-entry:HostStart", "-Wl,-subsystem:console", "-o", "msvc.exe"],
                  "an ARM64 lld-link of the win64 kit's Vormelind.lib, which links", cwd=folder)
    add("wrong-kit-lld-link-arm64", "the ARM64 host linked with the win64 kit's Vormelind.lib",
        runner.run([os.path.join(folder, "msvc.exe")], wine=True, cwd=folder,
                   env=arm64_env(args, WINEDEBUG="err+virtual", VORMELIND_KEEP_STDERR="1")))
    arm64_loadlib(args, runner, kits, add)


def nsis_error(args, runner, kit, add):
    """The example installer of a kit whose DLL has Add only: its log."""
    rc, log, out = nsis_example.run_add_only(runner, args.gcc32, args.makensis, kit,
                                             os.path.join(runner.work, "nsis"))
    add("wrong-kit-nsis", "the installer whose DLL has Add only", (rc, log, out))


# The exit code each symptom comes with, where the table gives one.
WRONG_KIT_EXIT = {"wrong-kit-exit53": 53, "wrong-kit-exit53-pfx32": 53, "wrong-kit-nsis": 3,
                  "wrong-kit-probe": 4, "wrong-kit-probe-arm64": 4, "wrong-kit-lld-link-arm64": 1}


def cmd_wrong_kit(args, runner):
    kits = unpack_all(args, runner)
    rows = wrong_kit_rows()
    got = wrong_kit_outputs(args, runner, kits)
    check(sorted(rows) == sorted(got), "the wrong-kit table has the rows %s; this test makes "
          "the symptoms of %s: a new row needs its symptom made here (tests/docs/docs_test.py, "
          "wrong_kit_outputs)" % (sorted(rows), sorted(got)))
    faults = []
    for row, quotes in sorted(rows.items()):
        check(quotes, "the row %s of the wrong-kit table quotes nothing" % row)
        for what, rc, text in got[row]:
            missing = [q for q in quotes if q.replace("...", "") and
                       not all(part.strip() in text for part in q.split("..."))]
            if missing:
                faults.append("%s: %s (exit code %d) does not print %s:\n%s"
                              % (row, what, rc, missing, text[-harness.SHOWN_TAIL:]))
            want = WRONG_KIT_EXIT.get(row)
            if want is not None and rc != want:
                faults.append("%s: %s exits with %d, the table says %d" % (row, what, rc, want))
            elif want is None and rc == 0:
                faults.append("%s: %s succeeded" % (row, what))
    check(not faults, "\n".join(faults))


COMMANDS = {
    "snippets": cmd_snippets,
    "shell": cmd_shell,
    "cmake_claims": cmd_cmake_claims,
    "links": cmd_links,
    "text": cmd_text,
    "wrong_kit": cmd_wrong_kit,
    "kit_page": cmd_kit_page,
}


def main():
    return harness.main(
        COMMANDS,
        lambda args: harness.Runner(args.work, wine_run=args.wine_run,
                                    env={"VORMELIND_KEEP_STDERR": "1"}),
        options=("wine-run", "gcc32", "gcc64", "arm64-tree", "flavours", "pkg-config",
                 "llvm-dlltool"),
        required=("zip", "dist", "kit-name", "shipped", "docs", "gcc", "gxx", "clang", "cmake",
                  "msvc-target", "version", "kits", "makensis"))


if __name__ == "__main__":
    sys.exit(main())
