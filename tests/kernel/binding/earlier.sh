#!/usr/bin/env bash
# earlier.sh - where the loader binds a caller's reference to __libc_fatal that the README's
# troubleshooting says an earlier or unversioned definition takes, learnt from a run that calls
# nothing (the loader's report, and the caller's own dladdr); the call is never made.
# SPDX-License-Identifier: MIT
# Usage: earlier.sh CALLER EXPECTED CALLER_FILE PROGRAM [VARIABLE=VALUE...]
#   CALLER    program or library: which caller of PROGRAM (see main.c)
#   EXPECTED  the base name of the file the reference must bind to
#   VARIABLE=VALUE  for the loader (LD_PRELOAD, LD_LIBRARY_PATH)
set -euo pipefail
. "$(dirname "$0")/../../lib/lib.sh"
caller=$1 expected=$2 caller_file=$3 program=$4
shift 4
loader_vars=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bound=$(bindings_of "$caller_file" "$work/where" "$program" where 2>/dev/null)
holder=$(sed -n "s/^caller_$caller: __libc_fatal in //p" "$work/where")
if [ "$bound" = "$expected" ] && [ "$(basename "$holder")" = "$expected" ]; then
  ok "caller_$caller ($(basename "$caller_file")${*:+, $*}) binds to $expected, by the loader and by dladdr"
else
  fail "caller_$caller ($(basename "$caller_file")${*:+, $*}) binds to '${bound:-nothing}', its address in '${holder:-nothing}', not $expected"
fi
finish
