#!/usr/bin/env bash
# proof.sh - a bounded model check of __libc_fatal's own source with CBMC, for x86_64 and i386: every
# message and every run of write results within the bounds, each property proved and each kind of
# path shown reachable.
# SPDX-License-Identifier: MIT
# Usage: tests/proof.sh   (where cbmc is on PATH, here, with g++-multilib; otherwise, as root, in a
#                          chroot of the release that scripts/chroots.sh names, with its cbmc)
#
# tests/proof_harness.c holds the platform's models and the properties.
# Four runs a target, each checked, then covered (--cover cover: each
# REACHABLE goal must be met, so that no property holds for want of a path):
#   bounded  messages of up to 4 bytes, any of them null; paths of up to 8
#            writes, each result from -1 to the count offered, any errno,
#            EINTR at most twice a path
#   cap      the same with SSIZE_MAX shrunk to 2 in both files, so that the
#            cap on a write's count is reached
#   zero     a descriptor that returns 0 for ever: exactly the bound's
#            writes, then abort
#   trickle  messages of up to 2 bytes, each write taking one byte or none,
#            paths of up to the bound's writes and 3 more: zero results end
#            the writing only after the bound's of them since the last byte
#            taken
# Every loop is unwound once more than the longest path the bounds allow,
# so that CBMC's unwinding assertions show that no longer path is left.
# The zero bound is the routine's own, read from src/zero_bound.h.
set -euo pipefail
cd "$(dirname "$0")/.."
. tests/lib.sh

if ! command -v cbmc >/dev/null; then
  . scripts/need_packages.sh
  . scripts/chroots.sh
  if [ "$(id -u)" -ne 0 ]; then
    echo "tests/proof.sh needs cbmc, which Debian $proof_release has; without it, a chroot, as root." >&2
    exit 1
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/libc-fatal"
  copy_tree "$work/libc-fatal"
  echo "=== tests/proof.sh: in a clean $proof_release chroot, with its cbmc"
  in_base "$proof_release" amd64 "$work" bash -c 'apt-get install -y -qq --no-install-recommends cbmc g++-multilib \
    >/tmp/cbmc.log 2>&1 || { cat /tmp/cbmc.log; exit 1; }; exec bash /srv/work/libc-fatal/tests/proof.sh'
  exit
fi

bound=$(sed -nE 's/.*max_zero_writes = ([0-9]+);.*/\1/p' src/zero_bound.h)
[ -n "$bound" ] || { echo "src/zero_bound.h states no max_zero_writes" >&2; exit 2; }
length=4 writes=8 interruptions=2
echo "cbmc $(cbmc --version); the zero bound $bound (src/zero_bound.h)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# CBMC's front end knows none of the system C library's _FloatN types, which its headers
# name; the routine uses no floating point.
floats=(-D_Float32=float -D_Float64=double -D_Float32x=double -D_Float64x=double -D_Float128=double)
checks=(--bounds-check --pointer-check --pointer-overflow-check --signed-overflow-check --conversion-check)

# prove TARGET RUN LENGTH UNWIND DEFINE...: builds the goto program of the
# routine and the harness with messages of up to LENGTH bytes and DEFINEs, proves its properties, then covers
# its goals; prints CBMC's verdicts, and the trace of a refuted property.
prove() {
  local target=$1 run=$2 unwind=$4 m32=() c32=() started log
  local defines=(-DMAX_ZERO_WRITES="$bound" -DMAX_LENGTH="$3" -DMAX_EINTR=$interruptions)
  shift 4
  defines+=("$@")
  [ "$target" = x86_64 ] || m32=(-m32) c32=(--32)
  log=$work/$target-$run.log
  started=$SECONDS
  for goal in properties cover; do
    local extra=() options=()
    [ $goal = cover ] && extra=(-DCOVER) options=(--cover cover)
    if ! goto-cc "${m32[@]}" -std=c++11 -I include -I src "${floats[@]}" "${defines[@]}" \
      -c src/libc_fatal.cpp -o "$work/routine.o" >"$log" 2>&1 ||
      ! goto-cc "${m32[@]}" "${floats[@]}" "${defines[@]}" "${extra[@]}" \
        -c tests/proof_harness.c -o "$work/harness.o" >>"$log" 2>&1 ||
      ! goto-cc "${m32[@]}" "$work/routine.o" "$work/harness.o" -o "$work/proof.goto" >>"$log" 2>&1; then
      cat "$log"
      fail "$target $run: the goto program does not build"
      return
    fi
    if cbmc "${c32[@]}" "$work/proof.goto" "${checks[@]}" --unwind "$unwind" "${options[@]}" \
      --compact-trace >"$log" 2>&1; then
      status=0
    else
      status=$?
    fi
    if [ $goal = properties ]; then
      if [ $status -eq 0 ] && grep -q '^VERIFICATION SUCCESSFUL$' "$log"; then
        ok "$target $run: $(grep -E '^\*\* [0-9]+ of [0-9]+ failed' "$log"), VERIFICATION SUCCESSFUL"
      else
        sed -n '/^\*\* Results:/,$p' "$log" | grep -vE ': SUCCESS$'
        fail "$target $run: a property is refuted"
      fi
    else
      if grep -qE '^\*\* ([0-9]+) of \1 covered' "$log"; then
        ok "$target $run: every path reached ($(grep -E '^\*\* [0-9]+ of [0-9]+ covered' "$log"))"
      else
        grep -E 'coverage\.|covered' "$log"
        fail "$target $run: a path is not reached"
      fi
    fi
  done
  echo "$target $run: $((SECONDS - started)) s"
}

for target in x86_64 i386; do
  prove "$target" bounded $length $((writes + 2)) -DMAX_WRITES=$writes
  prove "$target" cap $length $((writes + 2)) -DMAX_WRITES=$writes -DSSIZE_MAX=2 -DCAP
  prove "$target" zero $length $((bound + 2)) -DZERO_FOREVER
  prove "$target" trickle 2 $((bound + 5)) -DMAX_WRITES=$((bound + 3)) -DTRICKLE
done
finish
