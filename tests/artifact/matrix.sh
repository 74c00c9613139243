#!/usr/bin/env bash
# matrix.sh - a program that calls __libc_fatal through the header, linked every way users link it with
# one compiler, link-time optimization mode and linker: each cell says where its calls go (read from the
# program, never run for that), or the link error and its text; a sample of the right ones runs.
# SPDX-License-Identifier: MIT
# Usage: matrix.sh BUILD_DIR SOURCE_DIR MULTIARCH C_COMPILER LINKER ways=all|direct [lto=FLAGS]
#   BUILD_DIR is installed into a new prefix first; LINKER: bfd, gold, lld or mold (-fuse-ld)
#   ways=direct: the compiler's own link lines alone; all: CMake, FindPkgConfig, Meson and libtool too
#   (LIBC_FATAL_SONAME names the shared library; tests/lib/lib.sh)
# A cell is right, a link error, or wrong; every way that keeps the library in the link must be
# right, a plain -lc_fatal may be refused, a forgotten one must be, and nothing may be wrong.
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
build=$1 source=$2 multiarch=$3 cc=$4 linker=$5 ways=${6#ways=} lto=
[ $# -lt 7 ] || lto=${7#lto=}
fixture=$source/tests/artifact/matrix
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix libdir=$work/prefix/lib/$multiarch
node=$(map_exports "$source/src/libc_fatal.map" | awk '$2 == "__libc_fatal" { print $1 }')
# As a distribution's package build gives them: debug information, link-time
# optimization, and --as-needed, which Debian's GCC has by default, and
# Ubuntu's and others' flags add.
# (DWARF 4: gold crashes reporting an undefined reference from clang's
# DWARF 5 line tables.)
cflags="-gdwarf-4 -O2 $lto"
ldflags="$lto -fuse-ld=$linker -Wl,--as-needed -Wl,-rpath,$libdir"
read -r -a cflag_list <<<"$cflags"
read -r -a ldflag_list <<<"$ldflags"
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig CFLAGS=$cflags LDFLAGS=$ldflags CC=$cc

# where_calls_go PROGRAM: "right" where every call that the consumer's own
# units make reaches this library, else why not.  A reference the loader
# binds must name the node in a program that needs the shared library; a
# copy linked in is found by the call sites in main.c and unit.c, each of
# which must lead into src/libc_fatal.cpp (in a fully static program the C
# library's own copy serves its own calls).
where_calls_go() {
  local references line site target sites=0
  references=$(nm -D --undefined-only "$1" 2>/dev/null | awk '$2 ~ /^__libc_fatal/ { print $2 }' | sort -u)
  if [ -n "$references" ]; then
    if [ "$references" = "__libc_fatal@$node" ] && grep -qxF "$soname" <<<"$(needed "$1")"; then
      echo right
    else
      echo "wrong: the reference is '${references//$'\n'/ }', NEEDED '$(needed "$1" | paste -sd' ')'"
    fi
    return
  fi
  while read -r site target; do
    line=$(source_line "$1" "$site")
    case $line in */matrix/main.c:* | */matrix/unit.c:*) ;; *) continue ;; esac
    sites=$((sites + 1))
    line=$(source_line "$1" "$target")
    [[ $line == */src/libc_fatal.cpp:* ]] || { echo "wrong: a call at $site leads to $line"; return; }
  done < <(objdump -d --no-show-raw-insn "$1" |
    sed -nE 's/^ *([0-9a-f]+):.*[[:space:]]([0-9a-f]+) <__libc_fatal(@[A-Za-z0-9_.]+)?>.*/\1 \2/p')
  if [ $sites -gt 0 ]; then echo right; else echo "wrong: no call of the consumer's reaches a copy linked in"; fi
}

# cell NAME ALLOWED LOG PROGRAM KIND: what the link of PROGRAM (its output
# in LOG) gave; ALLOWED is "right", "right|refused" or "refused" (an error
# that names the node).
cells=0 sampled=
cell() {
  local result text
  if [ -x "$4" ]; then
    result=$(where_calls_go "$4")
  else
    text=$({ grep -m 1 -E 'undefined reference|undefined symbol|multiple definition|duplicate symbol' "$3" || grep -m 1 error "$3"; } | sed -E 's/^.*: (undefined|multiple|duplicate|error)/\1/' || true)
    result="link error: ${text:-see the log}"
  fi
  cells=$((cells + 1))
  case "$result|$2" in
  right\|right*) ok "$1: right" ;;
  "link error: "*"__libc_fatal@$node"*\|*refused | "link error: "*"version '$node'"*\|*refused) ok "$1: $result" ;;
  *) fail "$1: $result (expected ${2//|/ or })"; sed 's/^/    /' "$3" | tail -n 5 ;;
  esac
  # A sample runs, each program known right first: the first of each kind.
  if [ "$result" = right ] && [[ " $sampled " != *" $5 "* ]]; then
    sampled+=" $5"
    run_program "$work/run.err" "$4"
    if [ "$run_status" -eq 134 ] && [ "$(cat "$work/run.err")" = "matrix: main" ]; then
      ok "$1 (run): SIGABRT, 'matrix: main'"
    else
      fail "$1 (run): status $run_status, having written '$(head -c 200 "$work/run.err")'"
    fi
  fi
}

# link NAME ARGS...: the compiler's own link of both units.
link() {
  local name=$1
  shift
  "$cc" "${cflag_list[@]}" "${ldflag_list[@]}" -o "$work/$name" "$@" >"$work/$name.log" 2>&1 || true
}
units=("$fixture/main.c" "$fixture/unit.c")
read -r -a pc <<<"$(pkg-config --cflags --libs libc_fatal)"
read -r -a pc_static <<<"$(pkg-config --static --cflags --libs libc_fatal)"
link pkgconfig "${units[@]}" "${pc[@]}"
cell pkgconfig right "$work/pkgconfig.log" "$work/pkgconfig" shared
link pkgconfig_static -static "${units[@]}" "${pc_static[@]}"
cell "pkgconfig -static" right "$work/pkgconfig_static.log" "$work/pkgconfig_static" static
link archive "${units[@]}" -I"$prefix/include" "$libdir/libc_fatal.a"
cell "libc_fatal.a by path" right "$work/archive.log" "$work/archive" archive
link plain_last "${units[@]}" -I"$prefix/include" -L"$libdir" -lc_fatal
cell "-lc_fatal last" "right|refused" "$work/plain_last.log" "$work/plain_last" shared
link plain_first -I"$prefix/include" -L"$libdir" -lc_fatal "${units[@]}"
cell "-lc_fatal first" "right|refused" "$work/plain_first.log" "$work/plain_first" shared
link forgotten "${units[@]}" -I"$prefix/include"
cell "-lc_fatal forgotten" refused "$work/forgotten.log" "$work/forgotten" shared
if [[ $cc == gcc* && -n $lto ]]; then
  # Each function a partition of its own: the header's pin is top-level
  # asm, which GCC puts in one partition.
  link plain_partitioned -flto-partition=max "${units[@]}" -I"$prefix/include" -L"$libdir" -lc_fatal
  cell "-lc_fatal last, -flto-partition=max" "right|refused" "$work/plain_partitioned.log" "$work/plain_partitioned" shared
  link pkgconfig_partitioned -flto-partition=max "${units[@]}" "${pc[@]}"
  cell "pkgconfig, -flto-partition=max" right "$work/pkgconfig_partitioned.log" "$work/pkgconfig_partitioned" shared
fi

if [ "$ways" = all ]; then
  # Each build system configured once, every way of it built from there.
  cmake -S "$fixture" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_BUILD_TYPE=None >"$work/cmake.log" 2>&1 || { cat "$work/cmake.log"; fail "CMake did not configure"; finish; }
  for way in cmake_shared cmake_static pkgconfig_imported pkgconfig_libraries pkgconfig_ldflags; do
    cmake --build "$work/cmake" --target "$way" >"$work/$way.log" 2>&1 || true
  done
  cell "CMake libc_fatal::libc_fatal" right "$work/cmake_shared.log" "$work/cmake/cmake_shared" shared
  cell "CMake libc_fatal::libc_fatal_static" right "$work/cmake_static.log" "$work/cmake/cmake_static" archive
  cell "FindPkgConfig IMPORTED_TARGET" right "$work/pkgconfig_imported.log" "$work/cmake/pkgconfig_imported" shared
  cell "FindPkgConfig _LIBRARIES" "right|refused" "$work/pkgconfig_libraries.log" "$work/cmake/pkgconfig_libraries" shared
  cell "FindPkgConfig _LDFLAGS" right "$work/pkgconfig_ldflags.log" "$work/cmake/pkgconfig_ldflags" shared

  CMAKE_PREFIX_PATH=$prefix meson setup "$work/meson" "$fixture" >"$work/meson.log" 2>&1 &&
    ninja -C "$work/meson" -k 0 >>"$work/meson.log" 2>&1 || true
  cell "Meson pkg-config" right "$work/meson.log" "$work/meson/meson_pkgconfig" shared
  cell "Meson cmake" right "$work/meson.log" "$work/meson/meson_cmake" shared

  cp -r "$fixture" "$work/autotools"
  (cd "$work/autotools" && autoreconf -fi && ./configure && make) >"$work/libtool.log" 2>&1 || true
  cell "autotools, libtool" right "$work/libtool.log" "$work/autotools/libtool_program" shared
fi

echo "matrix: $cc${lto:+ $lto}, ld.$linker: $cells cells"
finish
