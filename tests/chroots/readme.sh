#!/usr/bin/env bash
# readme.sh - the user commands of the README and CONTRIBUTING.md, word for word: each block on a
# fresh chroot of a Debian release, alone or after exactly the blocks it names; each program they
# build is checked before it runs and when it ends.
# SPDX-License-Identifier: MIT
# Usage: tests/chroots/readme.sh [RELEASE]   (as root, after scripts/debs [--release RELEASE], whose packages
#                                     the package blocks install; it runs itself again in each chroot)
#
# A block of either page marked <!-- user: NAME --> runs as one bash script
# (set -e), from the top of the tree, in a fresh chroot that holds the tree
# alone and has no apt lists, as a fresh machine.  Its marker may name what
# it runs after, "after: A | B" (after A, or after B: each is a chain of its
# own), and what it is given, "needs: build/debs" (scripts/debs's packages,
# copied into the tree).  A chain's blocks run in order; a chain that others
# continue is run once, and its chroot and tree copied for each of them.
# A line that is a path alone (./prog, build/.../prog) runs a program the
# block built: its call must reach this library's routine (tests/lib/lib.sh,
# learnt without calling it; for a copy linked in, from the linker's trace
# in what the block printed since the last such program), then it runs and
# must end by SIGABRT with exactly the example's message; scripts/example
# must end so too.
set -euo pipefail
cd "$(dirname "$0")/../.."
pages=(README.md CONTRIBUTING.md)

# block NAME: the lines of the block NAME, on either page.
block() {
  awk -v name="$1" '
    /^<!-- user: / { marker = $0; sub(/^<!-- user: /, "", marker); sub(/ .*/, "", marker); sub(/ -->$/, "", marker) }
    /^<!-- user: / && marker == name { armed = 1; next }
    armed == 1 { if ($0 != "```sh") exit 1; armed = 2; next }
    armed == 2 && $0 == "```" { exit }
    armed == 2 { print }' "${pages[@]}"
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

# check_example: what the line scripts/example does: it checks the
# example's binding itself, then runs it, which must end by SIGABRT after
# the example's message.
check_example() {
  local status=0
  scripts/example 2>/tmp/stderr || status=$?
  if [ $status -ne 134 ] || [ "$(tail -n 1 /tmp/stderr)" != "$message" ]; then
    tail -n 20 /tmp/stderr
    echo "FAIL: scripts/example ended with status $status, not by SIGABRT after '$message'"
    return 1
  fi
  echo "ran scripts/example: SIGABRT, after the message"
}

# The script a block runs as: run lines turned into checks.
script_of() {
  echo 'set -euo pipefail'
  echo '. tests/lib/lib.sh'
  printf 'message=%q block_log=%q printed=0\n' "$message" "/tmp/$1.log"
  declare -f check_program check_example
  block "$1" | sed -E -e 's@^((\./|build/)[^ ]*)$@check_program \1@' -e 's@^scripts/example$@check_example@'
}

if [ "${1:-}" = --inside ]; then
  . tests/lib/lib.sh
  export DEBIAN_FRONTEND=noninteractive
  name=$2
  # As on a fresh machine, apt has no lists yet (a chain's first block).
  [ "${3:-}" != fresh ] || rm -rf /var/lib/apt/lists/*
  message=$(example_message .)
  block "$name" | sed 's/^/    /'
  if bash -c "$(script_of "$name")" >"/tmp/$name.log" 2>&1; then
    grep '^ran ' "/tmp/$name.log" || true
    exit 0
  fi
  tail -n 30 "/tmp/$name.log"
  exit 1
fi

. scripts/need_packages.sh
. scripts/chroots.sh
. tests/lib/lib.sh
if [ "$(id -u)" -ne 0 ]; then
  echo "tests/chroots/readme.sh makes chroots, as root, which this user is not." >&2
  exit 1
fi
release=${1:-$(host_release)}
debs=$(release_debs "$release")

# The marked blocks, in the README's order, what each runs after and what
# it needs.
declare -A after needs
names=()
while read -r marker; do
  name=${marker%% *} rest=${marker#"${marker%% *}"}
  names+=("$name")
  if [[ $rest == *' needs: '* ]]; then needs[$name]=${rest##* needs: }; rest=${rest% needs: *}; fi
  if [[ $rest == *' after: '* ]]; then after[$name]=$(tr -d '|' <<<"${rest#* after: }" | xargs); fi
done < <(sed -n 's/^<!-- user: \(.*\) -->$/\1/p' "${pages[@]}")
for name in "${names[@]}"; do
  [[ " ${names[*]} " != *" $name "*" $name "* ]] || fail "two blocks are named $name"
  [ -n "$(block "$name")" ] || fail "the block $name is not a marked sh block with commands"
  for first in ${after[$name]:-}; do
    [[ " ${names[*]} " == *" $first "* ]] || fail "the block $name runs after $first, which is no marked block"
  done
  [ "${needs[$name]:-build/debs}" = build/debs ] || fail "the block $name needs ${needs[$name]}, which tests/chroots/readme.sh cannot give"
done
[ "$failed" -eq 0 ] || finish
if [[ " ${needs[*]} " == *' build/debs '* ]]; then
  ls "$debs"/libc-fatal-dev_*_amd64.deb "$debs"/libc-fatal-dev_*_i386.deb >/dev/null ||
    { echo "No packages in $debs: run scripts/debs first." >&2; exit 1; }
fi

# chains_of NAME: every chain that ends in NAME, one a line, its blocks in
# order.
chains_of() {
  local first
  if [ -z "${after[$1]:-}" ]; then
    echo "$1"
    return
  fi
  for first in ${after[$1]}; do chains_of "$first" | sed "s/\$/ $1/"; done
}
# Shorter chains first, so that a chain's start has run before it.
mapfile -t chains < <(for name in "${names[@]}"; do chains_of "$name"; done |
  awk '{ print NF "\t" $0 }' | sort -n -s -k1,1 | cut -f2- | awk '!seen[$0]++')

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
major=$(sed -nE 's/^  VERSION ([0-9]+)\..*/\1/p' CMakeLists.txt)
declare -A folder_of snapshot_of
rows=()
n=0
for chain in "${chains[@]}"; do
  read -r -a blocks <<<"$chain"
  last=${blocks[-1]} start="${blocks[*]:0:${#blocks[@]}-1}"
  n=$((n + 1))
  folder=$work/$n
  if [ -z "$start" ]; then
    # A fresh tree, with nothing but what the block needs.
    mkdir -p "$folder/libc-fatal"
    copy_tree "$folder/libc-fatal"
    if [ -n "${needs[$last]:-}" ]; then
      mkdir -p "$folder/libc-fatal/build"
      cp -r "$debs" "$folder/libc-fatal/build/debs"
    fi
    from= fresh=fresh
  elif [ -z "${snapshot_of[$start]:-}" ]; then
    fail "the block $last after $start on $release: not run, $start failed"
    rows+=("| $last | $start | not run: $start failed |")
    continue
  else
    cp -a "${folder_of[$start]}" "$folder"
    from=${snapshot_of[$start]} fresh=
  fi
  # A chain that another one continues leaves its chroot behind.
  save=
  if printf '%s\n' "${chains[@]}" | grep -q "^$chain "; then save=$work/$n.tar; fi
  echo "=== tests/chroots/readme.sh: the block $last${start:+, after $start}, in a fresh $release chroot"
  status=0 started=$SECONDS
  in_base_from=$from in_base_save=$save in_base "$release" amd64 "$folder" \
    env LIBC_FATAL_SONAME="libc_fatal.so.$major" bash -c 'cd /srv/work/libc-fatal && exec bash tests/chroots/readme.sh --inside "$0" "$1"' \
    "$last" "$fresh" || status=$?
  folder_of[$chain]=$folder snapshot_of[$chain]=$save
  took=$((SECONDS - started))
  if [ $status -eq 0 ]; then
    ok "the block $last${start:+ after $start} on $release ($took s)"
    rows+=("| $last | ${start:-alone} | passed ($took s) |")
  else
    fail "the block $last${start:+ after $start} on $release ($took s)"
    rows+=("| $last | ${start:-alone} | FAILED ($took s) |")
  fi
  # A chain that failed has nothing to continue from.
  [ $status -eq 0 ] || unset "snapshot_of[$chain]"
done
echo "| block | after | Debian $release |"
echo "|---|---|---|"
printf '%s\n' "${rows[@]}"
finish
