#!/usr/bin/env bash
# man_page.sh - the man page is mandoc-lint clean and renders with man -l.
# SPDX-License-Identifier: MIT
# Usage: man_page.sh SOURCE_DIR
set -euo pipefail
page=$1/docs/__libc_fatal.3
mandoc -Tlint -W warning "$page"
out=$(MANWIDTH=80 man -l "$page" 2>&1)
for section in NAME LIBRARY SYNOPSIS DESCRIPTION "RETURN VALUE" ERRORS ATTRIBUTES NOTES CAVEATS EXAMPLES "SEE ALSO"; do
  grep -q "^$section\$" <<<"$out" || { echo "man -l: no $section section" >&2; exit 1; }
done
grep -q '__libc_fatal' <<<"$out"
echo "man page: lint-clean, renders with all sections"
