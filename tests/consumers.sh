#!/usr/bin/env bash
# consumers.sh - build C and C++ programs against an installed libc_fatal, or against its
# Debian packages, through CMake and pkg-config, and check how each ends.
# SPDX-License-Identifier: MIT
# Usage: consumers.sh install|packages BUILD_DIR SOURCE_DIR MULTIARCH C_COMPILER CXX_COMPILER
#                     "C_FLAGS" "TOOLCHAIN_FILE" VERSION LIBRARY_FILE SONAME BUILD_TYPE
#   (LIBRARY_FILE and SONAME: the shared library's file names; BUILD_TYPE in lower case)
set -euo pipefail
mode=$1 build=$2 source=$3 multiarch=$4 cc=$5 cxx=$6 flags=$7 toolchain=$8
version=$9 library=${10} soname=${11} build_type=${12}
work=$(mktemp -d "$build/consumers-$mode.XXXXXX")
trap 'rm -rf "$work"' EXIT
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# same_lines NAME EXPECTED ACTUAL: the same lines, in any order.
same_lines() {
  if [ "$(sort <<<"$2")" != "$(sort <<<"$3")" ]; then
    fail "$1 differs"
    diff <(sort <<<"$2") <(sort <<<"$3") || true
  fi
}

case $mode in
install)
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  prefix=$work/prefix
  ;;
packages)
  cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/debs" >/dev/null
  arch=$(dpkg-deb -f "$work"/debs/libc-fatal-dev_*.deb Architecture)
  lib=./usr/lib/$multiarch
  runtime=libc-fatal${version%%.*}
  same_lines "$runtime contents" "$lib/$soname
$lib/$library
./usr/share/doc/$runtime/copyright" \
    "$(dpkg-deb -c "$work"/debs/"$runtime"_*.deb | awk '$1 !~ /^d/ { print $6 }')"
  same_lines "libc-fatal-dev contents" "$lib/cmake/libc_fatal/libc_fatalConfig.cmake
$lib/cmake/libc_fatal/libc_fatalConfigVersion.cmake
$lib/cmake/libc_fatal/libc_fatalTargets-$build_type.cmake
$lib/cmake/libc_fatal/libc_fatalTargets.cmake
$lib/libc_fatal.a
$lib/libc_fatal.so
$lib/pkgconfig/libc_fatal.pc
./usr/include/libc_fatal.h
./usr/share/doc/libc-fatal-dev/copyright
./usr/share/man/man3/__libc_fatal.3" \
    "$(dpkg-deb -c "$work"/debs/libc-fatal-dev_*.deb | awk '$1 !~ /^d/ { print $6 }')"
  for deb in "$work"/debs/*.deb; do
    echo "$(basename "$deb"): $(dpkg-deb -f "$deb" Package Architecture Depends | tr '\n' ' ')"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "$deb: architecture differs"
    dpkg-deb -x "$deb" "$work/root"
  done
  case $multiarch in
  i386-*) [ "$arch" = i386 ] || fail "architecture $arch" ;;
  x86_64-*) [ "$arch" = amd64 ] || fail "architecture $arch" ;;
  esac
  dpkg-deb -f "$work"/debs/libc-fatal-dev_*.deb Depends | grep -qF "$runtime (= $version)" ||
    fail "libc-fatal-dev does not depend on its $runtime"
  prefix=$work/root/usr
  ;;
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
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case $3 in
  shared)
    grep -qxF "$soname" <<<"$needed" || fail "$1 does not use $soname"
    nm -D --undefined-only "$1" | grep -qF "__libc_fatal@LIBC_FATAL_1.0" ||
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
    at=$(objdump -d --no-show-raw-insn --disassemble=main "$1" |
      sed -nE 's/.*call *([0-9a-f]+) <__libc_fatal>.*/\1/p' | head -1)
    if [ -z "$at" ] || ! addr2line -e "$1" "$at" | grep -q 'src/libc_fatal\.cpp:'; then
      fail "$1: main's call does not reach this library's __libc_fatal ('$at'); not run"
      return
    fi
  fi
  # (The outer redirection keeps the shell's own "Aborted" report out.)
  { "$1" 2>"$out"; } 2>/dev/null || st=$?
  actual=$(cat "$out"; echo x)
  [ $st -eq 134 ] || fail "$1 ended with status $st, not by SIGABRT"
  [ "$actual" = "$2"$'\n'x ] || fail "$1 wrote '${actual%x}'"
  echo "ok: $(basename "$1") ($3)"
}

# Through the CMake package.
cmake_args=(-S "$source/tests/consumer" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix"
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

[ $status -eq 0 ] && echo "consumers ($mode) passed"
exit $status
