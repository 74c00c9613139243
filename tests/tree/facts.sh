#!/usr/bin/env bash
# facts.sh - the docs' prose copies of facts: each list of three or more presets in the prose of a
# tracked Markdown page is one of the lists checked here against the toolchain files or a table, the
# README's figures are bench/README.md's, and each command CONTRIBUTING.md gives is one the scripts
# take.
# SPDX-License-Identifier: MIT
# Usage: facts.sh SOURCE_DIR [--print-table]   (--print-table: docs/architectures.md's table of where
#                                              each preset installs and runs, from the facts)
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
cd "$1"

presets=$(cmake -P cmake/preset_list.cmake)
# fact PRESET FACT: the fact's values in PRESET's toolchain file, one a line.
fact() { cmake -DFACT="$2" -DPRESETS="$1" -P cmake/preset_fact.cmake; }
sorted() { tr ' ' '\n' | grep . | sort -u; }

# docs/architectures.md's table of where each preset installs and runs is
# the toolchain files' facts: the library folder (lib/ and the Debian
# multiarch name, the C library's), where the tests run (qemu-user for a
# foreign target, a chroot of its own where the file says so), and the
# kernel image the own-kernel stage boots (scripts/test: targets and musl
# builds, not in a chroot).  facts.sh --print-table prints it.
facts_table() {
  local preset kind multiarch runs kernel
  echo "| preset | installs into | its tests run | and on its own kernel |"
  echo "|---|---|---|---|"
  while read -r preset kind _; do
    multiarch=$(fact "$preset" CMAKE_LIBRARY_ARCHITECTURE)
    [ -n "$multiarch" ] || multiarch=$(gcc -print-multiarch)
    runs=natively
    [ -z "$(fact "$preset" libc_fatal_qemu)" ] || runs="under \`$(fact "$preset" libc_fatal_qemu)\`"
    [ -z "$(fact "$preset" libc_fatal_in_chroot)" ] || runs="$runs, in a chroot of its own"
    kernel=$(fact "$preset" libc_fatal_kernel)
    if [ -z "$kernel" ]; then
      kernel="(the host's)"
    elif [ -n "$(fact "$preset" libc_fatal_in_chroot)" ] ||
      { [ "$kind" != target ] && [ -z "$(fact "$preset" libc_fatal_musl_triplet)" ]; }; then
      kernel="no"
    else
      kernel="\`$kernel\`"
    fi
    echo "| \`$preset\` | \`lib/$multiarch\` | $runs | $kernel |"
  done <<<"$presets"
}
if [ "${2:-}" = --print-table ]; then
  facts_table
  exit
fi
table_heading='## Where each preset installs and runs'
documented=$(awk -v heading="$table_heading" '$0 == heading { on = 1; next } on && /^#/ { exit }
  on && /^\|/' docs/architectures.md)
if [ "$documented" = "$(facts_table)" ]; then
  ok "docs/architectures.md's '$table_heading' is the toolchain files' facts"
else
  fail "docs/architectures.md's '$table_heading' (< the facts, > the page; tests/tree/facts.sh . --print-table prints it): $(diff <(facts_table) <(echo "$documented") | grep '^[<>]' | paste -sd' ')"
fi


# The lists the prose may hold, each found by the words just before it:
# FILE|WORDS|COMMAND that prints its presets.
variants() { awk '$2 == "variant" { print $1 }' <<<"$presets"; }
# The targets whose own kernel is armhf's: one boot runs them all.
armhf_boot() {
  local kernel preset
  kernel=$(fact armhf libc_fatal_kernel)
  for preset in $(awk '$2 == "target" { print $1 }' <<<"$presets"); do
    [ "$(fact "$preset" libc_fatal_kernel)" != "$kernel" ] || echo "$preset"
  done
}
# The targets, without musl's, whose own kernel is Debian 12's.
bookworm_kernels() {
  local preset
  for preset in $(awk '$2 == "target" { print $1 }' <<<"$presets"); do
    [ -n "$(fact "$preset" libc_fatal_musl_triplet)" ] && continue
    [ "$(fact "$preset" libc_fatal_kernel_suite)" != bookworm ] || echo "$preset"
  done
}
# The targets of bench/README.md's alternate-stack table where the
# handler and the report, with the kernel's frame, need more than
# _SC_MINSIGSTKSZ.
# The targets proof.sh checks the source for.
proof_targets() { sed -nE 's/^targets=\((.*)\)$/\1/p' tests/proof/proof.sh; }
short_minsigstksz() {
  awk -F'|' '/^\| target \| kernel \| `_SC_MINSIGSTKSZ`/ { on = 1; next } on && !/^\|/ { exit }
    on && $2 !~ /---/ { min = $4 + 0; all = $8 + 0; gsub(/ /, "", $2); if (all > min) print $2 }' bench/README.md
}
declared=(
  "docs/architectures.md|A compiler or C library variant (|variants"
  "docs/architectures.md|its variants of instruction set and C library (|armhf_boot"
  "docs/architectures.md|which Debian 12 lacks;|bookworm_kernels"
  "bench/README.md|is short of what the report needs on|short_minsigstksz"
  "tests/proof/README.md|of the routine's own source with CBMC, for|proof_targets"
)

# Each list: the file, the 60 characters before it, and its names.
names=$(awk '{ print $1 }' <<<"$presets" | paste -sd'|')
lists=$({ git ls-files '*.md' 2>/dev/null || find . -name '*.md' ! -path './build/*' ! -path './.git/*' | sed 's@^\./@@'; } | while read -r file; do
  awk '/^```/ { code = !code; next } code || /^\|/ { print ""; next } { print }' "$file" |
    perl -0777 -ne 'BEGIN { $f = shift } s/\n(?!\n)/ /g;
      my $n = qr/`?(?<![\w-])(?:'"$names"')(?![\w-])`?/;
      while (/(.{0,60})($n(?:(?:,\s*(?:and\s+|or\s+)?|\s+and\s+|\s+or\s+)$n){2,})/g) {
        my ($before, $list) = ($1, $2); $list =~ s/`//g; $before =~ s/\s+$//;
        print "$f|$before|", join(" ", $list =~ /([\w-]+)/g), "\n" }' "$file"
done)
while IFS='|' read -r file before list; do
  [ -n "$file" ] || continue
  listed=$(sed -E 's/\b(and|or)\b//g' <<<"$list" | sorted)
  found=
  for entry in "${declared[@]}"; do
    IFS='|' read -r where words command <<<"$entry"
    [ "$where" = "$file" ] && [[ $before == *"$words" ]] || continue
    found=1
    expected=$($command | sorted)
    if [ "$listed" = "$expected" ]; then
      ok "$file: the list after '$words' is $command's: $(paste -sd' ' <<<"$expected")"
    else
      fail "$file: the list after '$words' (< $command, > the page): $(diff <(echo "$expected") <(echo "$listed") | grep '^[<>]' | paste -sd' ')"
    fi
  done
  [ -n "$found" ] || fail "$file: a list of presets that nothing checks, after '$before': $list (point to a checked table, or add it to tests/tree/facts.sh)"
done <<<"$lists"
for entry in "${declared[@]}"; do
  IFS='|' read -r where words command <<<"$entry"
  grep -qF "$where|" <<<"$lists" && awk -F'|' -v w="$where" '$1 == w { print $2 }' <<<"$lists" | grep -qF -- "$words" ||
    fail "$where: no list after '$words', which tests/tree/facts.sh checks"
done

# bench/README.md's list of abort's own system calls is the man page's for
# Debian 12's libc.so.6 (the last run's), but write.
page_calls=$(sed -n 's/^\\fIlibc\.so\.6\\fP, Debian 12\t//p' docs/__libc_fatal.3 | tr -d ',' | tr ' ' '\n' | grep -vx write | paste -sd' ')
bench_calls=$(tr '\n' ' ' <bench/README.md | grep -oE "are .abort.'s own|\(\`[a-z_ ]+\`\) are \`abort\`'s own" |
  sed -nE 's/^\(`(.*)`\).*/\1/p' | tr -s ' ')
if [ -n "$page_calls" ] && [ "$bench_calls" = "$page_calls" ]; then
  ok "bench/README.md's abort calls are the man page's: $page_calls"
else
  fail "bench/README.md's abort calls '${bench_calls:-none found}' are not the man page's '$page_calls' (but write)"
fi

# The README's figures are bench/README.md's goals, i386 / x86_64.
# goal ROW COLUMN: the first number of a cell of the goals table's row
# that starts with ROW (COLUMN 4 is i386's, 5 x86_64's).
goal() {
  awk -F'|' -v row="$1" -v column="$2" '/^### Goals/ { on = 1 } on && index($2, " " row) == 1 {
    match($column, /[0-9.]+/); print substr($column, RSTART, RLENGTH); exit }' bench/README.md
}
figures=$(awk '/^On i386 \/ x86_64/ { on = 1 } on && /^$/ { exit } on' README.md | tr '\n' ' ')
for entry in "code size of|B of code" "instructions from entry|instructions from entry" \
  "smallest stack for a first call|B of stack" "64 MiB time|of a hand-written write loop"; do
  IFS='|' read -r row words <<<"$entry"
  i386=$(goal "$row" 4) x86_64=$(goal "$row" 5)
  said=$(grep -oE "[0-9.]+ / [0-9.]+ (B )?$words" <<<"$figures" || true)
  if [ -n "$i386" ] && [[ $said == "$i386 / $x86_64 "* ]]; then
    ok "README figures: '$said' is bench/README.md's"
  else
    fail "README figures: '${said:-nothing}' for '$words', where bench/README.md's '$row' row has $i386 / $x86_64"
  fi
done

# tests/README.md's Skips names each reason check_skips.sh allows, and no
# other: each allowed pattern's words before its first wildcard.
allowed=$(sed -nE "s/^allowed='(.*)'$/\1/p" tests/lib/check_skips.sh | tr '|' '\n' | sed -E 's/ ?\.\*.*//')
skips=$(awk '/^## Skips/ { on = 1; next } on && /^## / { exit } on' tests/README.md | tr '\n' ' ' | tr -s ' ')
missing=$(while read -r reason; do grep -qF -- "$reason" <<<"$skips" || echo "'$reason'"; done <<<"$allowed")
# Each reason the section quotes (but need.sh's) is one of them.
extra=$(grep -oE '"[^"]*"' <<<"$skips" | grep -vF 'missing tool' | while read -r quoted; do
  grep -qF -f <(echo "$allowed") <<<"$quoted" || echo "$quoted"
done)
if [ -n "$allowed" ] && [ -z "$missing$extra" ]; then
  ok "tests/README.md's Skips names the reasons check_skips.sh allows: $(paste -sd';' <<<"$allowed")"
else
  fail "tests/README.md's Skips: check_skips.sh allows $(paste -sd';' <<<"$allowed"); not named:${missing:- none}; named besides:${extra:- none}"
fi

# CONTRIBUTING.md's commands: each script is one of scripts/, each option
# one its usage line names, each preset and stage one that exists.
stages=$(sed -nE 's/^all_stages=\((.*)\)$/\1/p' scripts/test)
while read -r line; do
  read -r -a words <<<"${line%%#*}"
  script=${words[0]}
  [ -x "$script" ] || { fail "CONTRIBUTING.md: $line: no script $script"; continue; }
  usage=$(grep -m1 '^# Usage:' "$script")
  bad=
  for ((i = 1; i < ${#words[@]}; i++)); do
    word=${words[i]}
    case $word in
    --preset) grep -qx "${words[i + 1]:-}" <(awk '{ print $1 }' <<<"$presets") || bad+=" no preset ${words[i + 1]:-}" ;;
    --stage) [[ " $stages " == *" ${words[i + 1]:-} "* ]] || bad+=" no stage ${words[i + 1]:-}" ;;
    --*) [[ $usage == *"$word"* ]] || bad+=" $script takes no $word" ;;
    esac
  done
  line=${line%%#*}
  if [ -z "$bad" ]; then ok "CONTRIBUTING.md: ${line%"${line##*[! ]}"}"; else fail "CONTRIBUTING.md: $line:$bad"; fi
done < <(awk '/^```sh/ { on = 1; next } /^```/ { on = 0 } on && /^scripts\//' CONTRIBUTING.md)
finish
