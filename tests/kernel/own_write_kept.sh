#!/usr/bin/env bash
# own_write_kept.sh - programs that define a __write of their own, where the library carries its own
# write primitive: each call reaches this library's routine, which writes through its own primitive.
# SPDX-License-Identifier: MIT
# Usage: own_write_kept.sh PROGRAM...
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in "$@"; do
  name=$(basename "$program")
  if ! why=$(reaches_this_library "$program"); then
    fail "$why: not run"
    continue
  fi
  run_program "$work/stderr" "$program"
  if [ "$run_status" -eq 134 ] && printf 'own_write_kept: fatal\n' | cmp -s - "$work/stderr"; then
    ok "$name: SIGABRT, the message written by the library's primitive"
  else
    fail "$name ended with status $run_status, having written: $(head -c 200 "$work/stderr")"
  fi
done
finish
