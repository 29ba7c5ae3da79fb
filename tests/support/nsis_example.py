"""The kit's NSIS example (examples/nsis/vormelind.nsi) built around a DLL
that has Add only, and run silently: what an installer does when its calls
answer "error". The toolchain and docs suites share it."""
import os

from harness import read_text


def run_add_only(runner, gcc, makensis, script, folder, defines=()):
    """Builds the DLL with gcc, the installer around it with makensis
    (defines: more -D options), runs it with /S under Wine in folder;
    returns (exit code, its log or "", its output)."""
    os.makedirs(folder)
    source = os.path.join(folder, "add_only.c")
    with open(source, "w") as f:
        f.write("__declspec(dllexport) int Add(int nA, int nB) { return nA + nB; }\n")
    dll = os.path.join(folder, "Vormelind.dll")
    runner.run_ok([gcc, "-shared", "-o", dll, source], "the DLL with Add only", wine=False)
    installer = os.path.join(folder, "vormelind-check.exe")
    runner.run_ok([makensis, "-V2", "-WX", "-DOUTFILE=" + installer, "-DVORMELIND_DLL=" + dll]
                  + list(defines) + [script], "makensis with the DLL that has Add only",
                  wine=False)
    rc, out, err = runner.run([installer, "/S"], wine=True, cwd=folder)
    log = os.path.join(folder, "vormelind-check.log")
    return rc, read_text(log) if os.path.isfile(log) else "", out + err
