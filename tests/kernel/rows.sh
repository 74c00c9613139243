#!/usr/bin/env bash
# rows.sh - the rows of tests/kernel/rows.c, as one build of it runs them: its calls are checked to
# reach this library before it runs, natively or under the emulator.
# SPDX-License-Identifier: MIT
# Usage: rows.sh PROGRAM [ARG...]   (ARG: rows.c's groups; its exit status is the program's)
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
program=$1
shift
why=$(reaches_this_library "$program") || { echo "FAIL: $why: not run"; exit 1; }
echo "ok: $(basename "$program")'s calls reach this library"
exec "${emulator[@]}" "$program" "$@"
