#!/usr/bin/env python3
"""Tests of a release: that `make dist` gives the same bytes from any clone,
at any time, and that a signed release is the same release signed.

Each subcommand is one ctest test (see CMakeLists.txt):
  reproduce  two clones of HEAD at different paths, built apart in another
             time zone, umask and day: every file of dist/ must be the same.
  sign       `make dist` in the first clone with a throwaway certificate:
             verifies, runs under Wine, and without its signature is the
             second clone's unsigned release to the byte.
  refuse     bad signing input stops the dist script with a message naming
             what is wrong, and leaves no dist folder and no password file.

The shipped files' bytes themselves are held by baseline.py.

Programs run on the build machine with stderr in their output, and under
Wine only where a run says so (tests/support/harness.py).
"""
import json
import os
import re
import shutil
import struct
import sys
import tarfile
import time
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Failure, check, read_text
import harness

# What a zip entry's DOS time can hold at the earliest: 1980-01-01.
ZIP_FIRST = 315532800
SIGNED = ["Vormelind.dll", "vormelind-probe.exe"]
# Where each kit's files lie flat in dist/: the 32-bit ones in dist/ itself,
# the 64-bit ones in dist/x64/.
FLAT = {"win32": "", "win64": "x64/", "arm64": "arm64/"}
# The flavours whose programs the machine's Wine runs; the arm64 ones run
# under the arm64 tree's own Wine, in its tests.
WINE_RUNS = ("win32", "win64")
# What each flavour's linker writes into the export directory's time stamp:
# GNU ld the release time; lld always 0, which is as reproducible.
EXPORT_STAMP_ZERO = ("arm64",)
SIGNED_PATHS = [FLAT[f] + name for f in sorted(FLAT) for name in SIGNED]
# The Python wheel of each kit (dist/wheel/), which holds its signed module.
WHEEL_TAGS = {"win32": "win32", "win64": "win_amd64", "arm64": "win_arm64"}


def flavour_trees(source):
    """(folder below the main tree, toolchain file) of every flavour, from
    the flavour table, cmake/flavours.cmake, as the Makefile reads it."""
    text = read_text(os.path.join(source, "cmake", "flavours.cmake"))
    return re.findall(r'^\s*"[^|"]*\|[^|"]*\|([^|"]*)\|([^|"]*)\|', text, re.M)


def kit_names(args):
    """{flavour: kit name}; the 64-bit kit's name is the 32-bit one's with win64."""
    return {f: re.sub(r"win32$", f, args.kit_name) for f in FLAT}


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def files_under(top):
    found = []
    for root, _, names in os.walk(top):
        found += [os.path.relpath(os.path.join(root, n), top) for n in names]
    return sorted(found)


# ---- the two clones --------------------------------------------------------

def clones(args):
    """The two clones' folders and their build folders, at unlike paths."""
    a = os.path.join(args.clones, "a", "src")
    b = os.path.join(args.clones, "b", "somewhere", "else", "vormelind")
    return [(a, os.path.join(a, "build-release")), (b, os.path.join(b, "out", "elsewhere"))]


def clean_env():
    """The environment without what would decide the result for the build."""
    env = dict(os.environ)
    for var in list(env):
        if var.startswith("SIGN_") or var in ("SOURCE_DATE_EPOCH", "TZ", "LD_PRELOAD",
                                              "FAKETIME", "MAKEFLAGS", "MFLAGS"):
            del env[var]
    return env


def make_dist(runner, src, build, env=None, extra=(), umask=None, prefix=()):
    return runner.start(list(prefix) + ["make", "-C", src, "dist", "BUILD_DIR=" + build, "JOBS=2"]
                        + list(extra), env=env, replace_env=True, umask=umask)


def pe_time_stamp(data):
    """TimeDateStamp of the COFF header."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    check(data[pe:pe + 4] == b"PE\0\0", "not a PE image")
    return struct.unpack_from("<I", data, pe + 8)[0]


def export_time_stamp(data, path):
    """TimeDateStamp of the export directory, of a PE32 or PE32+ image of
    any machine (GNU objdump reads no ARM64 one)."""
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], \
        struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    (rva,) = struct.unpack_from("<I", data, optional + (96 if magic == 0x10B else 112))
    for n in range(sections):
        size, va, _, raw = struct.unpack_from("<IIII", data, optional + optional_size + 40 * n + 8)
        if rva and va <= rva < va + size:
            return struct.unpack_from("<I", data, raw + rva - va + 4)[0]
    raise Failure("%s has no export directory" % path)


def cmd_reproduce(args, runner):
    (a, a_build), (b, b_build) = clones(args)
    shutil.rmtree(args.clones, ignore_errors=True)
    for src in (a, b):
        os.makedirs(os.path.dirname(src))
        runner.run_ok(["git", "clone", "-q", args.source_dir, src], "git clone")
    # Only what ships is built: no tests, no benchmark, in every flavour's
    # tree (where the Makefile puts them).
    configs = []
    for src, build in ((a, a_build), (b, b_build)):
        for folder, toolchain in flavour_trees(src):
            configs.append(runner.start(
                ["cmake", "-S", src, "-B", os.path.normpath(os.path.join(build, folder)),
                 "-DCMAKE_TOOLCHAIN_FILE=cmake/" + toolchain,
                 "-DBUILD_TESTING=OFF", "-DVORMELIND_BUILD_BENCH=OFF"], env=clean_env(),
                replace_env=True))
    for started in configs:
        rc, log, _ = started.wait()
        check(rc == 0, "configuring a clone failed:\n" + log[-4000:])

    # The second build runs three days on, twelve hours east, with a tight umask.
    env_a = dict(clean_env(), TZ="UTC0")
    env_b = dict(clean_env(), TZ="XST-12")
    builds = [make_dist(runner, a, a_build, env=env_a),
              make_dist(runner, b, b_build, env=env_b, umask=0o027,
                        prefix=[args.faketime, "-f", "+3d"])]
    for started in builds:
        rc, log, _ = started.wait()
        check(rc == 0, "make dist failed:\n" + log[-4000:])

    dist_a, dist_b = os.path.join(a, "dist"), os.path.join(b, "dist")
    names = files_under(dist_a)
    check(names == files_under(dist_b), "the dist folders hold different files:\n%s\n%s"
          % (names, files_under(dist_b)))
    differ = [name for name in names
              if read_bytes(os.path.join(dist_a, name)) != read_bytes(os.path.join(dist_b, name))]
    check(not differ, "these differ between the two builds: %s" % ", ".join(differ))
    # Each kit's zip and its symbols zip (whose debug files are held to the
    # same bytes, and to no path of either machine, below).
    zip_names = [name + suffix for name in kit_names(args).values()
                 for suffix in (".zip", "-symbols.zip")]
    check(set(zip_names + SIGNED_PATHS + ["SHA256SUMS"]) <= set(names), "dist holds %s" % names)
    # The Python wheels are zips too, held to the same.
    zip_names += [name for name in names if name.endswith(".whl")]
    # Each kit names the commit it was built from: the clone's HEAD.
    commit = runner.run_ok(["git", "-C", a, "rev-parse", "HEAD"], "git rev-parse").strip()
    for flat in FLAT.values():
        check(read_bytes(os.path.join(dist_a, flat + "COMMIT")) == (commit + "\n").encode(),
              "dist/%sCOMMIT does not name the commit %s" % (flat, commit))

    # Every time stamp is the commit's, and no path of either machine is in
    # any shipped file, nor in any file of either zip.
    epoch = int(runner.run_ok(["git", "-C", a, "log", "-1", "--format=%ct"], "git log").strip())
    for name in SIGNED_PATHS:
        path = os.path.join(dist_a, name)
        check(pe_time_stamp(read_bytes(path)) == epoch, "%s is not stamped %d" % (name, epoch))
    for flavour, flat in FLAT.items():
        dll = flat + "Vormelind.dll"
        want = 0 if flavour in EXPORT_STAMP_ZERO else epoch
        check(export_time_stamp(read_bytes(os.path.join(dist_a, dll)), dll) == want,
              "the export directory of %s is not stamped %d" % (dll, want))
    contents = {name: read_bytes(os.path.join(dist_a, name)) for name in names}
    when = max(epoch, ZIP_FIRST)
    when = time.gmtime(when - when % 2)[:6]
    # The packages that are zips (a .nupkg) too.
    for zip_name in zip_names + [name for name in names if name.endswith(".nupkg")]:
        with zipfile.ZipFile(os.path.join(dist_a, zip_name)) as z:
            for info in z.infolist():
                contents[zip_name + ":" + info.filename] = z.read(info)
                check(info.date_time == when, "%s in %s is dated %s" % (
                    info.filename, zip_name, info.date_time))
    # The npm package's tarball, member by member (npm pack compresses it).
    for name in names:
        if name.endswith(".tgz"):
            with tarfile.open(os.path.join(dist_a, name)) as t:
                for member in t.getmembers():
                    if member.isfile():
                        contents[name + ":" + member.name] = t.extractfile(member).read()
    trees = {a, b, args.source_dir, args.build_dir, os.path.relpath(a_build, a),
             os.path.relpath(b_build, b)}
    for name, data in contents.items():
        for tree in trees:
            for form in (tree, tree.replace("/", "\\")):
                check(form.encode() not in data, "%s holds the path %s" % (name, form))


# ---- signing ---------------------------------------------------------------

def make_signer(runner, folder, name="Test signer", password=None, days=30,
                usage="codeSigning", prefix=()):
    """A throwaway certificate (for code signing unless told otherwise) and
    its key, the key encrypted when a password is given; returns (cert, key)."""
    os.makedirs(folder, exist_ok=True)
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    runner.run_ok(list(prefix) + [
        "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
        "-out", cert, "-days", str(days), "-subj", "/CN=" + name,
        "-addext", "extendedKeyUsage=" + usage], "openssl req")
    if password is not None:
        pass_file = write_secret(folder, password)
        sealed = os.path.join(folder, "sealed-key.pem")
        runner.run_ok(["openssl", "pkey", "-in", key, "-aes256", "-passout", "file:" + pass_file,
                       "-out", sealed], "openssl pkey")
        key = sealed
    return cert, key


def make_vendor(runner, folder):
    """A throwaway CA and a code-signing certificate it issued, as a vendor
    has them; returns (the CA, the vendor's certificate, its chain, its key)."""
    os.makedirs(folder, exist_ok=True)
    ca, ca_key = os.path.join(folder, "ca.pem"), os.path.join(folder, "ca-key.pem")
    runner.run_ok(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", ca_key,
                   "-out", ca, "-days", "30", "-subj", "/CN=Test CA",
                   "-addext", "basicConstraints=critical,CA:TRUE",
                   "-addext", "keyUsage=critical,keyCertSign"], "openssl req (CA)")
    key, request = os.path.join(folder, "key.pem"), os.path.join(folder, "vendor.csr")
    runner.run_ok(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                   "-out", request, "-subj", "/CN=Test vendor"], "openssl req (vendor)")
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w") as f:
        f.write("extendedKeyUsage=codeSigning\nkeyUsage=critical,digitalSignature\n")
    cert = os.path.join(folder, "cert.pem")
    runner.run_ok(["openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key,
                   "-CAcreateserial", "-out", cert, "-days", "30", "-extfile", ext],
                  "openssl x509 -req")
    chain = os.path.join(folder, "chain.pem")
    with open(chain, "w") as f:
        f.write(read_text(cert) + read_text(ca))
    return ca, cert, chain, key


def write_secret(folder, secret):
    path = os.path.join(folder, "pass")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as f:
        f.write(secret)
    return path


def make_pkcs12(runner, folder, cert, key, password):
    p12 = os.path.join(folder, "vendor.p12")
    runner.run_ok(["openssl", "pkcs12", "-export", "-in", cert, "-inkey", key, "-out", p12,
                   "-passout", "file:" + write_secret(folder, password)], "openssl pkcs12")
    return p12


def probe_report(runner, folder):
    """The probe's JSON report on the module beside it, less the path."""
    # Wine's messages stay out of the output, which holds stderr too.
    out = runner.run_ok([os.path.join(folder, "vormelind-probe.exe"), "--json"],
                        "the probe in " + folder, wine=True, env={"VORMELIND_KEEP_STDERR": "0"})
    try:
        report = json.loads(out)
    except ValueError:
        raise Failure("the probe in %s gave no JSON:\n%s" % (folder, out))
    check(report["module"]["path"].lower().endswith("\\vormelind.dll"), "probe path: %s" % out)
    del report["module"]["path"]
    return report


def cmd_sign(args, runner):
    (a, a_build), (b, _) = clones(args)
    signer = os.path.join(a, "signer")
    shutil.rmtree(signer, ignore_errors=True)
    secret = "s3cret pass, phrase"
    if args.case == "pem":
        # A CA-issued certificate with its chain; relative paths, as a vendor
        # types them in the source tree.
        cert, _, _, _ = make_vendor(runner, signer)
        extra = ["SIGN_CERT=signer/chain.pem", "SIGN_KEY=signer/key.pem"]
        env = clean_env()
    else:
        cert, key = make_signer(runner, signer)
        # The password in the environment, where no other user can read it.
        make_pkcs12(runner, signer, cert, key, secret)
        extra = ["SIGN_PKCS12=signer/vendor.p12"]
        env = dict(clean_env(), SIGN_PASSWORD=secret)
    rc, out, _ = make_dist(runner, a, a_build, env=env, extra=extra).wait()
    check(rc == 0, "signed make dist failed:\n" + out[-4000:])
    check(secret not in out, "the password shows in the output")
    check(not os.path.exists(os.path.join(a_build, "kit", "dist-tree", "sign")),
          "the signing scratch folder (and its password file) was left behind")

    signed, unsigned = os.path.join(a, "dist"), os.path.join(b, "dist")
    names = files_under(signed)
    check(names == files_under(unsigned), "signed dist holds %s" % names)
    zip_names = [name + ".zip" for name in kit_names(args).values()]
    # The packages of cmake/packages.cmake hold the modules: each file of
    # theirs changes too.
    packages = re.search(r"^set\(VORMELIND_PACKAGES([^)]*)\)$",
                         read_text(os.path.join(a, "cmake", "packages.cmake")), re.M)
    packages = packages.group(1).split() if packages else []
    for name in names:
        same = read_bytes(os.path.join(signed, name)) == read_bytes(os.path.join(unsigned, name))
        changed = name in SIGNED_PATHS or name in ["SHA256SUMS"] + zip_names or \
            name.split("/")[0] in packages
        check(same != changed, "%s is %s by signing" % (name, "unchanged" if same else "changed"))
    signed_modules = sorted(read_bytes(os.path.join(signed, name)) for name in SIGNED_PATHS
                            if name.endswith("Vormelind.dll"))
    # The npm package holds the signed modules.
    for name in names:
        if not name.startswith("npm/"):
            continue
        with tarfile.open(os.path.join(signed, name)) as t:
            held = sorted(t.extractfile(m).read() for m in t.getmembers()
                          if m.name.endswith("/Vormelind.dll"))
        check(held == signed_modules, "%s does not hold the signed modules" % name)
    # Each wheel holds its kit's signed module.
    version = kit_names(args)["win32"].split("-")[1]
    for flavour, tag in sorted(WHEEL_TAGS.items()):
        wheel = "wheel/vormelind-%s-py3-none-%s.whl" % (version, tag)
        with zipfile.ZipFile(os.path.join(signed, wheel)) as z:
            check(z.read("vormelind/Vormelind.dll")
                  == read_bytes(os.path.join(signed, FLAT[flavour] + "Vormelind.dll")),
                  "%s does not hold the signed %sVormelind.dll" % (wheel, FLAT[flavour]))
    # The NuGet package holds the signed modules.
    for name in names:
        if not name.startswith("nuget/"):
            continue
        with zipfile.ZipFile(os.path.join(signed, name)) as z:
            for rid, flat in (("win-x86", FLAT["win32"]), ("win-x64", FLAT["win64"]),
                              ("win-arm64", FLAT["arm64"])):
                check(z.read("runtimes/%s/native/Vormelind.dll" % rid)
                      == read_bytes(os.path.join(signed, flat + "Vormelind.dll")),
                      "runtimes/%s/native/Vormelind.dll of %s is not the signed module"
                      % (rid, name))

    for name in SIGNED_PATHS:
        path = os.path.join(signed, name)
        runner.run_ok(["osslsigncode", "verify", "-in", path, "-CAfile", cert],
                      "osslsigncode verify " + name)
        bare = os.path.join(runner.work, "bare-" + name.replace("/", "-"))
        runner.run_ok(["osslsigncode", "remove-signature", "-in", path, "-out", bare],
                      "osslsigncode remove-signature " + name)
        check(read_bytes(bare) == read_bytes(os.path.join(unsigned, name)),
              "%s without its signature is not the unsigned release" % name)

    # Every sum covers the signed files; each zip holds its kit's.
    runner.run_ok(["sha256sum", "--check", "--strict", "SHA256SUMS"], "sha256sum -c in dist",
                  cwd=signed)
    unpacked = os.path.join(runner.work, "unpacked")
    for flavour, kit_name in sorted(kit_names(args).items()):
        with zipfile.ZipFile(os.path.join(signed, kit_name + ".zip")) as z:
            z.extractall(unpacked)
        kit = os.path.join(unpacked, kit_name)
        runner.run_ok(["sha256sum", "--check", "--strict", "SHA256SUMS"],
                      "sha256sum -c in " + kit_name, cwd=kit)
        for name in SIGNED:
            check(read_bytes(os.path.join(kit, "bin", name))
                  == read_bytes(os.path.join(signed, FLAT[flavour] + name)),
                  "the %s of %s is not the signed one" % (name, kit_name))

        # The signed probe beside the signed module answers as the unsigned pair.
        if flavour not in WINE_RUNS:
            continue
        plain = os.path.join(runner.work, "unsigned-" + flavour)
        os.makedirs(plain)
        for name in SIGNED:
            shutil.copy(os.path.join(unsigned, FLAT[flavour] + name), plain)
        want = probe_report(runner, plain)
        got = probe_report(runner, os.path.join(kit, "bin"))
        check(got == want, "signed, the %s module answers %s\nunsigned %s" % (flavour, got, want))


# ---- refused input ---------------------------------------------------------

def refusal_cases(runner, folder, faketime):
    """Each case: (the SIGN_* environment, what the message must say)."""
    cert, key = make_signer(runner, os.path.join(folder, "one"))
    other_cert, _ = make_signer(runner, os.path.join(folder, "two"), name="Someone else")
    sealed_cert, sealed_key = make_signer(runner, os.path.join(folder, "three"),
                                          password="right horse")
    old_cert, old_key = make_signer(runner, os.path.join(folder, "old"), days=1,
                                    prefix=[faketime, "-f", "-10d"])
    tls_cert, tls_key = make_signer(runner, os.path.join(folder, "tls"), usage="serverAuth")
    _, vendor_cert, _, vendor_key = make_vendor(runner, os.path.join(folder, "vendor"))
    p12 = make_pkcs12(runner, os.path.join(folder, "one"), cert, key, "right horse")
    garbage = os.path.join(folder, "garbage.pem")
    with open(garbage, "w") as f:
        f.write("-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n")
    missing = os.path.join(folder, "nowhere", "cert.pem")
    e = re.escape
    return {
        "missing_cert": ({"SIGN_CERT": missing, "SIGN_KEY": key},
                         "SIGN_CERT: there is no file " + e(missing)),
        "not_a_cert": ({"SIGN_CERT": key, "SIGN_KEY": key},
                       "SIGN_CERT=" + e(key) + " is not a certificate"),
        "cert_of_another_key": ({"SIGN_CERT": other_cert, "SIGN_KEY": key},
                                "the certificate SIGN_CERT=" + e(other_cert)
                                + " does not belong to the key SIGN_KEY=" + e(key)),
        "expired_cert": ({"SIGN_CERT": old_cert, "SIGN_KEY": old_key},
                         "the signed bin/Vormelind.dll does not verify against SIGN_CERT="
                         + e(old_cert) + r" \(.*certificate has expired"),
        "chain_without_root": ({"SIGN_CERT": vendor_cert, "SIGN_KEY": vendor_key},
                               "the signed bin/Vormelind.dll does not verify against "
                               "SIGN_CERT=" + e(vendor_cert) + r" \(.*local issuer"),
        "not_for_code_signing": ({"SIGN_CERT": tls_cert, "SIGN_KEY": tls_key},
                                 "the signed bin/Vormelind.dll does not verify against "
                                 "SIGN_CERT=" + e(tls_cert) + r" \(.*purpose"),
        "unreadable_key": ({"SIGN_CERT": cert, "SIGN_KEY": garbage},
                           "SIGN_KEY=" + e(garbage) + " cannot be read"),
        "wrong_key_password": ({"SIGN_CERT": sealed_cert, "SIGN_KEY": sealed_key,
                                "SIGN_PASSWORD": "wrong horse"},
                               "SIGN_KEY=" + e(sealed_key) + " cannot be read"),
        "missing_key_password": ({"SIGN_CERT": sealed_cert, "SIGN_KEY": sealed_key},
                                 "SIGN_KEY=" + e(sealed_key) + " cannot be read"),
        "wrong_pkcs12_password": ({"SIGN_PKCS12": p12, "SIGN_PASSWORD": "wrong horse"},
                                  "SIGN_PKCS12=" + e(p12) + " cannot be opened"),
        "key_without_cert": ({"SIGN_KEY": key}, "SIGN_CERT and SIGN_KEY go together"),
        "timestamp_not_http": ({"SIGN_CERT": cert, "SIGN_KEY": key,
                                "SIGN_TIMESTAMP_URL": "file:///etc/passwd"},
                               "SIGN_TIMESTAMP_URL is not an http\\(s\\) URL: file:///etc/passwd"),
        "both_kinds": ({"SIGN_PKCS12": p12, "SIGN_CERT": cert, "SIGN_KEY": key},
                       "give SIGN_PKCS12, or SIGN_CERT and SIGN_KEY, not both"),
        "password_alone": ({"SIGN_PASSWORD": "wrong horse"},
                           "SIGN_PASSWORD set, but no SIGN_CERT and SIGN_KEY, nor SIGN_PKCS12"),
    }


def cmd_refuse(args, runner):
    env, pattern = refusal_cases(runner, os.path.join(runner.work, "signers"),
                                 args.faketime)[args.case]
    dist = os.path.join(runner.work, "dist")
    tree = os.path.join(runner.work, "tree")
    # An older kit lies in dist/: none of it may pass for this one.
    harness.plant_older_dist(dist)
    names = kit_names(args)
    kits = "%s|%s|.;%s|%s|x64" % (names["win32"], args.build_dir, names["win64"],
                                  args.x64_build_dir)
    rc, out, _ = runner.run(["cmake", "-DKITS=" + kits, "-DDIST_DIR=" + dist,
                             "-DWORK_DIR=" + tree, "-DSOURCE_DATE_EPOCH=" + args.epoch,
                             "-DCOMMIT=unknown", "-DPYTHON=" + sys.executable,
                             "-P", args.dist_script],
                            env=dict(clean_env(), **env), replace_env=True)
    check(rc != 0, "the dist script signed after all:\n" + out)
    message = re.sub(r"\s+", " ", out)
    check(re.search("make dist: signing failed: " + pattern, message) is not None,
          "the message does not say %r:\n%s" % (pattern, out))
    check(not os.path.exists(dist), "dist/ was left behind: %s" % files_under(dist))
    check(not os.path.exists(os.path.join(tree, "sign")), "the scratch folder was left behind")
    for secret in ("right horse", "wrong horse"):
        check(secret not in out, "the password shows in the output")


COMMANDS = {"reproduce": cmd_reproduce, "sign": cmd_sign, "refuse": cmd_refuse}


def main():
    # stderr with stdout, as in a build's log; a clone's build may take as long
    # as its test.
    return harness.main(
        COMMANDS,
        lambda args: harness.Runner(args.work, wine_run=args.wine_run, merge_stderr=True,
                                    timeout=1200),
        options=("source-dir", "build-dir", "x64-build-dir", "kit-name", "dist-script", "epoch",
                 "objdump", "objdump-x64", "faketime", "wine-run", "clones"))


if __name__ == "__main__":
    sys.exit(main())
