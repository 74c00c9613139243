#!/usr/bin/env bash
# contract_text.sh - the zero rule is one sentence, the header's, said word for word wherever the
# tree states it (the man page must), and its number is the routine's bound.
# SPDX-License-Identifier: MIT
# Usage: contract_text.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
cd "$1"

# prose FILE: the file's text on one line, without comment markers, roff
# requests or repeated blanks.
prose() {
  sed -E -e '/^\.[A-Za-z\\]/d' -e 's@^ *(/\*+|\*+/|\*|//|#) ?@@' "$1" | tr '\n' ' ' | tr -s ' '
}
rule='After [0-9]+ zero results [^.]*\.'

sentence=$(prose include/libc_fatal.h | grep -oE "$rule" || true)
[ -n "$sentence" ] || { fail "include/libc_fatal.h states no zero rule"; finish; }
echo "zero rule: $sentence"
bound=$(zero_bound .)
if [ "$sentence" != "${sentence/After $bound zero results/}" ]; then
  ok "the header's number is the routine's bound, $bound"
else
  fail "the routine's bound is $bound"
fi

grep -qF "$sentence" <<<"$(prose docs/__libc_fatal.3)" || fail "docs/__libc_fatal.3 does not state it"
mapfile -t files < <(git ls-files 2>/dev/null || find . -type f ! -path './build/*' ! -path './.git/*')
for file in "${files[@]}"; do
  [ "$file" != include/libc_fatal.h ] && [ -f "$file" ] || continue
  while read -r said; do
    [ -n "$said" ] || continue
    if [ "$said" = "$sentence" ]; then ok "$file says it"; else fail "$file says: $said"; fi
  done < <(prose "$file" | grep -aoE "$rule" || true)
done
finish
