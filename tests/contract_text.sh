#!/usr/bin/env bash
# contract_text.sh - the zero rule is one sentence, word for word the same in the header, the man
# page and the README, and its number is the routine's bound.
# SPDX-License-Identifier: MIT
# Usage: contract_text.sh SOURCE_DIR
set -euo pipefail
cd "$1"

# prose FILE: the file's text on one line, without comment markers, roff
# requests or repeated blanks.
prose() {
  sed -E -e '/^\.[A-Za-z\\]/d' -e 's@^ *(/\*+|\*+/|\*|//) ?@@' "$1" | tr '\n' ' ' | tr -s ' '
}

sentence=$(prose include/libc_fatal.h | grep -oE 'After [0-9]+ zero results [^.]*\.' || true)
[ -n "$sentence" ] || { echo "FAIL: include/libc_fatal.h states no zero rule"; exit 1; }
echo "zero rule: $sentence"
status=0
for file in docs/__libc_fatal.3 README.md; do
  grep -qF "$sentence" <<<"$(prose "$file")" || { echo "FAIL: $file does not say it word for word"; status=1; }
done
bound=$(sed -nE 's/.*max_zero_writes = ([0-9]+);.*/\1/p' src/zero_bound.h)
[ "$sentence" != "${sentence/After $bound zero results/}" ] ||
  { echo "FAIL: the routine's bound is $bound"; status=1; }
exit $status
