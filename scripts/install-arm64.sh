#!/bin/bash
# Installs the ARM64 platform into VORMELIND_ARM64_HOME (default
# ${XDG_CACHE_HOME:-$HOME/.cache}/vormelind/arm64), a cache kept between clones:
#   parts/runtime-*/  an aarch64-w64-mingw32 sysroot (MinGW-w64 headers and
#                     CRT, static libunwind, libc++abi and libc++) and a
#                     resource folder for the system's clang 14 (its headers
#                     and compiler-rt's builtins), built from Debian's own
#                     source packages (Debian has no binary package of them);
#   parts/wine-*/     Debian's arm64 Wine and its closure, unpacked, never
#                     installed, and in its bin/ wine, wine64, wineserver,
#                     wineboot and winecfg, running that Wine through
#                     qemu-user;
#   platforms/RECIPE/ one per version of this recipe: bin/ (the target's
#                     compiler drivers) and the links sysroot, clang and wine
#                     to the parts it was made with, never changed after.
# A tree takes the platform of its own recipe (`--print-platform`), so trees
# with different versions of these files share the cache without switching
# anything under each other; nothing is ever removed from it.
#
# The recipe is this file and every scripts/arm64/*.sh, which it sources:
#   home.sh     which folder it accepts, and how it makes and locks it
#   apt.sh      the private apt: this machine's sources, none of its settings
#   runtime.sh  the sysroot, and the compiler drivers
#   wine.sh     the unpacked Wine, and the commands that run it
#   install.sh  the parts, the platform, and the check program
#
# Prints nothing when everything is there. `--check` builds and runs a small
# C++ program with a thread, a mutex and an exception, in a scratch prefix;
# `--print-platform` prints the folder of this recipe's platform;
# `--check-home` checks the folder and writes nothing; `--print-recipe`
# prints the recipe's fingerprint; `--print-sources`
# prints the apt sources it derives; `--print-apt-config` what the private
# apt is configured with.
set -euo pipefail

SELF=$(readlink -f "${BASH_SOURCE[0]}")
RECIPE=("$SELF" "${SELF%/*}"/arm64/*.sh)
for f in "${RECIPE[@]:1}"; do
    # shellcheck disable=SC1090 # the recipe's own files
    . "$f"
done

# shellcheck disable=SC2034 # used by the sourced files
TRIPLE=aarch64-w64-mingw32
LLVM=/usr/lib/llvm-14/bin
QEMU=/usr/bin/qemu-aarch64-static

# The whole recipe's fingerprint, names and contents: it names the platform.
recipe=$(for f in "${RECIPE[@]}"; do
    echo "${f##*/}"
    cat "$f"
done | sha256sum)
recipe=${recipe:0:16}

case "${1:-}" in
"" | --check | --print-platform | --check-home)
    H=$(home_path)
    P=$H/platforms/$recipe
    check_home "$H"
    ;;
esac

case "${1:-}" in
"") installed || install_all ;;
--check)
    installed || install_all
    check
    ;;
--print-platform)
    installed || die "no platform of this recipe in $H yet: run scripts/install-arm64.sh"
    echo "$P"
    ;;
--check-home) echo "$H" ;;
--print-recipe) echo "$recipe" ;;
--print-apt-config) print_apt_config ;;
# What the private apt would be given, from this machine's apt sources or
# from another apt configuration folder and release.
--print-sources) derive_sources "${2:-}" "${3:-}" ;;
*) die "usage: install-arm64.sh [--check | --print-platform | --check-home | --print-recipe | --print-apt-config | --print-sources [APT-FOLDER CODENAME]]" ;;
esac
