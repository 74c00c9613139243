#!/usr/bin/env bash
# own_write_linked.sh - a program linked with the library's own write primitive calls it, not the
# C library's __write: its __write is defined in it, hidden or local, and it imports none.
# SPDX-License-Identifier: MIT
# Usage: own_write_linked.sh PROGRAM
set -u
. "$(dirname "$0")/lib.sh"
program=$1 name=$(basename "$1")
# readelf's columns: Num Value Size Type Bind Vis [ppc64's local entry] Ndx Name.
own=$("${tool_prefix}readelf" -sW "$program" | awk '$NF == "__write" && $(NF - 1) != "UND"')
if [ "$(grep -c . <<<"$own")" -eq 1 ] && awk '{ exit !($6 == "HIDDEN" || $5 == "LOCAL") }' <<<"$own"; then
  ok "$name defines its own __write, not exported: $(echo $own)"
else
  fail "$name has no hidden __write of its own: '$own'"
fi
dynamic=$("${tool_prefix}readelf" --dyn-syms -W "$program" | awk '$NF ~ /^__write(@|$)/')
if [ -z "$dynamic" ]; then
  ok "$name's dynamic symbols name no __write"
else
  fail "$name's dynamic symbols name __write: $dynamic"
fi
finish
