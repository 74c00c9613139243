#!/usr/bin/env bash
# debian_version.sh - debian/changelog's newest version is the project's version, with a Debian
# revision, and its date is not in the future: the package build stamps every file of the
# source tarball with it, and lintian fails a tarball from the future.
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
# The newest entry's trailer: " -- NAME <MAIL>  DATE".
stamp=$(sed -nE '0,/^ -- /s/^ -- .*>  (.+)$/\1/p' "$1")
if [ "$(date -d "$stamp" +%s)" -gt "$(date +%s)" ]; then
  echo "FAIL: debian/changelog's newest entry is dated $stamp, in the future"
  exit 1
fi
echo "debian/changelog: $changelog, $stamp, upstream project(VERSION) $2"
