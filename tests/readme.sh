#!/usr/bin/env bash
# readme.sh - the README's user commands, word for word, on fresh chroots of a Debian release that
# hold only what those commands install; each program they build is checked before it runs and
# when it ends.
# SPDX-License-Identifier: MIT
# Usage: tests/readme.sh [RELEASE]   (as root, after scripts/debs [--release RELEASE], whose packages
#                                     the blocks install; it runs itself again inside each chroot)
#
# A block of the README marked <!-- user: NAME --> runs as one bash script
# (set -e), from the top of the tree.  A line that is a path alone (./prog,
# build/.../prog) runs a program the block built: its call must reach this
# library's routine (tests/lib.sh, learnt without calling it; for a copy
# linked in, from the linker's trace in what the block printed since the
# last such program), then it runs and must end by SIGABRT with exactly the
# example's message.  Each way of
# getting the library has a chroot of its own, which runs these blocks in
# order; every marked block must be in one of them.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A ways=(
  [source]="source link source-i386 link-i386 prefix musl"
  [packages]="packages link packages-i386 link-i386"
  [package-build]="package-build"
)

# block NAME: the lines of the README's block NAME.
block() {
  awk -v marker="<!-- user: $1 -->" '
    $0 == marker { armed = 1; next }
    armed == 1 { if ($0 != "```sh") exit 1; armed = 2; next }
    armed == 2 && $0 == "```" { exit }
    armed == 2 { print }' README.md
}

# check_program PROGRAM: what a run line of a block does.
check_program() {
  local why own
  # What the block printed since the last program that has the routine
  # linked in: the link trace of this one, if it has too.
  tail -c +$((printed + 1)) "$block_log" >/tmp/link.trace
  why=$(reaches_this_library "$1" /tmp/link.trace) || { echo "FAIL: $why: not run"; return 1; }
  own=$(nm "$1" | awk '$3 == "__libc_fatal" && $2 ~ /^[Tt]$/')
  [ -z "$own" ] || printed=$(stat -c %s "$block_log")
  run_program /tmp/stderr "$1"
  if [ "$run_status" -ne 134 ]; then
    echo "FAIL: $1 ended with status $run_status, not by SIGABRT"
    return 1
  fi
  if ! printf '%s\n' "$message" | cmp -s - /tmp/stderr; then
    echo "FAIL: $1 wrote '$(head -c 200 /tmp/stderr)', not '$message'"
    return 1
  fi
  echo "ran $1: SIGABRT, with exactly the message"
}

# The script a block runs as: run lines turned into check_program.
script_of() {
  echo 'set -euo pipefail'
  echo '. tests/lib.sh'
  printf 'message=%q block_log=%q printed=0\n' "$message" "/tmp/$1.log"
  declare -f check_program
  block "$1" | sed -E 's@^((\./|build/)[^ ]*)$@check_program \1@'
}

if [ "${1:-}" = --inside ]; then
  . tests/lib.sh
  export DEBIAN_FRONTEND=noninteractive
  # As on a fresh machine, apt has no lists yet.
  rm -rf /var/lib/apt/lists/*
  message=$(example_message .)
  for name in ${ways[$2]}; do
    echo "--- README block $name"
    block "$name" | sed 's/^/    /'
    if bash -c "$(script_of "$name")" >"/tmp/$name.log" 2>&1; then
      grep '^ran ' "/tmp/$name.log" || true
      ok "the block $name"
    else
      tail -n 30 "/tmp/$name.log"
      fail "the block $name"
    fi
  done
  finish
fi

. scripts/need_packages.sh
. scripts/chroots.sh
. tests/lib.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "tests/readme.sh makes chroots, as root, which this user is not." >&2
  exit 1
fi
release=${1:-$(host_release)}
debs=$(release_debs "$release")
ls "$debs"/libc-fatal-dev_*_amd64.deb "$debs"/libc-fatal-dev_*_i386.deb >/dev/null ||
  { echo "No packages in $debs: run scripts/debs first." >&2; exit 1; }

# Every marked block runs in some chroot, and every block named is there.
mapfile -t marked < <(sed -n 's/^<!-- user: \(.*\) -->$/\1/p' README.md)
for name in "${marked[@]}"; do
  [[ " ${ways[*]} " == *" $name "* ]] || fail "README block $name runs in no chroot of tests/readme.sh"
done
for name in ${ways[*]}; do
  block "$name" >/dev/null || fail "README block $name is not a marked sh block"
  [ -n "$(block "$name")" ] || fail "README has no block $name"
done
[ "$failed" -eq 0 ] || finish

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/libc-fatal"
copy_tree "$work/libc-fatal"
mkdir -p "$work/libc-fatal/build"
cp -r "$debs" "$work/libc-fatal/build/debs"
major=$(sed -nE 's/^  VERSION ([0-9]+)\..*/\1/p' CMakeLists.txt)

for way in $(printf '%s\n' "${!ways[@]}" | sort); do
  echo "=== tests/readme.sh: the README's commands for the $way, in a fresh $release minbase chroot"
  status=0
  in_base "$release" amd64 "$work" env LIBC_FATAL_SONAME="libc_fatal.so.$major" \
    bash /srv/work/libc-fatal/tests/readme.sh --inside "$way" || status=$?
  [ $status -eq 0 ] && ok "the README's commands for the $way on $release" ||
    fail "the README's commands for the $way on $release"
done
finish
