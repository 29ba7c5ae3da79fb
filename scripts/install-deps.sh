#!/bin/sh
# Installs what the build and the tests need, and nothing that is already there.
# Safe to run any number of times.
set -eu

missing=""
need_cmd() { command -v "$1" >/dev/null 2>&1 || missing="$missing $2"; }
need_file() { [ -e "$1" ] || missing="$missing $2"; }

# The posix-thread compilers alone: the toolchain file names them, and the
# win32-thread ones are used by nothing.
need_cmd i686-w64-mingw32-gcc-posix gcc-mingw-w64-i686-posix
need_cmd i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix
need_cmd i686-w64-mingw32-windres binutils-mingw-w64-i686
# The same for the 64-bit flavour (the C compiler also builds the probe's
# stand-in of the other bitness).
need_cmd x86_64-w64-mingw32-gcc-posix gcc-mingw-w64-x86-64-posix
need_cmd x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need_cmd x86_64-w64-mingw32-windres binutils-mingw-w64-x86-64
# wine64 for the 64-bit prefixes (the default one, the OS matrix's and all
# of the x64 tree's), wine32 for the 32-bit ones; flock guards the making of
# a prefix.
need_cmd wine wine
need_file /usr/lib/wine/wine64 wine64
need_file /usr/lib/wine/wine wine32:i386
need_cmd flock util-linux
need_cmd cmake cmake
need_cmd make make
need_cmd python3 python3
need_cmd cppcheck cppcheck
need_cmd clang-format clang-format
need_cmd sha256sum coreutils
# Releases: the commit's time, Authenticode signing, and a later day for the
# reproducibility test.
need_cmd git git
need_cmd osslsigncode osslsigncode
need_cmd openssl openssl
need_cmd faketime faketime
need_file /usr/src/googletest/CMakeLists.txt googletest
# Other toolchains' view of the kit: the MSVC import library, clang-cl and
# lld-link hosts, pkg-config, the NSIS installer recipe.
need_cmd llvm-dlltool llvm
need_cmd llvm-readobj llvm
need_cmd llvm-objcopy llvm
need_cmd clang clang
need_cmd lld-link lld
# The host guide's crash recipe: winedbg's gdb mode (llvm-symbolizer and
# llvm-addr2line come with llvm, addr2line with binutils).
need_cmd gdb gdb
need_cmd addr2line binutils
# clang-cl, for the clang-cl toolchain file; Debian names it clang-cl-<version>.
set -- /usr/bin/clang-cl*
[ -e "$1" ] || missing="$missing clang-tools"
need_cmd pkg-config pkg-config
need_cmd makensis nsis
# The build machine's own C compiler: the consumer the CMake package refuses.
need_cmd cc gcc
# Hosts in other languages: Go (which cross-builds for Windows by itself),
# Debian's rustc with its x86-64 Windows standard library (linked with the
# x86-64 compiler above), Free Pascal with the source of its run-time library
# (the tests build its Windows units), Mono's C# compiler (the C# host and
# PowerShell's Add-Type compile), and npm (Node.js for Windows and koffi).
need_cmd go golang-go
need_file /usr/bin/rustc rustc
need_file /usr/lib/rustlib/x86_64-pc-windows-gnu/lib libstd-rust-dev-windows
need_cmd fpc fpc
need_file /usr/share/fpcsrc fpc-source
need_cmd mcs mono-mcs
# Mono itself runs PowerShell's C# choice of module (languages.powershell).
need_cmd mono mono-runtime
# The Python wheels: Debian's wheel packer builds them, its pip installs
# them for each Windows platform (the Python on PATH may have neither).
need_file /usr/lib/python3/dist-packages/wheel/cli/pack.py python3-wheel
need_file /usr/lib/python3/dist-packages/pip/__init__.py python3-pip
need_cmd npm npm
# The ARM64 platform (scripts/install-arm64.sh): qemu-user runs Debian's arm64
# Wine, the runtime is built from Debian's source packages with clang 14.
need_cmd qemu-aarch64-static qemu-user-static
need_cmd ld.lld lld
need_cmd llvm-ar llvm
need_file /usr/lib/llvm-14/bin/clang clang-14
need_cmd dpkg-source dpkg-dev
need_cmd xz xz-utils
need_cmd bzip2 bzip2
# The fuzz targets: clang's libFuzzer and sanitizers, built as 32-bit code
# for the build machine (the C and C++ libraries and kernel headers of i386).
set -- "$(clang -m32 --rtlib=compiler-rt -print-libgcc-file-name 2>/dev/null || true)"
need_file "$(dirname "${1:-/nonexistent/x}")/libclang_rt.fuzzer-i386.a" libclang-rt-dev
need_file /usr/lib32/crt1.o libc6-dev-i386
need_file /usr/lib/gcc/x86_64-linux-gnu/12/32/libstdc++.so lib32stdc++-12-dev
need_file /usr/include/i386-linux-gnu/asm/errno.h linux-libc-dev:i386

arm64() { bash "$(dirname "$0")/install-arm64.sh"; }

if [ -z "$missing" ]; then
    arm64
    exit 0
fi

# De-duplicate while keeping the order.
pkgs=$(printf '%s\n' $missing | awk '!seen[$0]++' | tr '\n' ' ')

if [ "$(id -u)" != 0 ]; then
    echo "Missing packages:$missing" >&2
    echo "Run once: sudo sh scripts/install-deps.sh" >&2
    exit 1
fi

# One install at a time on this machine (scripts/root-lock.sh).
. "$(dirname "$0")/root-lock.sh"
take_root_lock /run/lock/vormelind

echo "Installing: $pkgs"
# i386 packages need dpkg's i386 architecture: a lasting change of the
# system (dpkg --remove-architecture i386 undoes it once no i386 package is
# left).
case "$pkgs" in
*:i386*)
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    ;;
esac
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
# shellcheck disable=SC2086
apt-get install -y -q --no-install-recommends $pkgs
exec 9>&-
arm64
