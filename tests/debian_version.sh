#!/usr/bin/env bash
# debian_version.sh - debian/changelog's newest version is the project's version.
# SPDX-License-Identifier: MIT
# Usage: debian_version.sh CHANGELOG VERSION
set -euo pipefail
changelog=$(sed -nE '1s/^[^ ]+ \(([^)]+)\).*/\1/p' "$1")
if [ "$changelog" != "$2" ]; then
  echo "FAIL: debian/changelog is at '$changelog', project(VERSION) at $2"
  exit 1
fi
echo "debian/changelog and project(VERSION): $2"
