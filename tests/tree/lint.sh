#!/usr/bin/env bash
# lint.sh - clang-tidy and cppcheck on src/ and include/, clang-format on every C and C++ file, and
# no line of the tree longer than lintian takes.
# SPDX-License-Identifier: MIT
# Usage: lint.sh BUILD_DIR SOURCE_DIR   (BUILD_DIR holds compile_commands.json)
set -euo pipefail
build=$1 src=$2
cd "$src"
sources=(src/*.cpp)
headers=(include/*.h)

# clang-tidy reads the checks from .clang-tidy; the public header is checked
# through the sources that include it.  A .clang-tidy that a version cannot
# read it passes over, saying so on standard error alone.
config_errors=$(clang-tidy --dump-config 2>&1 >/dev/null || true)
if [ -n "$config_errors" ]; then
  echo "lint: $(clang-tidy --version | sed -n 's/.*LLVM version/clang-tidy/p') cannot read .clang-tidy:" >&2
  echo "$config_errors" >&2
  exit 1
fi
clang-tidy --quiet -p "$build" "${sources[@]}"

# cppcheck on the routine and the headers, as C++, and on the public headers
# as C.  The write primitive's file in its x86_64 configuration alone: the
# other targets' system calls use GNU register variables, which cppcheck
# 2.17 takes for a syntax error (their own compilers build them, warnings
# as errors, in their presets).
routine=()
for file in "${sources[@]}"; do [ "$file" = src/own_write.cpp ] || routine+=("$file"); done
cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
  --inline-suppr --std=c++17 --language=c++ -I include -I src "${routine[@]}" "${headers[@]}"
cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
  --inline-suppr --std=c++17 --language=c++ -D__x86_64__ -D__LP64__ -I include -I src src/own_write.cpp
cppcheck --quiet --error-exitcode=1 --enable=warning,style,performance,portability \
  --std=c11 --language=c "${headers[@]}"

mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h' 2>/dev/null ||
  find include src tests examples bench -name '*.[ch]' -o -name '*.cpp')
clang-format --dry-run --Werror "${files[@]}"

# lintian calls a line of more than 512 bytes in the source package
# very-long-line-length-in-source-file.
mapfile -t tracked < <(git ls-files -co --exclude-standard 2>/dev/null || find . -type f ! -path './build/*' ! -path './.git/*')
# (lintian counts the newline too: 512 bytes with it, 511 without.)
long=$(for file in "${tracked[@]}"; do if [ -f "$file" ]; then LC_ALL=C awk -v f="$file" 'length > 511 { print f ":" FNR ": " length " bytes" }' "$file"; fi; done)
if [ -n "$long" ]; then
  echo "lint: lines longer than lintian takes (511 bytes and the newline):" >&2
  echo "$long" >&2
  exit 1
fi

# Markdown prose is wrapped as the code is (clang-format's column limit);
# tables and code blocks keep their lines.
columns=$(sed -n 's/^ColumnLimit: //p' .clang-format)
wide=$(for file in "${tracked[@]}"; do
  case $file in *.md) [ -f "$file" ] && LC_ALL=C.UTF-8 awk -v f="$file" -v w="$columns" '/^```/ { code = !code; next }
    !code && !/^\|/ && length > w { print f ":" FNR ": " length " columns" }' "$file" ;; esac
done)
if [ -n "$wide" ]; then
  echo "lint: Markdown prose lines wider than $columns columns:" >&2
  echo "$wide" >&2
  exit 1
fi
echo "lint: clean (${#files[@]} files formatted, no line over 511 bytes, prose within $columns columns)"
