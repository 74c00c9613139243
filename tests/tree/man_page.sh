#!/usr/bin/env bash
# man_page.sh - every manual page in docs/ is mandoc-lint clean and renders with man -l; the page of
# __libc_fatal lists the README's link traps, and its example is examples/stack_check.c.
# SPDX-License-Identifier: MIT
# Usage: man_page.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/../lib/lib.sh"
for page in "$1"/docs/*.[1-9]; do
  name=$(basename "$page")
  name=${name%.*}
  if ! lint=$(mandoc -Tlint -W style "$page" 2>&1) || [ -n "$lint" ]; then
    fail "$name: mandoc -Tlint: $lint"
    continue
  fi
  out=$(MANWIDTH=80 man -l "$page" 2>&1)
  missing=
  for section in NAME LIBRARY SYNOPSIS DESCRIPTION "RETURN VALUE" ERRORS ATTRIBUTES VERSIONS NOTES CAVEATS EXAMPLES "SEE ALSO"; do
    grep -q "^$section\$" <<<"$out" || missing+=" $section"
  done
  if [ -n "$missing" ]; then
    fail "$name: man -l shows no$missing"
  elif ! grep -qF "$name" <<<"$out"; then
    fail "$name: the page does not name $name"
  else
    ok "$name: lint-clean, renders with all sections"
  fi
done

# The link traps: the README's Troubleshooting names each in bold at the
# head of its item (the link errors and the linker's own limits are not
# traps); the page's CAVEATS has one tagged paragraph for each, under
# "Linking".  The two lists must be the same.
# The routine's page is the one whose NAME line starts with __libc_fatal.
page=$(grep -l -x '__libc_fatal \\- .*' "$1"/docs/*.[1-9] | head -n 1) ||
  { fail "no page in docs/ is the page of __libc_fatal"; finish; }
readme_traps=$(awk '/^## Troubleshooting/ { on = 1; next } on && /^## / { exit }
  on && /^- \*\*/ { sub(/^- \*\*/, ""); sub(/\*\*.*/, ""); sub(/:$/, ""); print }' "$1/README.md" | sort)
page_traps=$(awk '/^\.SS Linking/ { on = 1; next } on && /^\.S[HS]/ { exit }
  on && tagged { sub(/^\.B /, ""); gsub(/\\-/, "-"); gsub(/"/, ""); print } { tagged = on && /^\.TP/ }' "$page" | sort)
if [ -z "$readme_traps" ]; then
  fail "the README lists no link traps"
elif [ "$readme_traps" = "$page_traps" ]; then
  ok "the README and the page list the same link traps: ${readme_traps//$'\n'/; }"
else
  fail "the link traps differ (< README, > page): $(diff <(echo "$readme_traps") <(echo "$page_traps") | grep '^[<>]' | paste -sd' ')"
fi

# The page's example program is examples/stack_check.c, but for its
# comments and layout.
code_of_page=$(awk '/^\.SH EXAMPLES/ { on = 1 } on && /^\.EX/ { ex = 1; next } ex && /^\.EE/ { exit } ex' "$page" |
  sed -e 's/^\\&$//' -e 's/\\-/-/g' -e 's/\\e/\\/g' | tr -d ' \n')
code_of_file=$(sed -e '/^\/\*.*\*\/$/d' -e 's@ */\*.*\*/@@' "$1/examples/stack_check.c" | tr -d ' \n')
if [ -n "$code_of_file" ] && [ "$code_of_page" = "$code_of_file" ]; then
  ok "the page's example is examples/stack_check.c"
else
  fail "the page's example is not examples/stack_check.c"
fi
finish
