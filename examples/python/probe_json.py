"""probe_json.py - for a Python that cannot load Vormelind.dll (one of
another architecture than the kit's, say): runs the kit's probe beside this
file with --json and prints what the module answered, or says why there is
no answer and exits with the probe's exit code.

    python probe_json.py              on Windows
    python3 probe_json.py wine        elsewhere, the probe run through Wine

Its arguments, if any, are the command that runs the probe, put in front of
the probe's path.
"""
import json
import os
import subprocess
import sys
import tempfile

# The probe by its full path, beside this file: never one from PATH or the
# current folder. It loads the Vormelind.dll beside itself.
PROBE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "vormelind-probe.exe")


def run_probe(prefix):
    """The probe's exit code and its report. Its output goes to a file: under
    Wine the services it starts would keep a pipe open long after it ends."""
    with tempfile.TemporaryFile() as out:
        code = subprocess.run(prefix + [PROBE, "--json"], stdout=out).returncode
        out.seek(0)
        return code, out.read().decode("utf-8")


def main(argv):
    if not os.path.isfile(PROBE):
        print("probe_json.py: there is no probe at %s: copy this script into the kit's bin"
              " folder, beside vormelind-probe.exe, and run it there" % PROBE, file=sys.stderr)
        return 3
    code, report = run_probe(argv[1:])
    try:
        answer = json.loads(report)
    except ValueError:
        print("vormelind-probe gave no JSON (exit code %d)" % code, file=sys.stderr)
        return code or 1
    if answer.get("schema") != 1:
        print("vormelind-probe gave schema %r; this script reads schema 1" % answer.get("schema"),
              file=sys.stderr)
        return 1
    if code != 0:
        error = answer["error"]
        print("vormelind-probe failed (%s, exit code %d): %s"
              % (error["code"], code, error["message"]), file=sys.stderr)
        return code
    add, directx = answer["add"], answer["directx"]
    print("Add(%d, %d) = %d" % (add["a"], add["b"], add["sum"]))
    print("GetOSVer() = %s" % answer["windows"]["code_hex"])
    print("GetSPVer() = %d" % answer["service_pack"])
    print("GetDXVer() = %s, packed %s" % (directx["text"], directx["packed_hex"]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
