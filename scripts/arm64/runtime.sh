# shellcheck shell=bash
# The ARM64 runtime (sourced by install-arm64.sh): the sysroot and clang's
# resource folder, built from Debian's source packages, and the compiler
# drivers that use them.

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
