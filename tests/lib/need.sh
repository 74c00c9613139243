#!/usr/bin/env bash
# need.sh - run a test where the tools it needs are there; otherwise skip it, naming the tool, or fail
# where the tool is the target's binutils.
# SPDX-License-Identifier: MIT
# Usage: need.sh TOOL... -- COMMAND [ARG...]   (exit 77: a tool is missing)
# A binutils tool is the target's, LIBC_FATAL_TOOL_PREFIX before its name
# (tests/lib/lib.sh runs it so): the build's own toolchain has it, so a
# missing one is a failure of the build's packages, never a skip.
set -euo pipefail
# have TOOL: TOOL is on PATH, and runs (bash names a file that does not).
have() { [ -x "$(command -v "$1")" ]; }
while [ "$1" != -- ]; do
  case $1 in
  addr2line | ar | nm | objcopy | objdump | readelf | strip)
    tool=${LIBC_FATAL_TOOL_PREFIX:-}$1
    have "$tool" || { echo "FAIL: missing the target's $1, $tool"; exit 1; } ;;
  *) have "$1" || { echo "missing tool $1"; exit 77; } ;;
  esac
  shift
done
shift
exec "$@"
