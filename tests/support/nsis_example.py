"""The kit's NSIS example (examples/nsis/vormelind.nsi, on the kit's
share/nsis/Vormelind.nsh) built from a copy of the kit whose module has Add
only, and run silently: what an installer does when the include's calls
fail. The toolchains and docs suites share it."""
import os
import shutil

from harness import read_text

EXAMPLE = os.path.join("share", "doc", "Vormelind", "examples", "nsis", "vormelind.nsi")


def run_add_only(runner, gcc, makensis, kit, folder, defines=()):
    """Copies the kit into folder with a DLL of Add only (built with gcc) as
    its bin/Vormelind.dll, builds its example installer with makensis
    (defines: more -D options), runs it with /S under Wine in folder;
    returns (exit code, its log or "", its output)."""
    copy = os.path.join(folder, "kit")
    shutil.copytree(kit, copy)
    source = os.path.join(folder, "add_only.c")
    with open(source, "w") as f:
        f.write("__declspec(dllexport) int Add(int nA, int nB) { return nA + nB; }\n")
    dll = os.path.join(copy, "bin", "Vormelind.dll")
    os.remove(dll)
    runner.run_ok([gcc, "-shared", "-o", dll, source], "the DLL with Add only", wine=False)
    installer = os.path.join(folder, "vormelind-check.exe")
    runner.run_ok([makensis, "-V2", "-WX", "-DOUTFILE=" + installer] + list(defines)
                  + [os.path.join(copy, EXAMPLE)], "makensis with the DLL that has Add only",
                  wine=False)
    rc, out, err = runner.run([installer, "/S"], wine=True, cwd=folder)
    log = os.path.join(folder, "vormelind-check.log")
    return rc, read_text(log) if os.path.isfile(log) else "", out + err
