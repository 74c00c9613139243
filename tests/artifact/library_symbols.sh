#!/usr/bin/env bash
# library_symbols.sh - what the built archive needs, what the shared library exports and needs, and
# what a program linked with it references.
# SPDX-License-Identifier: MIT
# Usage: library_symbols.sh MAP C_LIBRARY ARCHIVE SHARED_LIBRARY PROGRAM
#   MAP: the version script; C_LIBRARY: the C library's SONAME, the shared library's one NEEDED
#   entry; PROGRAM: linked with SHARED_LIBRARY; the SONAME is LIBC_FATAL_SONAME
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
map=$1 c_library=$2 archive=$3 shared=$4 program=$5

# The archive may need the C library's primitives and the symbols that the
# linker defines for position-independent code (the GOT's, which x86 code
# names; ppc64's TOC pointer; MIPS o32's _gp_disp), and nothing else: no
# C++ runtime.  (A target whose PIC code names another adds it here.)
allowed="__write __errno_location abort strlen pthread_setcancelstate _GLOBAL_OFFSET_TABLE_ .TOC. _gp_disp"
# (What one member needs and another defines, the own write primitive, is
# not needed from outside.)
defined=$("${tool_prefix}nm" --defined-only "$archive" | awk 'NF == 3 { print $3 }' | sort -u)
undefined=$("${tool_prefix}nm" -u "$archive" | awk 'NF == 2 { print $2 }' | sort -u | comm -23 - <(echo "$defined"))
bad=
for sym in $undefined; do
  case " $allowed " in
  *" $sym "*) ;;
  *) bad+=" $sym" ;;
  esac
done
if [ -z "$bad" ]; then ok "archive needs: $(echo $undefined)"; else fail "archive needs$bad"; fi

# What the map lists, each symbol under its node, and the nodes as the
# library's version definitions; a program's reference names the node.
# (GNU ld also exports each node as an absolute symbol of its name, which
# lld does not: those are left out of the symbols compared.)
nodes=$(map_exports "$map" | awk '$2 == "-" { print $1 }' | sort | paste -sd' ')
expected=$(map_exports "$map" | awk '$2 != "-" { print $2 "@@" $1 }' | sort | paste -sd' ')
exported=$("${tool_prefix}nm" -D --defined-only "$shared" |
  awk -v nodes=" $nodes " '!($2 == "A" && index(nodes, " " $3 " ")) { print $3 }' | sort -u | paste -sd' ')
if [ "$exported" = "$expected" ]; then ok "exports: $exported"; else fail "exports '$exported', not '$expected'"; fi
# readelf's version definitions: the file's own (BASE, flag 0x1) and one a node.
defined=$("${tool_prefix}readelf" -V -W "$shared" |
  sed -n '/^Version definition section/,/^$/p' | awk '/Name:/ && !/Flags: BASE/ { print $NF }' | sort | paste -sd' ')
if [ "$defined" = "$nodes" ]; then ok "version nodes: $defined"; else fail "version nodes '$defined', not '$nodes'"; fi
node=$(map_exports "$map" | awk '$2 == "__libc_fatal" { print $1 }')
references=$("${tool_prefix}nm" -D --undefined-only "$program" | awk '$2 ~ /^__libc_fatal/ { print $2 }')
if [ "$references" = "__libc_fatal@$node" ]; then
  ok "$(basename "$program") references $references"
else
  fail "$(basename "$program") references '$references', not __libc_fatal@$node"
fi

deps=$(needed "$shared")
if [ "$deps" = "$c_library" ]; then ok "needs: $deps"; else fail "needs: $(echo $deps)"; fi
actual_soname=$(soname_of "$shared")
if [ "$actual_soname" = "$soname" ]; then ok "SONAME: $soname"; else fail "SONAME is '$actual_soname', not '$soname'"; fi
dynamic=$("${tool_prefix}readelf" -d "$shared")
if grep -q -E '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic"; then ok "-z now"; else fail "not linked with -z now"; fi
if grep -q GNU_RELRO <<<"$("${tool_prefix}readelf" -l -W "$shared")"; then ok "-z relro"; else fail "not linked with -z relro"; fi
if grep -q TEXTREL <<<"$dynamic"; then fail "has text relocations"; else ok "no text relocations"; fi
finish
