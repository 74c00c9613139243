#!/usr/bin/env bash
# abi.sh - the routines that the header declares, src/ defines, the version script exports and the
# symbols file lists are the same, each under one node, and each node's version in the symbols file
# is the release whose NEWS entry brought it.
# SPDX-License-Identifier: MIT
# Usage: abi.sh SOURCE_DIR VERSION   (VERSION: project(VERSION))
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
cd "$1"
version=$2
symbols_file=debian/libc-fatal1.symbols

# Each source of the ABI, one name (or "NAME NODE", or "NAME NODE VERSION") a line.
declared=$(grep -E '^[A-Za-z_][^#]*\(.*\);$' include/libc_fatal.h | grep -v '^__asm__' |
  sed -E 's/^[^(]*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\(.*/\1/' | sort)
# A definition with C linkage, its body on the line or below it, exported
# unless its visibility is hidden; its name is the first before a "(" once
# any attribute is taken out.
defined=$(cat src/*.cpp | awk '/^extern "C" [^;]*\)[^;]*\{/ && !/visibility\("hidden"\)/ {
    line = $0; gsub(/__attribute__\(\(([^()]|\([^()]*\))*\)\)/, "", line)
    if (match(line, /[A-Za-z_][A-Za-z0-9_]*\(/)) print substr(line, RSTART, RLENGTH - 1) }' | sort)
mapped=$(map_exports src/libc_fatal.map | awk '$2 != "-" { print $2, $1 }' | sort)
# The node each of the header's calls names (its .symver pins), "NAME NODE".
pinned=$(sed -nE 's/^__asm__\("\.symver ([A-Za-z_][A-Za-z0-9_]*), \1@([A-Za-z0-9_.]+)"\);$/\1 \2/p' include/libc_fatal.h | sort)
listed=$(awk '/^ / { split($1, at, "@"); if (at[1] != at[2]) print at[1], at[2], $2 }' "$symbols_file" | sort)

same() { # WHAT A B: A and B name the same routines
  if [ "$2" = "$3" ]; then
    ok "$1: ${2//$'\n'/ }"
  else
    fail "$1 differ: '${2//$'\n'/ }' against '${3//$'\n'/ }'"
  fi
}
same "the header's declarations and src/'s definitions" "$declared" "$defined"
same "src/'s definitions and src/libc_fatal.map's exports" "$defined" "$(cut -d' ' -f1 <<<"$mapped")"
same "src/libc_fatal.map's exports and $symbols_file's" "$(cut -d' ' -f1 <<<"$mapped")" \
  "$(cut -d' ' -f1 <<<"$listed")"
same "the nodes of src/libc_fatal.map and of $symbols_file" "$mapped" "$(cut -d' ' -f1,2 <<<"$listed")"
same "the nodes of src/libc_fatal.map and those the header's calls name" "$mapped" "$pinned"

# The release that brought each node: the oldest NEWS entry that names it.
brought() {
  awk -v node="$1" '/^[0-9]+\.[0-9]+\.[0-9]+$/ { release = $1; next } index($0, node) { first = release }
    END { print first }' NEWS
}
newest=$(sed -nE '/^[0-9]+\.[0-9]+\.[0-9]+$/ { p; q }' NEWS)
[ "$newest" = "$version" ] && ok "NEWS's newest entry is project(VERSION), $version" ||
  fail "NEWS's newest entry is '$newest', project(VERSION) $version"
while read -r node; do
  release=$(brought "$node")
  if [ -z "$release" ]; then
    fail "NEWS names no release that brought $node"
    continue
  fi
  listed_node=$(awk -v entry="$node@$node" '$1 == entry { print $2 }' "$symbols_file")
  [ "$listed_node" = "$release" ] && ok "$node came with $release, as $symbols_file says" ||
    fail "$symbols_file gives $node '${listed_node:-nothing}', and NEWS says it came with $release"
  while read -r name at since; do
    [ "$at" = "$node" ] || continue
    [ "$since" = "$release" ] && ok "$name@$node: $since" ||
      fail "$symbols_file gives $name@$node $since, and its node came with $release"
  done <<<"$listed"
done < <(map_exports src/libc_fatal.map | awk '$2 == "-" { print $1 }')
finish
