#!/usr/bin/env python3
"""The apt sources that scripts/install-arm64.sh derives from a machine's own
(`--print-sources FOLDER CODENAME`), for its private apt: the deb entries of
the release, in deb822 form, each also as deb-src, with their keys and no
option that relaxes verification or limits the architecture.

  derived  every case of CASES, each in an apt folder of its own
"""
import os
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import harness

KEY = """Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBF0
 -----END PGP PUBLIC KEY BLOCK-----"""

# name: (files of the apt folder, the output wanted, or None for a refusal)
CASES = {
    "one_line": ({
        "sources.list": """# the release
deb [ arch=amd64 signed-by=/keys/a.gpg,/keys/b.gpg trusted=yes ] http://a.invalid/debian bookworm main contrib
deb-src http://a.invalid/debian bookworm main
deb cdrom:[Debian 12]/ bookworm main
deb http://b.invalid/ nodistro main
deb http://c.invalid/debian-security bookworm-security main # security
"""}, """Types: deb deb-src
URIs: http://a.invalid/debian
Suites: bookworm
Components: main contrib
Signed-By: /keys/a.gpg /keys/b.gpg

Types: deb deb-src
URIs: http://c.invalid/debian-security
Suites: bookworm-security
Components: main
"""),
    "deb822": ({
        "sources.list.d/a.sources": """# the release
Types: deb
URIs: http://a.invalid/debian
Suites: bookworm bookworm-updates cloud-sdk-bookworm
Components: main
%s

Types: deb
URIs: http://b.invalid/debian
Suites: bookworm
Components: main
Enabled: no

Types: deb-src
URIs: http://c.invalid/debian
Suites: bookworm
Components: main
""" % KEY,
        "sources.list.d/b.list.disabled": "deb http://d.invalid/debian bookworm main\n",
        "sources.list.d/c.list": "deb http://e.invalid/debian bookworm-updates main\n",
    }, """Types: deb deb-src
URIs: http://a.invalid/debian
Suites: bookworm bookworm-updates
Components: main
%s

Types: deb deb-src
URIs: http://e.invalid/debian
Suites: bookworm-updates
Components: main
""" % KEY),
    "other_releases_only": ({
        "sources.list": "deb http://a.invalid/debian trixie main\n",
        "sources.list.d/a.sources": "Types: deb\nURIs: http://b.invalid/\nSuites: nodistro\n"
                                    "Components: main\n",
    }, None),
}


def cmd_derived(args, runner):
    for name, (files, wanted) in sorted(CASES.items()):
        etc = os.path.join(args.work, name)
        os.makedirs(os.path.join(etc, "sources.list.d"))
        for path, text in files.items():
            with open(os.path.join(etc, path), "w") as f:
                f.write(text)
        ran = runner.run(["bash", args.script, "--print-sources", etc, "bookworm"])
        if wanted is None:
            harness.check(ran.rc != 0 and "no Debian bookworm entry" in ran[2],
                          "%s: wanted a refusal naming the release, saw %s:\n%s"
                          % (name, ran.how, ran[1] + ran[2]))
        else:
            harness.check(ran.rc == 0 and ran[1] == wanted,
                          "%s: wanted\n%s\nsaw %s:\n%s" % (name, wanted, ran.how, ran[1] + ran[2]))


def main():
    return harness.main({"derived": cmd_derived}, lambda args: harness.Runner(args.work),
                        required=("script",))


if __name__ == "__main__":
    sys.exit(main())
