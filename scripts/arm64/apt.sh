# shellcheck shell=bash
# The private apt (sourced by install-arm64.sh): Debian's files come through
# an apt state of its own whose sources are those of this machine, so apt
# verifies every download against the release signatures; the system's apt
# state, its package list, its settings and dpkg's architectures are left as
# they were.

# The deb and deb-src entries of this machine's own sources for its release,
# in deb822 form, with their Signed-By kept (and no option that would relax
# verification).
derive_sources() { # [apt-config-folder codename]
    python3 - "${1:-/etc/apt}" "${2:-$(. /etc/os-release && echo "$VERSION_CODENAME")}" <<'EOF'
import glob, os, sys

etc, codename = sys.argv[1], sys.argv[2]
out = []

def ours(suite):
    return suite == codename or suite.startswith((codename + "-", codename + "/"))

def add(uris, suites, comps, signed_by):
    uris = [u for u in uris if not u.startswith("cdrom:")]
    suites = [s for s in suites if ours(s)]
    if not uris or not suites or not comps:
        return
    par = ["Types: deb deb-src", "URIs: " + " ".join(uris),
           "Suites: " + " ".join(suites), "Components: " + " ".join(comps)]
    if signed_by:
        par.append("Signed-By:" + signed_by)
    out.append("\n".join(par))

def one_line(path):
    for line in open(path, encoding="utf-8"):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        words = line.split()
        if words[0] != "deb":
            continue
        words = words[1:]
        signed_by = ""
        if words and words[0].startswith("["):
            opts = []
            while words:
                w = words.pop(0)
                opts.append(w)
                if w.endswith("]"):
                    break
            for o in " ".join(opts).strip("[] ").split():
                key, _, value = o.partition("=")
                if key == "signed-by":
                    signed_by = " " + value.replace(",", " ")
        if len(words) >= 2:
            add(words[:1], words[1:2], words[2:], signed_by)

def deb822(path):
    pars, fields, key = [], {}, None
    for raw in open(path, encoding="utf-8").read().split("\n") + [""]:
        if raw.startswith("#"):
            continue
        if not raw.strip():
            if fields:
                pars.append(fields)
            fields, key = {}, None
        elif raw[0] in " \t" and key:
            fields[key] += "\n" + raw
        else:
            key, _, value = raw.partition(":")
            key = key.strip().lower()
            fields[key] = value
    for f in pars:
        if f.get("enabled", "yes").strip().lower() == "no":
            continue
        if "deb" not in f.get("types", "").split():
            continue
        add(f.get("uris", "").split(), f.get("suites", "").split(),
            f.get("components", "").split(), f.get("signed-by", "").rstrip())

if os.path.exists(etc + "/sources.list"):
    one_line(etc + "/sources.list")
for path in sorted(glob.glob(etc + "/sources.list.d/*")):
    if path.endswith(".list"):
        one_line(path)
    elif path.endswith(".sources"):
        deb822(path)
if not out:
    sys.exit("no Debian " + codename + " entry in this machine's apt sources")
print("\n\n".join(out))
EOF
}

# The private apt's folder, for one install: a new folder in /tmp, which
# apt's sandbox user can reach (the platform's folder may lie in a home that
# it cannot), removed at exit. What is kept moves to the platform's folder.
apt_begin() {
    A=$(mktemp -d /tmp/vormelind-arm64-apt.XXXXXX)
    # shellcheck disable=SC2064 # the folder is fixed now
    trap "rm -rf '$A'" EXIT
    chmod 0755 "$A"
    mkdir -m 0755 "$A/empty" "$A/state" "$A/lists" "$A/cache" "$A/log" "$A/src"
    : >"$A/status"
    # apt-get source downloads into the current folder, as the sandbox user.
    if [ "$(id -u)" = 0 ] && getent passwd _apt >/dev/null; then
        chown _apt "$A/src"
    fi
    # Read by apt before anything else: no configuration part of the system
    # (their hooks ran as root at every update), no main file, no
    # preferences; the system's keys alone (Dir::Etc) are still used.
    cat >"$A/apt.conf" <<CONF
Dir::Etc::main "$A/empty/none";
Dir::Etc::Parts "$A/empty";
Dir::Etc::SourceList "$A/debian.sources";
Dir::Etc::SourceParts "$A/empty";
Dir::Etc::Preferences "$A/empty/none";
Dir::Etc::PreferencesParts "$A/empty";
Dir::State "$A/state";
Dir::State::Lists "$A/lists";
Dir::State::status "$A/status";
Dir::Cache "$A/cache";
Dir::Log "$A/log";
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
#clear DPkg::Pre-Invoke;
#clear DPkg::Post-Invoke;
#clear DPkg::Pre-Install-Pkgs;
CONF
}

# apt with its own configuration: arm64 the only architecture, nothing
# installed, and nothing installs.
apt_private() {
    APT_CONFIG=$A/apt.conf apt-get -q "$@"
}

# What the private apt is configured with, and whether apt's sandbox user
# can reach the folders it downloads into (the check of its isolation).
print_apt_config() {
    apt_begin
    APT_CONFIG=$A/apt.conf apt-config dump
    if [ "$(id -u)" = 0 ] && getent passwd _apt >/dev/null; then
        if setpriv --reuid=_apt --regid="$(id -g _apt)" --clear-groups \
            sh -c 'test -x "$1" && test -w "$2"' - "$A/lists" "$A/src"; then
            echo 'Vormelind::Sandbox-Reaches "yes";'
        else
            echo 'Vormelind::Sandbox-Reaches "no";'
        fi
    fi
}

apt_update() {
    derive_sources >"$A/debian.sources" || die "cannot read this machine's apt sources"
    apt_private update >"$A/update.log" 2>&1 || {
        cat "$A/update.log" >&2
        die "apt-get update with the private sources failed"
    }
    sandboxed "$A/update.log"
}

# apt ran its downloads as its sandbox user, not as root.
sandboxed() { # log
    ! grep -q unsandboxed "$1" || {
        cat "$1" >&2
        die "apt downloaded without its sandbox user: it cannot reach $A"
    }
}

# The source package to fetch, and its .dsc, as "spec dsc": the version of
# the system's own binary package while the archive has it, else the
# current one.
source_spec() { # package installed-binary-package
    local ver spec uris dsc
    ver=$(dpkg-query -W -f '${source:Version}' "$2" 2>/dev/null || true)
    spec=$1
    if [ -n "$ver" ] && uris=$(apt_private source --print-uris "$1=$ver" 2>/dev/null); then
        spec=$1=$ver
    else
        uris=$(apt_private source --print-uris "$1" 2>&1) || {
            echo "$uris" >&2
            die "Debian's source package $1 is not in this machine's sources"
        }
    fi
    dsc=$(echo "$uris" | awk '/^\x27/ && $2 ~ /\.dsc$/ {print $2; exit}')
    [ -n "$dsc" ] || die "no .dsc in apt's answer for $spec"
    echo "$spec $dsc"
}

# Fetches a source package, verified, into src/ of the platform's folder
# (copies, owned by the user). apt's sandbox user wrote them into a folder
# of its own, where it can still put another file or a link in their place
# after apt verified them: each is copied as it is (a link stays a link, and
# is refused), and the copy is held against the hash that apt verified.
fetch_source() { # spec
    local uris f sum name=${1%%=*}
    # In the folder it downloads into: apt leaves out a file it finds there.
    uris=$(cd "$A/src" && apt_private source --print-uris "$1" | awk '/^\x27/ {print $2, $4}')
    [ -n "$uris" ] || die "apt names no file of Debian's source package $1"
    (cd "$A/src" && apt_private source --download-only "$1") >"$A/$name.log" 2>&1 || {
        cat "$A/$name.log" >&2
        die "cannot fetch Debian's source package $1"
    }
    sandboxed "$A/$name.log"
    while read -r f sum; do
        [ ! -L "$H/src/$f" ] || die "$H/src/$f is a symbolic link, which this script never makes: remove it"
        rm -f "$H/src/$f"
        cp -P "$A/src/$f" "$H/src/$f"
        [ ! -L "$H/src/$f" ] && [ -f "$H/src/$f" ] && verified "$H/src/$f" "$sum" || {
            rm -f "$H/src/$f"
            die "$f, as apt's sandbox user left it, is not the file apt verified ($sum)"
        }
    done <<<"$uris"
}

# The file has the hash that apt gives as TYPE:HEX (its best of those
# the archive lists); a weaker kind than SHA-256 is not taken.
verified() { # file TYPE:HEX
    local tool
    case $2 in
    SHA256:*) tool=sha256sum ;;
    SHA512:*) tool=sha512sum ;;
    *) return 1 ;;
    esac
    [ "$("$tool" <"$1" | cut -d' ' -f1)" = "${2#*:}" ]
}
