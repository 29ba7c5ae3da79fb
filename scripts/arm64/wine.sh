# shellcheck shell=bash
# The arm64 Wine (sourced by install-arm64.sh): Debian's arm64 wine64 and its
# closure, unpacked, never installed, and the commands that run it through
# qemu-user.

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

# The arm64 wine64 closure as apt resolves it for an arm64 machine with
# nothing installed: one "package version" a line.
wine_closure() {
    local list
    list=$(apt_private -s --no-install-recommends install wine64 | awk '$1 == "Inst" {print $2, substr($3, 2)}')
    [ -n "$list" ] || die "apt resolved no arm64 wine64 closure"
    echo "$list"
}

# Fetches that closure, verified, into the private apt's cache.
fetch_wine() {
    apt_private -y --no-install-recommends install --download-only wine64 >"$A/wine.log" 2>&1 || {
        tail -30 "$A/wine.log" >&2
        die "apt cannot fetch the arm64 wine64 closure"
    }
    sandboxed "$A/wine.log"
}

# Unpacks the closure into a new folder, which then moves to its final name:
# its programs load their libraries from there.
build_wine() { # folder final-folder closure
    local w=$1 final=$2 list=$3 deb pkg ver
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
    set_interpreter "$w$lib/wine64" "$final/lib/aarch64-linux-gnu/ld-linux-aarch64.so.1"
    set_interpreter "$w$lib/wineserver64" "$final/lib/aarch64-linux-gnu/ld-linux-aarch64.so.1"
}

# How every shim starts an arm64 program: qemu with the unpacked libraries.
# "-L /" leaves qemu with no path prefix: with its built-in one, every
# absolute path of every system call goes through a lookup under one lock
# that fork() does not take, and a child forked while another thread held it
# (Wine's services.exe starting a service, say) hung for good at its first
# open().
qemu_run() { # wine-folder
    echo "$QEMU -L / -E LD_LIBRARY_PATH=$1/lib/aarch64-linux-gnu:$1/usr/lib/aarch64-linux-gnu"
}

# The commands: the arm64 loader and server run through qemu by path
# (binfmt_misc may be absent), with the unpacked libraries; the preloader and
# the unpacked wineserver script, which Wine execs by path, become shims too.
write_shims() { # bin-dir wine-folder (final)
    local b=$1 lib=$2/usr/lib/wine final=$2/bin run
    run=$(qemu_run "$2")
    mkdir -p "$b"
    cat >"$b/wine" <<EOF
#!/bin/sh
# Debian's arm64 Wine, unpacked in $2, through qemu-user.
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
write_inner_shims() { # wine-dir final-folder
    local lib=$1/usr/lib/wine run
    run=$(qemu_run "$2")
    rm -f "$lib/wine64-preloader" "$lib/wineserver"
    cat >"$lib/wine64-preloader" <<EOF
#!/bin/sh
# Called as: wine64-preloader LOADER ARGS...; qemu reserves the address space.
exec $run "\$@"
EOF
    cat >"$lib/wineserver" <<EOF
#!/bin/sh
exec $run $2/usr/lib/wine/wineserver64 "\$@"
EOF
    chmod +x "$lib/wine64-preloader" "$lib/wineserver"
}
