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

SHELL_LANGS = {"sh", "shell", "bash"}
# The language of a C or C++ block: gcc's -x name.
C_LANGS = {"c": "c", "cpp": "c++", "c++": "c++"}
# Every language a block may have; a new one must be added here on purpose.
# The other languages' blocks (and the batch file's) are held against their
# example files by the languages suite.
LANGS = SHELL_LANGS | set(C_LANGS) | {"cmake", "text", "json", "nsis", "pascal", "go", "rust",
                                      "delphi", "csharp", "python", "powershell", "bat"}
ILLUSTRATIVE = "illustrative"
MSVC = "msvc"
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


def unpack_kit(args, runner):
    unpacked = os.path.join(runner.work, "unpacked")
    with zipfile.ZipFile(args.zip) as z:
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
        if word in (ILLUSTRATIVE, MSVC):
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


def cmd_snippets(args, runner):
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
    check(not faults, "\n".join(faults))
    print("%d C and C++ blocks compile" % compiled)


# ---- shell ------------------------------------------------------------------

def shell_folder(args, runner, kit):
    """The folder a document's commands run in, and the PATH folder whose
    `wine` runs a program in this test's prefix."""
    run = os.path.join(runner.work, "run")
    os.makedirs(run)
    shutil.copy(args.zip, run)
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


def cmd_shell(args, runner):
    check(args.case in host_docs(args), "%s is not one of the documents %s"
          % (args.case, host_docs(args)))
    kit = unpack_kit(args, runner)
    run, tools = shell_folder(args, runner, kit)
    blocks = docs.blocks(source_path(args.case))
    write_named_blocks(blocks, run)
    env = {"PATH": tools + os.pathsep + os.environ["PATH"]}
    ran = shown = 0
    for block in blocks:
        _, flags = info_words(block)
        if block.lang not in SHELL_LANGS:
            continue
        if ILLUSTRATIVE in flags:
            shown += 1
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
    print("%s: %d shell blocks ran, %d illustrative" % (args.case, ran, shown))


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
    check(not faults, "\n".join(faults))


COMMANDS = {
    "snippets": cmd_snippets,
    "shell": cmd_shell,
    "cmake_claims": cmd_cmake_claims,
    "links": cmd_links,
    "text": cmd_text,
}


def main():
    return harness.main(
        COMMANDS,
        lambda args: harness.Runner(args.work, wine_run=args.wine_run,
                                    env={"VORMELIND_KEEP_STDERR": "1"}),
        options=("wine-run",),
        required=("zip", "dist", "kit-name", "shipped", "docs", "gcc", "gxx", "clang", "cmake",
                  "msvc-target", "version"))


if __name__ == "__main__":
    sys.exit(main())
