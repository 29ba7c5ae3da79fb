"""probe_json.py - for a Python that cannot load Vormelind.dll (one of the
other bitness, say): runs the kit's probe beside this file with --json and
prints what the module answered, or says why there is no answer and exits
with the probe's exit code.
"""
import json
import os
import subprocess
import sys

# The probe by its full path, beside this file: never one from PATH or the
# current folder. It loads the Vormelind.dll beside itself.
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vormelind-probe.exe")


def main():
    run = subprocess.run([PROBE, "--json"], stdout=subprocess.PIPE, text=True)
    try:
        answer = json.loads(run.stdout)
    except ValueError:
        print("vormelind-probe gave no JSON (exit code %d)" % run.returncode, file=sys.stderr)
        return run.returncode or 1
    if answer.get("schema") != 1:
        print("vormelind-probe gave schema %r; this script reads schema 1" % answer.get("schema"),
              file=sys.stderr)
        return 1
    if run.returncode != 0:
        error = answer["error"]
        print("vormelind-probe failed (%s, exit code %d): %s"
              % (error["code"], run.returncode, error["message"]), file=sys.stderr)
        return run.returncode
    add, directx = answer["add"], answer["directx"]
    print("Add(%d, %d) = %d" % (add["a"], add["b"], add["sum"]))
    print("GetOSVer() = %s" % answer["windows"]["code_hex"])
    print("GetSPVer() = %d" % answer["service_pack"])
    print("GetDXVer() = %s, packed %s" % (directx["text"], directx["packed_hex"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
