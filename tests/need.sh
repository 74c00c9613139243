#!/usr/bin/env bash
# need.sh - run a test where the tools it needs are on PATH; otherwise skip it, naming the tool.
# SPDX-License-Identifier: MIT
# Usage: need.sh TOOL... -- COMMAND [ARG...]   (exit 77: a tool is missing)
set -euo pipefail
while [ "$1" != -- ]; do
  command -v "$1" >/dev/null || { echo "missing tool $1"; exit 77; }
  shift
done
shift
exec "$@"
