#!/usr/bin/env bash
# consumers.sh - build C and C++ programs against an installed libc_fatal, through CMake and
# pkg-config, and check how each ends.
# SPDX-License-Identifier: MIT
# Usage: consumers.sh install BUILD_DIR | prefix PREFIX
#                     SOURCE_DIR MULTIARCH C_COMPILER CXX_COMPILER flags=C_FLAGS toolchain=TOOLCHAIN_FILE
#                     [languages="c cxx"] [build=FLAGS] [plain=kept|refused] [static=yes|no]
#   install: installs BUILD_DIR into a new prefix first; prefix: PREFIX already holds the library
#   (LIBC_FATAL_SONAME names the shared library; tests/lib/lib.sh)
#   build: what every consumer is compiled and linked with besides, as a distribution's
#   CFLAGS and LDFLAGS give it (link-time optimization, another linker)
#   plain: what a plain "-lc_fatal" link does with the shared library there: keeps it, or
#   drops it, and the link then fails on the header's versioned reference (GCC's LTO with the
#   GNU linker; the README's troubleshooting), when the program linked as the README then
#   advises must keep it
#   static=no: no fully static program (lld names the archive's pinned copy and libc.a's alike
#   in one, which the check here cannot tell apart; matrix.sh checks it by the call sites)
#   The version node of the reference is read from SOURCE_DIR/src/libc_fatal.map.
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
mode=$1 where=$2 source=$3 multiarch=$4 cc=$5 cxx=$6 flags=${7#flags=} toolchain=${8#toolchain=}
# The languages of the consumers (C alone where the target has no C++
# library).
languages=c\ cxx build= plain=kept static=yes
for option in "${@:9}"; do
  case $option in
  languages=*) languages=${option#*=} ;;
  build=*) build=${option#*=} ;;
  plain=kept | plain=refused) plain=${option#*=} ;;
  static=yes | static=no) static=${option#*=} ;;
  *) echo "usage: see the head of $0" >&2; exit 2 ;;
  esac
done
read -r -a languages <<<"$languages"
read -r -a build_flags <<<"$build"
# The CMake consumers get the flags from the environment, as a package
# build gives them (a toolchain file adds its own).
export CFLAGS=$build CXXFLAGS=$build LDFLAGS=$build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

case $mode in
install)
  cmake --install "$where" --prefix "$work/prefix" >/dev/null
  prefix=$work/prefix
  ;;
prefix) prefix=$where ;;
*)
  echo "usage: see the head of $0" >&2
  exit 2
  ;;
esac

libdir=$prefix/lib/$multiarch
node=$(map_exports "$source/src/libc_fatal.map" | awk '$2 == "__libc_fatal" { print $1 }')

# expect PROGRAM MESSAGE LINKAGE: it links libc_fatal as LINKAGE says
# (shared, archive, or static: no shared library at all), its calls reach
# this library's routine (nothing is run otherwise), and it ends by SIGABRT
# with exactly MESSAGE on stderr.  Every program here is linked with
# -Wl,--trace-symbol=__libc_fatal, and the linker's report is in
# PROGRAM.trace: for a copy linked in, it says whose definition the link
# took (a Debian archive has no debug information that would).
expect() {
  local name why deps
  name=$(basename "$1")
  deps=$(needed "$1")
  case $3 in
  shared)
    grep -qxF "$soname" <<<"$deps" || { fail "$name does not use $soname"; return; }
    grep -qF " __libc_fatal@$node" <<<"$("${tool_prefix}nm" -D --undefined-only "$1")" ||
      { fail "$name: its reference does not name the version node $node"; return; }
    ;;
  archive) ! grep -q libc_fatal <<<"$deps" || { fail "$name uses the shared library"; return; } ;;
  static) [ -z "$deps" ] || { fail "$name is not fully static"; return; } ;;
  esac
  if why=$(reports "$1" "$2" "$1.trace"); then ok "$name ($3)"; else fail "$why"; fi
}

# Through the CMake package.
# (libc_fatal_DIR too: a cross toolchain file re-roots the prefix path.)
package_args=(-DCMAKE_PREFIX_PATH="$prefix" -Dlibc_fatal_DIR="$libdir/cmake/libc_fatal" -DCMAKE_C_COMPILER="$cc")
if [ -n "$toolchain" ]; then package_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain"); fi
cmake -S "$source/tests/artifact/consumer" -B "$work/cmake" "${package_args[@]}" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
for lang in "${languages[@]}"; do
  message="consumer: C"
  [ $lang = cxx ] && message="consumer: C++"
  for target in consumer_$lang consumer_${lang}_static; do
    cmake --build "$work/cmake" --target "$target" >"$work/cmake/$target.trace" 2>&1
  done
  expect "$work/cmake/consumer_$lang" "$message" shared
  expect "$work/cmake/consumer_${lang}_static" "$message" archive
done
# The example, as the README builds it against an install (C alone).
cmake -S "$source/examples" -B "$work/example" "${package_args[@]}" >/dev/null
cmake --build "$work/example" --target stack_check >/dev/null
cmake --build "$work/example" --target stack_check_static >"$work/example/stack_check_static.trace" 2>&1
expect "$work/example/stack_check" "$(example_message "$source")" shared
expect "$work/example/stack_check_static" "$(example_message "$source")" archive

# Through pkg-config, shared and fully static, nothing added.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
read -r -a pc_shared <<<"$(pkg-config --cflags --libs libc_fatal)"
read -r -a pc_static <<<"$(pkg-config --static --cflags --libs libc_fatal)"
read -r -a arch_flags <<<"$flags"
arch_flags+=("${build_flags[@]}")
for lang in "${languages[@]}"; do
  compiler=$cc src=$source/tests/artifact/consumer/consumer.c message="consumer: C"
  [ $lang = cxx ] && compiler=$cxx src=$source/tests/artifact/consumer/consumer.cpp message="consumer: C++"
  "$compiler" "${arch_flags[@]}" -o "$work/pc_$lang" "$src" "${pc_shared[@]}" -Wl,-rpath,"$libdir" \
    -Wl,--trace-symbol=__libc_fatal -Wl,--trace-symbol="__libc_fatal@$node" >"$work/pc_$lang.trace" 2>&1
  expect "$work/pc_$lang" "$message" shared
  [ "$static" = yes ] || continue
  "$compiler" "${arch_flags[@]}" -static -o "$work/pc_${lang}_static" "$src" "${pc_static[@]}" \
    -Wl,--trace-symbol=__libc_fatal -Wl,--trace-symbol="__libc_fatal@$node" >"$work/pc_${lang}_static.trace" 2>&1
  expect "$work/pc_${lang}_static" "$message" static
done

# A plain link, as the README's prefix block writes it; where it drops the
# library (plain=refused), the link must fail on the header's versioned
# reference, never bind to the C library's symbol, and the README's advice
# must keep it.
plain_link() {
  "$cc" "${arch_flags[@]}" -o "$1" "$source/tests/artifact/consumer/consumer.c" -I"$prefix/include" -L"$libdir" \
    -Wl,-rpath,"$libdir" "${@:2}" -Wl,--trace-symbol=__libc_fatal >"$1.trace" 2>&1
}
if plain_link "$work/plain_c" -lc_fatal; then
  if [ "$plain" = kept ]; then
    expect "$work/plain_c" "consumer: C" shared
  else
    fail "plain_c (-lc_fatal alone) linked, with the reference '$("${tool_prefix}nm" -D --undefined-only "$work/plain_c" | awk '$2 ~ /^__libc_fatal/ { print $2 }')': the link should have failed (not run)"
  fi
elif [ "$plain" = refused ] && grep -qF "__libc_fatal@$node" "$work/plain_c.trace"; then
  ok "plain_c (-lc_fatal alone): the library dropped, and the link fails on __libc_fatal@$node"
  plain_link "$work/plain_c_kept" -Wl,--push-state,--no-as-needed -lc_fatal -Wl,--pop-state
  expect "$work/plain_c_kept" "consumer: C" shared
else
  cat "$work/plain_c.trace"
  fail "plain_c (-lc_fatal alone) did not link"
fi

echo "consumers: $multiarch, $prefix${build:+, built with $build}"
finish
