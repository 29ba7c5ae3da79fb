# shellcheck shell=bash
# The parts, the platform of this recipe, and the check (sourced by
# install-arm64.sh).
#
# Each part stays in parts/ under the fingerprint of its own recipe and its
# Debian sources; a platform, made once for its recipe, names its parts and
# is never changed: a tree's tests use it while other trees install others.
# The Wine commands are the Wine part's (its bin/): their path, which a
# tree's Wine prefixes record, changes only with that Wine.
# Nothing is removed but what a stopped install of the same part left.

# This recipe's platform is there.
installed() {
    [ -d "$P" ] && [ ! -L "$P" ] && [ -x "$P/bin/$TRIPLE-clang" ] &&
        [ -f "$P/sysroot/lib/libc++.a" ] && [ -x "$P/wine/bin/wine" ]
}

# What a stopped install left of a folder, under the lock: removed.
remove_stopped() { # folder
    check_entry "$1" directory
    rm -rf -- "$1"
}

install_all() {
    command -v "$QEMU" >/dev/null && [ -x "$LLVM/clang" ] && [ -x "$LLVM/ld.lld" ] ||
        die "qemu-user-static, clang, lld and llvm are needed first (scripts/install-deps.sh)"
    make_home
    lock_home
    if installed; then
        exec 9>&-
        return 0
    fi
    echo "Installing the ARM64 platform into $H"
    apt_begin
    apt_update

    # Each part rebuilds when its own recipe or its Debian sources changed.
    # Fetched one after the other (one apt state); built side by side.
    local mingw llvm sysroot_part wine_part closure runtime wine wine_job=
    mingw=$(source_spec mingw-w64 mingw-w64-common)
    llvm=$(source_spec llvm-toolchain-14 clang-14)
    sysroot_part="$(declare -f cmake_target write_drivers build_sysroot | sha256sum)"
    sysroot_part="$sysroot_part ${mingw##* } ${llvm##* } $("$LLVM/clang" --version | head -1)"
    closure=$(wine_closure)
    wine_part="$(declare -f set_interpreter build_wine write_inner_shims write_shims qemu_run | sha256sum) $closure"
    runtime=runtime-$(echo "$sysroot_part" | sha256sum | cut -c1-16)
    wine=wine-$(echo "$wine_part" | sha256sum | cut -c1-16)
    [ -d "$H/parts/$wine" ] || fetch_wine
    if [ ! -d "$H/parts/$runtime" ]; then
        fetch_source "${mingw%% *}"
        fetch_source "${llvm%% *}"
    fi
    if [ ! -d "$H/parts/$wine" ]; then
        remove_stopped "$H/parts/$wine.new"
        (
            build_wine "$H/parts/$wine.new" "$H/parts/$wine" "$closure"
            write_inner_shims "$H/parts/$wine.new" "$H/parts/$wine"
            write_shims "$H/parts/$wine.new/bin" "$H/parts/$wine"
            mv -T "$H/parts/$wine.new" "$H/parts/$wine"
        ) &
        wine_job=$!
    fi
    if [ ! -d "$H/parts/$runtime" ]; then
        remove_stopped "$H/parts/$runtime.new"
        build_sysroot "$H/parts/$runtime.new" "$H/src/${mingw##* }" "$H/src/${llvm##* }"
        mv -T "$H/parts/$runtime.new" "$H/parts/$runtime"
    fi
    if [ -n "$wine_job" ]; then
        wait "$wine_job" || die "unpacking the arm64 Wine failed"
    fi
    make_platform "$runtime" "$wine"
    exec 9>&-
    echo "The ARM64 platform is in $P ($(du -sh "$H/parts/$runtime" "$H/parts/$wine" | cut -f1 | tr '\n' ' ' | sed 's/ $//; s/ / + /'))"
}

# The platform of this recipe, made beside its final name and moved there
# whole: its links to its parts, and its compiler drivers.
make_platform() { # runtime-part wine-part
    remove_stopped "$P.new"
    # One the parts of which were removed by hand: nothing can use it.
    remove_stopped "$P"
    make_dir "$P.new"
    ln -s "../../parts/$1/sysroot" "$P.new/sysroot"
    ln -s "../../parts/$1/clang" "$P.new/clang"
    ln -s "../../parts/$2" "$P.new/wine"
    write_drivers "$P.new/bin" "$P"
    mv -T "$P.new" "$P"
}

# Builds a C++ program with a thread, a mutex and an exception, and runs it
# under the arm64 Wine in a scratch prefix.
check() {
    local t
    t=$(mktemp -d /tmp/vormelind-arm64-check.XXXXXX)
    # shellcheck disable=SC2064
    trap "WINEPREFIX='$t/prefix' '$P/wine/bin/wineserver' -k 2>/dev/null; rm -rf '$t' ${A:+'$A'}" EXIT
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
    "$P/bin/$TRIPLE-clang++" -O2 -Wall -Wextra -Werror -static -o "$t/check.exe" "$t/check.cpp"
    WINEPREFIX="$t/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$P/wine/bin/wine" "$t/check.exe" >"$t/out.txt" 2>"$t/err.txt" </dev/null ||
        { cat "$t/err.txt" >&2; die "the check program failed"; }
    tr -d '\r' <"$t/out.txt"
    grep -q "^count 1000, caught" "$t/out.txt" || die "the check program printed no result"
}
