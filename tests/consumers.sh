#!/usr/bin/env bash
# consumers.sh - build C and C++ programs against an installed libc_fatal, through CMake and
# pkg-config, and check how each ends.
# SPDX-License-Identifier: MIT
# Usage: consumers.sh install BUILD_DIR | prefix PREFIX
#                     SOURCE_DIR MULTIARCH C_COMPILER CXX_COMPILER "C_FLAGS" "TOOLCHAIN_FILE" SONAME
#   install: installs BUILD_DIR into a new prefix first; prefix: PREFIX already holds the library
set -euo pipefail
. "$(dirname "$0")/emulator.sh"
mode=$1 where=$2 source=$3 multiarch=$4 cc=$5 cxx=$6 flags=$7 toolchain=$8 soname=$9
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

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

# expect PROGRAM MESSAGE LINKAGE: it links libc_fatal as LINKAGE says
# (shared, archive, or static: no shared library at all), its call reaches
# this library's routine, and it ends by SIGABRT with exactly MESSAGE on
# stderr.
expect() {
  local out=$work/stderr actual st=0
  local needed
  needed=$("${tool_prefix}readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case $3 in
  shared)
    grep -qxF "$soname" <<<"$needed" || fail "$1 does not use $soname"
    "${tool_prefix}nm" -D --undefined-only "$1" | grep -qF "__libc_fatal@LIBC_FATAL_1.0" ||
      fail "$1: its reference does not name this library's version node"
    ;;
  archive) ! grep -q libc_fatal <<<"$needed" || fail "$1 uses the shared library" ;;
  static) [ -z "$needed" ] || fail "$1 is not fully static" ;;
  esac
  if [ "$3" != shared ]; then
    # The target of main's call must be this library's routine (built with
    # debug information, so addr2line finds its source), not another of
    # the same name.  Nothing is run otherwise.
    local at
    at=$("${tool_prefix}objdump" -d --no-show-raw-insn --disassemble=main "$1" |
      sed -nE 's/.*[[:space:],]([0-9a-f]+) <__libc_fatal>.*/\1/p' | head -1)
    if [ -z "$at" ] || ! "${tool_prefix}addr2line" -e "$1" "$at" | grep -q 'src/libc_fatal\.cpp:'; then
      fail "$1: main's call does not reach this library's __libc_fatal ('$at'); not run"
      return
    fi
  fi
  # (The outer redirection keeps the shell's own "Aborted" report out.)
  { "${emulator[@]}" "$1" 2>"$out"; } 2>/dev/null || st=$?
  without_emulator_line "$out"
  actual=$(cat "$out"; echo x)
  [ $st -eq 134 ] || fail "$1 ended with status $st, not by SIGABRT"
  [ "$actual" = "$2"$'\n'x ] || fail "$1 wrote '${actual%x}'"
  echo "ok: $(basename "$1") ($3)"
}

# Through the CMake package.
# (libc_fatal_DIR too: a cross toolchain file re-roots the prefix path.)
cmake_args=(-S "$source/tests/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix"
  -Dlibc_fatal_DIR="$libdir/cmake/libc_fatal"
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx")
if [ -n "$toolchain" ]; then cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain"); fi
cmake "${cmake_args[@]}" >/dev/null
cmake --build "$work/cmake" >/dev/null
expect "$work/cmake/consumer_c" "consumer: C" shared
expect "$work/cmake/consumer_cxx" "consumer: C++" shared
expect "$work/cmake/consumer_c_static" "consumer: C" archive
expect "$work/cmake/consumer_cxx_static" "consumer: C++" archive

# Through pkg-config, shared and fully static; the static link adds the
# opt-in that the README and the man page show.
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
read -r -a pc_shared <<<"$(pkg-config --cflags --libs libc_fatal)"
read -r -a pc_static <<<"$(pkg-config --static --cflags --libs libc_fatal)"
read -r -a arch_flags <<<"$flags"
for lang in c cxx; do
  compiler=$cc src=$source/tests/consumer/consumer.c message="consumer: C"
  [ $lang = cxx ] && compiler=$cxx src=$source/tests/consumer/consumer.cpp message="consumer: C++"
  "$compiler" "${arch_flags[@]}" -o "$work/pc_$lang" "$src" "${pc_shared[@]}" -Wl,-rpath,"$libdir"
  expect "$work/pc_$lang" "$message" shared
  "$compiler" "${arch_flags[@]}" -static -o "$work/pc_${lang}_static" "$src" "${pc_static[@]}" \
    -Wl,--allow-multiple-definition
  expect "$work/pc_${lang}_static" "$message" static
done

[ $status -eq 0 ] && echo "consumers ($multiarch, $prefix) passed"
exit $status
