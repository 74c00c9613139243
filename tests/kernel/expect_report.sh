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
for program in "$@"; do
  if why=$(reports "$program" "$message"); then
    ok "$(basename "$program"): SIGABRT, having written exactly '$message'"
  else
    fail "$why"
  fi
done
finish
