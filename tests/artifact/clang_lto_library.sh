#!/usr/bin/env bash
# clang_lto_library.sh - the library as clang builds it with link-time optimization, linked by lld: the
# shape of its files (check_library.sh), and the consumers of its install, built the same way (consumers.sh).
# SPDX-License-Identifier: MIT
# Usage: clang_lto_library.sh SOURCE_DIR MULTIARCH toolchain=TOOLCHAIN_FILE flags=C_FLAGS   (C_FLAGS: the target's, for the
#   programs compiled by hand; LIBC_FATAL_SONAME names the shared library, as in the preset's build)
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
source=$1 multiarch=$2 toolchain=${3#toolchain=} flags=${4#flags=}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build="-flto -fuse-ld=lld"
read -r -a arch_flags <<<"$flags $build"

# As a package build gives its flags: in the environment.
CFLAGS=$build CXXFLAGS=$build LDFLAGS=$build cmake -S "$source" -B "$work/build" \
  ${toolchain:+-DCMAKE_TOOLCHAIN_FILE="$toolchain"} -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLIBC_FATAL_BUILD_TESTS=OFF -DLIBC_FATAL_BUILD_EXAMPLES=OFF -DLIBC_FATAL_BUILD_BENCH=OFF >/dev/null
cmake --build "$work/build" >/dev/null
# The shared library's object holds clang's IR, and the archive machine
# code alone, which any compiler's consumer links (GCC's with ld.bfd below).
if "${tool_prefix}readelf" -h "$work/build/CMakeFiles/libc_fatal_shared_object.dir/src/libc_fatal.cpp.o" >/dev/null 2>&1; then
  echo "FAIL: the shared library's object is ELF: the build did not use link-time optimization"
  exit 1
fi
if ! "${tool_prefix}readelf" -h "$work/build/libc_fatal.a" >/dev/null 2>&1 ||
  "${tool_prefix}readelf" -S -W "$work/build/libc_fatal.a" | grep -qE '\.llvmbc|\.gnu\.lto_'; then
  echo "FAIL: libc_fatal.a holds link-time optimization's IR"
  exit 1
fi
clang "${arch_flags[@]}" -o "$work/caller" "$source/tests/artifact/consumer/consumer.c" -I"$source/include" \
  -L"$work/build" -lc_fatal
"$(dirname "$0")/library_symbols.sh" "$source/src/libc_fatal.map" libc.so.6 "$work/build/libc_fatal.a" \
  "$work/build/libc_fatal.so" "$work/caller"
"$(dirname "$0")/consumers.sh" install "$work/build" "$source" "$multiarch" clang clang++ "flags=$flags" \
  "toolchain=$toolchain" "build=$build" plain=kept static=no
"$(dirname "$0")/consumers.sh" install "$work/build" "$source" "$multiarch" gcc g++ "flags=$flags" \
  "toolchain=$toolchain"
