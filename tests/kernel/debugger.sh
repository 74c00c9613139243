#!/usr/bin/env bash
# debugger.sh - the backtrace at the abort, live under gdb or from a core file, shows __libc_fatal and its callers.
# SPDX-License-Identifier: MIT
# Usage: debugger.sh live|core PROGRAM "FRAMES"   (exit 77: this machine does not allow that half)
#   FRAMES: the function names the backtrace must show, innermost first
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
half=$1 example=$2 expected=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# check_backtrace WHAT OUTPUT: the FRAMES, in order (inlined or not), among the others.
check_backtrace() {
  local frames
  frames=$(sed -nE 's/^#[0-9]+ +(0x[0-9a-f]+ in )?([^ ]+) .*/\2/p' <<<"$2" |
    grep -xE "${expected// /|}" | paste -sd' ')
  if [ "$frames" != "$expected" ]; then
    echo "FAIL: $1: frames seen: '$frames'"
    echo "$2"
    exit 1
  fi
  echo "$1: backtrace shows $frames"
}

# The program's calls must reach this library's __libc_fatal before it runs.
if ! why=$(reaches_this_library "$example"); then
  echo "FAIL: $why; not run"
  exit 1
fi

case $half in
live)
  out=$(timeout -s KILL "$run_limit" gdb -q -batch -nx -ex run -ex bt "$example" 2>&1 | head -c "$output_limit") ||
    true
  if ! grep -q 'SIGABRT' <<<"$out"; then
    if grep -qiE 'ptrace|operation not permitted' <<<"$out"; then
      echo "SKIP: gdb may not trace processes here"
      echo "$out"
      exit 77
    fi
    echo "FAIL: no SIGABRT under gdb"
    echo "$out"
    exit 1
  fi
  check_backtrace "under gdb" "$out"
  ;;
core)
  pattern=$(cat /proc/sys/kernel/core_pattern)
  case $pattern in
  '|'*) echo "SKIP: core files go to a program here, not to the working folder (core_pattern: $pattern)"; exit 77 ;;
  /*) echo "SKIP: core files go to an absolute path here, not to the working folder (core_pattern: $pattern)"; exit 77 ;;
  esac
  if ! (ulimit -c unlimited) 2>/dev/null; then
    echo "SKIP: core files are limited to $(ulimit -Hc) blocks here"
    exit 77
  fi
  # AddressSanitizer, where the example is built with it, dumps no core unless asked.
  status=0
  # (Its descriptor 2 is a pipe that takes output_limit bytes, and then none.)
  (cd "$work" && ulimit -c unlimited &&
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}disable_coredump=0 exec timeout -s KILL "$run_limit" "$example" \
      2>&1 >/dev/null) | head -c "$output_limit" >/dev/null || status=$?
  # Only a program that ended by SIGABRT tells whether cores reach the folder.
  if [ $status -ne 134 ]; then
    echo "FAIL: $example ended with status $status, not by SIGABRT (137: still running after $run_limit s;" \
      "141: more than $output_limit bytes written)"
    exit 1
  fi
  core=$(find "$work" -maxdepth 1 -type f -name 'core*')
  core=${core%%$'\n'*}
  if [ -z "$core" ]; then
    echo "SKIP: core files do not appear in the working folder (core_pattern: $pattern)"
    exit 77
  fi
  check_backtrace "from $(basename "$core")" "$(gdb -q -batch -nx -ex bt "$example" "$core" 2>&1)"
  ;;
*)
  echo "usage: debugger.sh live|core PROGRAM FRAMES" >&2
  exit 2
  ;;
esac
