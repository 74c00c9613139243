#!/usr/bin/env bash
# architectures.sh - the per-target tables name exactly the presets' targets, and the README's
# link advice for each target and compiler is what its toolchain file says.
# SPDX-License-Identifier: MIT
# Usage: architectures.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
cd "$1"

presets=$(cmake -P cmake/preset_list.cmake)
targets=$(awk '$2 == "target" { print $1 }' <<<"$presets" | sort)
visible=$(awk '{ print $1 }' <<<"$presets" | sort)
# The benchmark measures every preset but the sanitized, and those with no
# C++ library for the target (libc_fatal_c_only), where it cannot build.
measured=$(awk '$NF != "sanitized" { print $1 }' <<<"$presets" | while read -r preset; do
  [ -n "$(cmake -DFACT=libc_fatal_c_only -DPRESETS="$preset" -P cmake/preset_fact.cmake)" ] || echo "$preset"
done | sort)

# rows FILE HEADING: the table rows of FILE's section HEADING, one a line,
# without the header and separator rows.
rows() {
  awk -v heading="$2" '$0 == heading { on = 1; next } on && /^#/ { exit }
    on && /^\|/ { if (++n > 2) print }' "$1"
}
# names_in CELL: the names a first cell gives, one a line: backticked
# names, or else words of a list, without what stands in parentheses.
names_in() {
  if [[ $1 == *'`'* ]]; then
    grep -o '`[^`]*`' <<<"$1" | tr -d '`'
  else
    sed -e 's/([^)]*)//g' <<<"$1" | tr ',' '\n' | sed -e 's/^ *//' -e 's/ *$//' | grep .
  fi
}
first_cells() { awk -F'|' '{ print $2 }'; }

same() { # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    ok "$1: $(paste -sd' ' <<<"$2")"
  else
    fail "$1 (< presets, > the table): $(diff <(echo "$2") <(echo "$3") | grep '^[<>]' | paste -sd' ')"
  fi
}

readme_rows=$(rows README.md '## Architectures')
same "the README's architectures table names each target once" "$targets" \
  "$(first_cells <<<"$readme_rows" | while read -r cell; do names_in "$cell"; done | sort)"
same "docs/architectures.md's table names each preset" "$visible" \
  "$(rows docs/architectures.md '## Presets and toolchain files' | first_cells |
    while read -r cell; do names_in "$cell"; done | grep -v '^cmake/' | sort)"
same "bench/README.md's table names each preset but the sanitized" "$measured" \
  "$(rows bench/README.md '### Code size, stack frame and first-call stack of `__libc_fatal`, every architecture and compiler' |
    first_cells | sed -e 's/^ *//' -e 's/ *$//' | sort)"

# The advice: "nothing" where the toolchain file says the compiler binds
# the call ahead in both library files, -Wl,-z,now elsewhere.
while IFS='|' read -r _ cell gcc clang _; do
  while read -r target; do
    for id in GNU Clang; do
      advice=$gcc
      [ $id = Clang ] && advice=$clang
      ahead=$(cmake -DFACT="libc_fatal_binds_ahead_$id" -DPRESETS="$target" -P cmake/preset_fact.cmake | sort | paste -sd' ')
      expected='-Wl,-z,now'
      [ "$ahead" = "shared static" ] && expected=nothing
      said='-Wl,-z,now'
      [[ $advice == ' nothing'* ]] && said=nothing
      if [ "$said" = "$expected" ]; then
        ok "$target, $id: $said"
      else
        fail "$target, $id: the README says $said; the toolchain file binds ahead in '${ahead:-neither}'"
      fi
    done
  done < <(names_in "$cell")
done <<<"$readme_rows"
finish
