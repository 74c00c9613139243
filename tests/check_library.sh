#!/usr/bin/env bash
# check_library.sh - what the built archive needs, what the shared library exports and needs, and
# what a program linked with it references.
# SPDX-License-Identifier: MIT
# Usage: check_library.sh ARCHIVE SHARED_LIBRARY SONAME PROGRAM   (PROGRAM: linked with SHARED_LIBRARY)
set -u
. "$(dirname "$0")/emulator.sh"
archive=$1
shared=$2
expected_soname=$3
program=$4
node=LIBC_FATAL_1.0
status=0
fail() {
  echo "FAIL: $*"
  status=1
}

# The archive may need the C library's primitives and the toolchain's PIC
# helpers, and nothing else: no C++ runtime.
allowed='__write __errno_location abort strlen pthread_setcancelstate _GLOBAL_OFFSET_TABLE_'
undefined=$("${tool_prefix}nm" -u "$archive" | awk 'NF == 2 { print $2 }' | sort -u)
for sym in $undefined; do
  case " $allowed " in
  *" $sym "*) ;;
  *) fail "archive needs $sym" ;;
  esac
done
echo "archive needs: $(echo $undefined)"

# The routine, under its version node, and the node itself.
exported=$("${tool_prefix}nm" -D --defined-only "$shared" | awk '{ print $3 }' | sort -u | paste -sd' ')
[ "$exported" = "$node __libc_fatal@@$node" ] || fail "exports: $exported"
echo "exports: $exported"
references=$("${tool_prefix}nm" -D --undefined-only "$program" | awk '$2 ~ /^__libc_fatal/ { print $2 }')
[ "$references" = "__libc_fatal@$node" ] || fail "$(basename "$program") references '$references'"
echo "$(basename "$program") references: $references"

dynamic=$("${tool_prefix}readelf" -d "$shared")
needed=$(echo "$dynamic" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
[ "$needed" = "libc.so.6" ] || fail "needs: $(echo $needed)"
echo "needs: $(echo $needed)"
soname=$(echo "$dynamic" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = "$expected_soname" ] || fail "SONAME is '$soname', not '$expected_soname'"
echo "SONAME: $soname"
echo "$dynamic" | grep -q -E '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' || fail "not linked with -z now"
"${tool_prefix}readelf" -l -W "$shared" | grep -q GNU_RELRO || fail "not linked with -z relro"
echo "$dynamic" | grep -q TEXTREL && fail "has text relocations"

[ $status -eq 0 ] && echo "library checks passed"
exit $status
