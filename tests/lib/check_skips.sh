#!/usr/bin/env bash
# check_skips.sh - after a ctest run: every test it skipped was skipped for an allowed reason, and a
# GoogleTest test counts as skipped only where its own report says so.
# SPDX-License-Identifier: MIT
# Usage: check_skips.sh REPORTS
#   REPORTS: the build's test-reports folder, where GoogleTest writes one XML report a test
#   (tests/CMakeLists.txt) and where ctest ran with --output-junit test-reports/ctest.xml;
#   emptied before that run, so that no report is an earlier run's.
# scripts/test and the Debian package build (debian/rules) both run it.
set -euo pipefail
reports=$1
junit=$reports/ctest.xml
[ -f "$junit" ] || { echo "FAIL: no ctest report $junit (run ctest with --output-junit)" >&2; exit 1; }

# The skips a green run may hold, each a fact of the machine and not of the
# tree: a kernel, a container or qemu-user that refuses seccomp's user
# notification, core files that do not reach the working folder, and a
# kernel that runs no program of the target (tests/CMakeLists.txt's probe:
# its programs run on the target's own kernel).  Any other skip, a missing
# tool among them, fails the run.
allowed='seccomp is refused here|SKIP: core files|runs no program of the target .*: they run on its own kernel'

unescape() { sed -e 's/&#x0A;/ /g' -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g'; }

# The tests ctest skipped, each with the last line of its output: NAME TAB LINE.
skipped=$(awk '
  /<testcase name="/ { match($0, /name="[^"]*"/); name = substr($0, RSTART + 6, RLENGTH - 7); skip = 0; last = ""; out = 0 }
  /<skipped / { skip = 1 }
  /<system-out>/ { out = 1; sub(/.*<system-out>/, "") }
  out { end = sub(/<\/system-out>.*/, ""); if ($0 != "") last = $0; if (end) out = 0 }
  /<\/testcase>/ && skip { print name "\t" last }
' "$junit")

bad=0
while IFS=$'\t' read -r name last; do
  [ -n "$name" ] || continue
  name=$(unescape <<<"$name")
  report=$reports/$name.xml
  if [ -f "$report" ]; then
    # ctest skips a test whose output holds GoogleTest's skip line, even a
    # failed one whose output merely quotes it; its report tells them apart.
    if ! grep -q 'result="skipped"' "$report"; then
      echo "FAIL: $name: ctest took it as skipped, but its report says it ran: its output holds a skip line it did not make" >&2
      bad=1
      continue
    fi
    reason=$(sed -n 's/.*<skipped message="\([^"]*\)".*/\1/p' "$report")
    reason=$(unescape <<<"${reason%%$'\n'*}")
  else
    reason=$(unescape <<<"$last")
  fi
  if grep -qE "$allowed" <<<"$reason"; then
    echo "=== skipped $name: $reason"
  else
    echo "FAIL: $name was skipped: ${reason:-no reason given}" >&2
    bad=1
  fi
done <<<"$skipped"
exit $bad
