#!/usr/bin/env bash
# own_write_linked.sh - a program linked with the library's own write primitive calls it, not the
# C library's __write: it imports no __write and exports none, and the primitive it keeps
# (__libc_fatal_write, as the archive names it; __write where the objects hold IR alone) is hidden or
# local.
# SPDX-License-Identifier: MIT
# Usage: own_write_linked.sh PROGRAM
# (Link-time optimization may inline the primitive into the routine and keep no symbol of it;
# what matters is that no call of the name leaves the program.)
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
program=$1 name=$(basename "$1")
dynamic=$("${tool_prefix}readelf" --dyn-syms -W "$program" | awk '$NF ~ /^(__write|__libc_fatal_write)(@|$)/')
if [ -z "$dynamic" ]; then
  ok "$name's dynamic symbols name no __write: it neither imports one nor exports its own"
else
  fail "$name's dynamic symbols name the primitive: $dynamic"
fi
# readelf's columns: Num Value Size Type Bind Vis [ppc64's local entry] Ndx Name.
own=$("${tool_prefix}readelf" -sW "$program" | awk '($NF == "__write" || $NF == "__libc_fatal_write") && $(NF - 1) != "UND"')
if [ -z "$own" ]; then
  ok "$name keeps no symbol of its own __write (inlined)"
elif [ "$(grep -c . <<<"$own")" -eq 1 ] && awk '{ exit !($6 == "HIDDEN" || $5 == "LOCAL") }' <<<"$own"; then
  ok "$name defines its own __write, not exported: $(echo $own)"
else
  fail "$name has a __write that is not its own hidden one: '$own'"
fi
finish
