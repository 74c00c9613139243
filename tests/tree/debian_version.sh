#!/usr/bin/env bash
# debian_version.sh - debian/changelog's newest version is the project's version, with a Debian
# revision.
# SPDX-License-Identifier: MIT
# Usage: debian_version.sh CHANGELOG VERSION
set -euo pipefail
changelog=$(sed -nE '1s/^[^ ]+ \(([^)]+)\).*/\1/p' "$1")
# The upstream version is all before the last "-": the Debian revision follows.
upstream=${changelog%-*}
if [ "$upstream" = "$changelog" ] || [ "$upstream" != "$2" ]; then
  echo "FAIL: debian/changelog is at '$changelog', not project(VERSION) $2 with a Debian revision"
  exit 1
fi
echo "debian/changelog: $changelog, upstream project(VERSION) $2"
