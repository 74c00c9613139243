#!/usr/bin/env bash
# man_page.sh - every manual page in docs/ is mandoc-lint clean and renders with man -l.
# SPDX-License-Identifier: MIT
# Usage: man_page.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/lib.sh"
for page in "$1"/docs/*.[1-9]; do
  name=$(basename "$page")
  name=${name%.*}
  if ! lint=$(mandoc -Tlint -W warning "$page" 2>&1); then
    fail "$name: mandoc -Tlint: $lint"
    continue
  fi
  out=$(MANWIDTH=80 man -l "$page" 2>&1)
  missing=
  for section in NAME LIBRARY SYNOPSIS DESCRIPTION "RETURN VALUE" ERRORS ATTRIBUTES NOTES CAVEATS EXAMPLES "SEE ALSO"; do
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
finish
