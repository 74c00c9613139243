#!/usr/bin/env bash
# expect_report.sh - C programs that each end through this library's routine: each call is checked
# to reach it before the program runs, then the program must end by SIGABRT, having written exactly
# the message.
# SPDX-License-Identifier: MIT
# Usage: expect_report.sh MESSAGE PROGRAM...   (MESSAGE without its newline)
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
message=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for program in "$@"; do
  name=$(basename "$program")
  if ! why=$(reaches_this_library "$program"); then
    fail "$why: not run"
    continue
  fi
  run_program "$work/stderr" "$program"
  if [ "$run_status" -eq 134 ] && printf '%s\n' "$message" | cmp -s - "$work/stderr"; then
    ok "$name: SIGABRT, having written exactly '$message'"
  else
    fail "$name ended with status $run_status, having written: $(head -c 200 "$work/stderr")"
  fi
done
finish
