#!/usr/bin/env bash
# lint.sh - clang-tidy and cppcheck on src/ and include/, clang-format on every C and C++ file.
# SPDX-License-Identifier: MIT
# Usage: lint.sh BUILD_DIR SOURCE_DIR   (BUILD_DIR holds compile_commands.json)
set -euo pipefail
build=$1 src=$2
cd "$src"

# clang-tidy reads the checks from .clang-tidy; the header is checked
# through the source that includes it.
clang-tidy --quiet -p "$build" src/libc_fatal.cpp

# cppcheck on the routine and the header, as C++ and as C.
cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
  --inline-suppr --std=c++17 --language=c++ -I include src/libc_fatal.cpp include/libc_fatal.h
cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
  --std=c11 --language=c include/libc_fatal.h

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' 2>/dev/null ||
  find include src tests examples bench -name '*.[ch]' -o -name '*.cpp')
clang-format --dry-run --Werror "${files[@]}"
echo "lint: clean (${#files[@]} files formatted)"
