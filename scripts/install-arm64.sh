#!/bin/bash
# Installs the ARM64 platform into VORMELIND_ARM64_HOME (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/vormelind/arm64), a cache kept between clones:
#   sysroot/  an aarch64-w64-mingw32 sysroot: MinGW-w64 headers and CRT, and
#             static libunwind, libc++abi and libc++, built from Debian's own
#             source packages (Debian has no binary package of them);
#   clang/    a resource folder for the system's clang 14: a copy of its own
#             headers, and compiler-rt's builtins for this target;
#   wine/     Debian's arm64 Wine and its closure, unpacked, never installed;
#   bin/      the target's compiler drivers, and wine, wine64, wineserver,
#             wineboot and winecfg running that Wine through qemu-user.
# Debian's files come through a private apt state in apt/ whose sources are
# those of this machine, so apt verifies every download against the release
# signatures; the system's apt state, its package list and dpkg's
# architectures are left as they were.
#
# Prints nothing when everything is there. `--check` builds and runs a small
# C++ program with a thread, a mutex and an exception, in a scratch prefix;
# `--print-sources` prints the apt sources it derives.
set -euo pipefail

H=${VORMELIND_ARM64_HOME:-${XDG_CACHE_HOME:-$HOME/.cache}/vormelind/arm64}
SELF=$(readlink -f "${BASH_SOURCE[0]}")
TRIPLE=aarch64-w64-mingw32
LLVM=/usr/lib/llvm-14/bin
QEMU=/usr/bin/qemu-aarch64-static
A=$H/apt

die() {
    echo "install-arm64.sh: $*" >&2
    exit 1
}

# The folder is written into the generated scripts and removed from: an
# absolute path of plain characters only.
case $H in
/*[!/]*) ;;
*) die "VORMELIND_ARM64_HOME must be an absolute folder, not '$H'" ;;
esac
case $H in
*[!A-Za-z0-9/._+-]* | *//* | */./* | */../* | */. | */..)
    die "VORMELIND_ARM64_HOME may hold only letters, digits and / . _ + -, not '$H'" ;;
esac
H=${H%/}

# The whole recipe's fingerprint: the fast path below compares it alone.
recipe=$(sha256sum <"$SELF")
recipe=${recipe%% *}

# One stamp per recipe: trees with different versions of this script share
# the cache without undoing each other's installs.
installed() {
    [ -e "$H/stamps/$recipe" ] &&
        [ -x "$H/bin/wine" ] && [ -f "$H/sysroot/lib/libc++.a" ]
}

# --- the private apt -------------------------------------------------------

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

# apt with its own sources, lists, cache and an empty package state: it sees
# arm64 as the only architecture and installs nothing.
apt_private() {
    apt-get -q -o Dir::Etc::SourceList="$A/debian.sources" \
        -o Dir::Etc::SourceParts="$A/empty" \
        -o Dir::Etc::Preferences="$A/empty/none" \
        -o Dir::Etc::PreferencesParts="$A/empty" \
        -o Dir::State="$A/state" -o Dir::State::Lists="$A/lists" \
        -o Dir::State::status="$A/status" -o Dir::Cache="$A/cache" \
        -o Dir::Log="$A/log" \
        -o APT::Architecture=arm64 -o APT::Architectures=arm64 "$@"
}

apt_update() {
    mkdir -p "$A/empty" "$A/state" "$A/lists/partial" "$A/cache/archives/partial" "$A/log"
    : >"$A/status"
    derive_sources >"$A/debian.sources.new" || die "cannot read this machine's apt sources"
    mv "$A/debian.sources.new" "$A/debian.sources"
    apt_private update >"$A/update.log" 2>&1 || {
        cat "$A/update.log" >&2
        die "apt-get update with the private sources failed"
    }
}

# Fetches a source package, verified, into src/ and prints its .dsc: the
# version of the system's own binary package while the archive has it, else
# the current one.
fetch_source() { # package installed-binary-package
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
    mkdir -p "$H/src"
    (cd "$H/src" && apt_private source --download-only "$spec") >"$H/src/$1.log" 2>&1 || {
        cat "$H/src/$1.log" >&2
        die "cannot fetch Debian's source package $spec"
    }
    echo "$H/src/$dsc"
}

# --- the sysroot -------------------------------------------------------------

jobs=$(nproc)

cmake_target() { # source-dir build-dir args...
    local src=$1 bld=$2
    shift 2
    cmake -S "$src" -B "$bld" -Wno-dev -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
        -DCMAKE_C_COMPILER="$B/$TRIPLE-clang" -DCMAKE_CXX_COMPILER="$B/$TRIPLE-clang++" \
        -DCMAKE_AR="$LLVM/llvm-ar" -DCMAKE_RANLIB="$LLVM/llvm-ranlib" \
        -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON \
        -DCMAKE_C_COMPILER_TARGET=$TRIPLE -DCMAKE_CXX_COMPILER_TARGET=$TRIPLE \
        -DLLVM_DEFAULT_TARGET_TRIPLE=$TRIPLE \
        -DCMAKE_FIND_ROOT_PATH="$S" -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
        -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY \
        "$@" >"$bld.log" 2>&1 &&
        cmake --build "$bld" -j "$jobs" >>"$bld.log" 2>&1 &&
        cmake --install "$bld" >>"$bld.log" 2>&1 || {
        tail -40 "$bld.log" >&2
        die "building $(basename "$bld") failed (log: $bld.log)"
    }
}

# The drivers: target, sysroot and resource folder inside, the runtime's link
# options only when linking (they are unused, and warned about, otherwise),
# and any further options given.
write_drivers() { # bin-dir home [option...]
    local b=$1 h=$2 tool
    shift 2
    mkdir -p "$b"
    for tool in clang clang++; do
        cat >"$b/$TRIPLE-$tool" <<EOF
#!/bin/sh
# $TRIPLE $tool: the system's clang 14 with this platform's sysroot.
link="-fuse-ld=lld -rtlib=compiler-rt -unwindlib=libunwind"
for a in "\$@"; do
    case \$a in -c | -S | -E | -M | -MM | -fsyntax-only) link= ;; esac
done
exec $LLVM/$tool --target=$TRIPLE --sysroot=$h/sysroot -resource-dir=$h/clang \
    $([ "$tool" = clang++ ] && echo "-stdlib=libc++ ")${*:+$* }\$link "\$@"
EOF
        chmod +x "$b/$TRIPLE-$tool"
    done
    cat >"$b/$TRIPLE-windres" <<EOF
#!/bin/sh
# llvm-windres for $TRIPLE; GNU windres cannot write this target.
exec $LLVM/llvm-windres --target=$TRIPLE \\
    --preprocessor-arg=--sysroot=$h/sysroot --preprocessor-arg=-resource-dir=$h/clang "\$@"
EOF
    chmod +x "$b/$TRIPLE-windres"
}

# Builds sysroot/ and clang/ in a new folder.
build_sysroot() { # folder mingw-w64.dsc llvm-toolchain-14.dsc
    local d=$1 mingw_dsc=$2 llvm_dsc=$3 w orig untar

    w=$d/build
    S=$d/sysroot
    B=$w/bin
    mkdir -p "$w" "$S" "$d/clang/lib/windows"
    cp -a "$("$LLVM/clang" -print-resource-dir)/include" "$d/clang/"
    # The runtime's debug information names its build folder: one name for
    # it, wherever the cache is, so that a program linked with it (and its
    # build id) is the same from every cache.
    write_drivers "$B" "$d" "-ffile-prefix-map=$d=arm64-runtime"

    # LLVM's runtimes: only their folders of the large source, unpacked while
    # the CRT builds.
    orig=$(awk '/^Files:/ {f = 1; next} /^[^ ]/ {f = 0} f && $3 ~ /\.orig\.tar\./ {print $3}' "$llvm_dsc")
    [ -n "$orig" ] || die "no upstream tarball in $llvm_dsc"
    mkdir -p "$w/llvm"
    tar -xf "$H/src/$orig" -C "$w/llvm" --strip-components=1 --wildcards \
        '*/compiler-rt/*' '*/libunwind/*' '*/libcxxabi/*' '*/libcxx/*' '*/runtimes/*' \
        '*/llvm/cmake/*' '*/llvm/utils/*' '*/cmake/*' &
    untar=$!

    # MinGW-w64: headers and CRT, with Debian's patches.
    dpkg-source --no-copy -x "$mingw_dsc" "$w/mingw-w64" >"$w/mingw-src.log" 2>&1 ||
        die "cannot unpack $mingw_dsc (log: $w/mingw-src.log)"
    mkdir -p "$w/headers" "$w/crt"
    (cd "$w/headers" && "$w/mingw-w64/mingw-w64-headers/configure" --host=$TRIPLE --prefix="$S" \
        --with-default-msvcrt=msvcrt >"$w/headers.log" 2>&1 &&
        make install >>"$w/headers.log" 2>&1) || die "MinGW-w64 headers failed (log: $w/headers.log)"
    (cd "$w/crt" && "$w/mingw-w64/mingw-w64-crt/configure" --host=$TRIPLE --prefix="$S" \
        --disable-lib32 --disable-lib64 --enable-libarm64 --with-default-msvcrt=msvcrt \
        CC="$B/$TRIPLE-clang" AR="$LLVM/llvm-ar" RANLIB="$LLVM/llvm-ranlib" \
        DLLTOOL="$LLVM/llvm-dlltool" >"$w/crt.log" 2>&1 &&
        make -j "$jobs" >>"$w/crt.log" 2>&1 && make install >>"$w/crt.log" 2>&1) ||
        { tail -40 "$w/crt.log" >&2; die "MinGW-w64 CRT failed (log: $w/crt.log)"; }

    wait "$untar" || die "cannot unpack the runtimes from $llvm_dsc"

    cmake_target "$w/llvm/compiler-rt/lib/builtins" "$w/builtins" \
        -DCMAKE_INSTALL_PREFIX="$w/builtins-install" \
        -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON \
        -DCOMPILER_RT_USE_BUILTINS_LIBRARY=ON -DCOMPILER_RT_BUILD_BUILTINS=ON \
        -DCOMPILER_RT_EXCLUDE_ATOMIC_BUILTIN=OFF -DLLVM_CONFIG_PATH=
    cp "$(find "$w/builtins-install" -name 'libclang_rt.builtins-aarch64.a')" "$d/clang/lib/windows/"

    cmake_target "$w/llvm/runtimes" "$w/runtimes" \
        -DCMAKE_INSTALL_PREFIX="$S" -DLLVM_PATH="$w/llvm/llvm" \
        -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
        -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_ENABLE_STATIC=ON \
        -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
        -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_ENABLE_STATIC=ON -DLIBCXXABI_LIBDIR_SUFFIX= \
        -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_CXX_ABI=libcxxabi \
        -DLIBCXX_ENABLE_SHARED=OFF -DLIBCXX_ENABLE_STATIC=ON -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
        -DLIBCXX_LIBDIR_SUFFIX= -DLIBCXX_INCLUDE_TESTS=OFF -DLIBCXX_INCLUDE_BENCHMARKS=OFF \
        -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF -DLIBCXXABI_INCLUDE_TESTS=OFF \
        -DLIBUNWIND_INCLUDE_TESTS=OFF -DLLVM_INCLUDE_TESTS=OFF

    # libc++abi is static here, as libc++ is: without this its header declares
    # its functions dllimport, and lld warns at every use.
    sed -i 's|^#define ____CXXABI_CONFIG_H$|&\n#define _LIBCXXABI_DISABLE_VISIBILITY_ANNOTATIONS|' \
        "$S/include/c++/v1/__cxxabi_config.h"
    grep -q '^#define _LIBCXXABI_DISABLE_VISIBILITY_ANNOTATIONS' "$S/include/c++/v1/__cxxabi_config.h" ||
        die "cannot mark libc++abi static in its header"

    # A runtime built for another machine links only in a program: link one.
    printf '%s\n' '#include <cxxabi.h>' '#include <cstdlib>' \
        'int main() { try { throw 1; } catch (int) { } std::free(abi::__cxa_demangle("i", 0, 0, 0)); }' \
        >"$w/link.cpp"
    "$B/$TRIPLE-clang++" -static -Wl,--fatal-warnings -o "$w/link.exe" "$w/link.cpp" 2>"$w/link.log" ||
        { cat "$w/link.log" >&2; die "the new ARM64 runtime does not link a C++ program"; }
    rm -rf "$w"
}

# --- the arm64 Wine ------------------------------------------------------------

# Points an ELF file's interpreter at a path of our own. The new path is
# appended to the file: qemu reads the interpreter by file offset, and the
# field in place is too short for it.
set_interpreter() { # elf interpreter
    python3 - "$1" "$2" <<'EOF'
import struct, sys
path, interp = sys.argv[1], sys.argv[2].encode() + b"\0"
with open(path, "r+b") as f:
    elf = f.read()
    if elf[:5] != b"\x7fELF\x02" or elf[5] != 1:
        sys.exit(path + ": not a 64-bit little-endian ELF file")
    phoff, = struct.unpack_from("<Q", elf, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", elf, 0x36)
    for i in range(phnum):
        ph = phoff + i * phentsize
        if struct.unpack_from("<I", elf, ph)[0] == 3:  # PT_INTERP
            f.seek(0, 2)
            offset = f.tell()
            f.write(interp)
            f.seek(ph + 8)
            f.write(struct.pack("<Q", offset))
            f.seek(ph + 32)
            f.write(struct.pack("<QQ", len(interp), len(interp)))
            break
    else:
        sys.exit(path + ": no interpreter to replace")
EOF
}

# Fetches the arm64 wine64 closure as apt resolves it for an arm64 machine
# with nothing installed, and prints it: one "package version" a line.
fetch_wine() {
    local list
    apt_private -y --no-install-recommends install --download-only wine64 >"$A/wine.log" 2>&1 || {
        tail -30 "$A/wine.log" >&2
        die "apt cannot fetch the arm64 wine64 closure"
    }
    list=$(apt_private -s --no-install-recommends install wine64 | awk '$1 == "Inst" {print $2, substr($3, 2)}')
    [ -n "$list" ] || die "apt resolved no arm64 wine64 closure"
    echo "$list"
}

# Unpacks the closure into a new folder.
build_wine() { # folder closure
    local w=$1 list=$2 deb pkg ver
    mkdir -p "$w"
    while read -r pkg ver; do
        deb=$(ls "$A/cache/archives/${pkg}_${ver/:/%3a}"_*.deb 2>/dev/null | head -1)
        [ -n "$deb" ] || die "apt did not leave ${pkg} ${ver} in $A/cache/archives"
        dpkg -x "$deb" "$w"
    done <<<"$list"
    echo "$list" >"$w/.packages"
    local ld=$w/lib/aarch64-linux-gnu/ld-linux-aarch64.so.1 lib=/usr/lib/wine
    [ -f "$ld" ] || die "the arm64 closure has no ld-linux-aarch64.so.1"
    [ -f "$w$lib/wine64" ] && [ -f "$w$lib/wineserver64" ] || die "the arm64 closure has no wine64"
    set_interpreter "$w$lib/wine64" "$H/wine/lib/aarch64-linux-gnu/ld-linux-aarch64.so.1"
    set_interpreter "$w$lib/wineserver64" "$H/wine/lib/aarch64-linux-gnu/ld-linux-aarch64.so.1"
}

# How every shim starts an arm64 program: qemu with the unpacked libraries.
# "-L /" leaves qemu with no path prefix: with its built-in one, every
# absolute path of every system call goes through a lookup under one lock
# that fork() does not take, and a child forked while another thread held it
# (Wine's services.exe starting a service, say) hung for good at its first
# open().
qemu_run() {
    echo "$QEMU -L / -E LD_LIBRARY_PATH=$H/wine/lib/aarch64-linux-gnu:$H/wine/usr/lib/aarch64-linux-gnu"
}

# The commands: the arm64 loader and server run through qemu by path
# (binfmt_misc may be absent), with the unpacked libraries; the preloader and
# the unpacked wineserver script, which Wine execs by path, become shims too.
write_shims() { # bin-dir
    local b=$1 lib=$H/wine/usr/lib/wine final=$H/bin run
    run=$(qemu_run)
    mkdir -p "$b"
    cat >"$b/wine" <<EOF
#!/bin/sh
# Debian's arm64 Wine, unpacked in $H/wine, through qemu-user.
WINESERVER=$final/wineserver
export WINESERVER
exec $run $lib/wine64 "\$@"
EOF
    cat >"$b/wineserver" <<EOF
#!/bin/sh
exec $run $lib/wineserver64 "\$@"
EOF
    cat >"$b/wineboot" <<EOF
#!/bin/sh
exec $final/wine wineboot "\$@"
EOF
    # 64-bit Wine refuses winxp, which only a 32-bit prefix has: for it, write
    # the values that a 32-bit prefix's `winecfg -v winxp` writes (Wine 8.0,
    # measured), which give a program 5.1.2600 SP3, product type 1.
    cat >"$b/winxp.reg" <<'EOF'
REGEDIT4

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion]
"CurrentVersion"="5.1"
"CurrentMajorVersionNumber"=dword:00000005
"CurrentMinorVersionNumber"=dword:00000001
"CurrentBuild"="2600"
"CurrentBuildNumber"="2600"
"CSDVersion"="Service Pack 3"
"ProductName"="Microsoft Windows XP"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\ProductOptions]
"ProductType"="WinNT"

[HKEY_LOCAL_MACHINE\System\CurrentControlSet\Control\Windows]
"CSDVersion"=dword:00000300

[HKEY_CURRENT_USER\Software\Wine]
"Version"=-
EOF
    cat >"$b/winecfg" <<EOF
#!/bin/sh
# winecfg of the arm64 Wine, and "-v winxp" as a 32-bit prefix has it.
if [ "\$#" = 2 ] && [ "\$1" = -v ] && [ "\$2" = winxp ]; then
    exec $final/wine reg import 'Z:$(printf '%s' "$final" | tr / '\\')\\winxp.reg'
fi
exec $final/wine winecfg "\$@"
EOF
    cp "$b/wine" "$b/wine64"
    chmod +x "$b/wine" "$b/wine64" "$b/wineserver" "$b/wineboot" "$b/winecfg"
}

# Wine re-execs itself through its preloader, and finds its server by path:
# shims for both, in the unpacked tree.
write_inner_shims() { # wine-dir
    local lib=$1/usr/lib/wine run
    run=$(qemu_run)
    rm -f "$lib/wine64-preloader" "$lib/wineserver"
    cat >"$lib/wine64-preloader" <<EOF
#!/bin/sh
# Called as: wine64-preloader LOADER ARGS...; qemu reserves the address space.
exec $run "\$@"
EOF
    cat >"$lib/wineserver" <<EOF
#!/bin/sh
exec $run $H/wine/usr/lib/wine/wineserver64 "\$@"
EOF
    chmod +x "$lib/wine64-preloader" "$lib/wineserver"
}

# --- main ---------------------------------------------------------------------

# Each version of a part stays in store/ under its recipe's fingerprint, and
# the folder of the layout links to the one in use: trees that run different
# versions of this script switch between them instead of rebuilding.
select_version() { # name store-entry
    [ -L "$H/$1" ] || rm -rf "${H:?}/$1"
    ln -sfn "store/$2" "$H/$1.link"
    mv -T "$H/$1.link" "$H/$1"
    touch "$H/store/${2%%/*}"
}

# Keeps the entry in use and the one used last before it; a .new one is what
# a stopped build left.
prune() { # kind entry-in-use
    local e n=0
    # shellcheck disable=SC2012 # the names are ours: kind-hex[.new]
    for e in $(cd "$H/store" && ls -td "$1"-*); do
        case $e in
        "$2") ;;
        *.new) rm -rf "${H:?}/store/$e" ;;
        *)
            n=$((n + 1))
            [ "$n" -le 1 ] || rm -rf "${H:?}/store/$e"
            ;;
        esac
    done
}

install_all() {
    mkdir -p "$H"
    exec 9>"$H/.lock"
    flock 9
    if installed; then
        exec 9>&-
        return 0
    fi
    command -v "$QEMU" >/dev/null && [ -x "$LLVM/clang" ] && [ -x "$LLVM/ld.lld" ] ||
        die "qemu-user-static, clang, lld and llvm are needed first (scripts/install-deps.sh)"
    echo "Installing the ARM64 platform into $H"
    # What an earlier version of this script left when it was stopped (they
    # build there only under the lock held here).
    rm -rf "$H/build" "$H/sysroot.new" "$H/clang.new" "$H/wine.new" "$H/bin.new" \
        "$H/sysroot.old" "$H/clang.old" "$H/wine.old"
    apt_update

    # Each part rebuilds when its own recipe or its Debian sources changed.
    # Fetched one after the other (one apt state); built side by side.
    local sysroot_part wine_part mingw_dsc llvm_dsc closure runtime wine wine_job=
    mingw_dsc=$(fetch_source mingw-w64 mingw-w64-common)
    llvm_dsc=$(fetch_source llvm-toolchain-14 clang-14)
    sysroot_part="$(declare -f cmake_target write_drivers build_sysroot | sha256sum)"
    sysroot_part="$sysroot_part ${mingw_dsc##*/} ${llvm_dsc##*/} $("$LLVM/clang" --version | head -1)"
    closure=$(fetch_wine)
    wine_part="$(declare -f set_interpreter build_wine write_inner_shims qemu_run | sha256sum) $closure"
    runtime=runtime-$(echo "$sysroot_part" | sha256sum | cut -c1-16)
    wine=wine-$(echo "$wine_part" | sha256sum | cut -c1-16)
    mkdir -p "$H/store"
    if [ ! -d "$H/store/$wine" ]; then
        rm -rf "$H/store/$wine.new"
        (
            build_wine "$H/store/$wine.new" "$closure"
            write_inner_shims "$H/store/$wine.new"
            mv "$H/store/$wine.new" "$H/store/$wine"
        ) &
        wine_job=$!
    fi
    if [ ! -d "$H/store/$runtime" ]; then
        rm -rf "$H/store/$runtime.new"
        build_sysroot "$H/store/$runtime.new" "$mingw_dsc" "$llvm_dsc"
        mv "$H/store/$runtime.new" "$H/store/$runtime"
    fi
    if [ -n "$wine_job" ]; then
        wait "$wine_job" || die "unpacking the arm64 Wine failed"
    fi
    select_version sysroot "$runtime/sysroot"
    select_version clang "$runtime/clang"
    select_version wine "$wine"
    prune runtime "$runtime"
    prune wine "$wine"
    rm -rf "$H/bin.new"
    write_drivers "$H/bin.new" "$H"
    write_shims "$H/bin.new"
    # File by file, each replaced at once: tests may be running them.
    mkdir -p "$H/bin"
    for f in "$H/bin.new"/*; do
        mv -f "$f" "$H/bin/"
    done
    rmdir "$H/bin.new"
    mkdir -p "$H/stamps"
    touch "$H/stamps/$recipe"
    exec 9>&-
    echo "The ARM64 platform is in $H ($(du -sh "$H" | cut -f1))"
}

# Builds a C++ program with a thread, a mutex and an exception, and runs it
# under the arm64 Wine in a scratch prefix.
check() {
    local t
    t=$(mktemp -d /tmp/vormelind-arm64-check.XXXXXX)
    # shellcheck disable=SC2064
    trap "WINEPREFIX='$t/prefix' '$H/bin/wineserver' -k 2>/dev/null; rm -rf '$t'" EXIT
    cat >"$t/check.cpp" <<'EOF'
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

int main() {
    std::mutex mutex;
    int count = 0;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
        }
    });
    worker.join();
    try {
        throw std::runtime_error("caught");
    } catch (const std::exception &e) {
        std::printf("count %d, %s\n", count, e.what());
    }
    return count == 1000 ? 0 : 1;
}
EOF
    "$H/bin/$TRIPLE-clang++" -O2 -Wall -Wextra -Werror -static -o "$t/check.exe" "$t/check.cpp"
    WINEPREFIX="$t/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$H/bin/wine" "$t/check.exe" >"$t/out.txt" 2>"$t/err.txt" </dev/null ||
        { cat "$t/err.txt" >&2; die "the check program failed"; }
    tr -d '\r' <"$t/out.txt"
    grep -q "^count 1000, caught" "$t/out.txt" || die "the check program printed no result"
}

case "${1:-}" in
"") installed || install_all ;;
--check) installed || install_all; check ;;
# What the private apt would be given, from this machine's apt sources or
# from another apt configuration folder and release.
--print-sources) derive_sources "${2:-}" "${3:-}" ;;
*) die "usage: install-arm64.sh [--check | --print-sources [APT-FOLDER CODENAME]]" ;;
esac
