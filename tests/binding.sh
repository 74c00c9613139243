#!/usr/bin/env bash
# binding.sh - where a caller's call of __libc_fatal binds, learnt from a run that calls nothing;
# then, only if it is this library's routine, the call: SIGABRT and exactly the caller's message.
# SPDX-License-Identifier: MIT
# Usage: binding.sh SONAME CALLER EXPECTED CALLER_FILE PROGRAM [PLUGIN local|global]
#   CALLER    program, library or plugin: which caller of PROGRAM (see binding/main.c)
#   EXPECTED  shared: the reference binds to SONAME;
#             own: to the copy of the archive inside CALLER_FILE, the caller's own file;
#             program: to the copy of the archive inside PROGRAM
set -euo pipefail
. "$(dirname "$0")/emulator.sh"
soname=$1 caller=$2 expected=$3 caller_file=$4 program=$5
shift 5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
name=$(basename "$caller_file")
case $expected in
shared) want=$soname ;;
own) want=$name ;;
program) want=$(basename "$program") ;;
*) echo "usage: see the head of $0" >&2; exit 2 ;;
esac

# Every slot bound at start (a lazy slot is bound only at its first call,
# hence LD_BIND_NOW), and the loader says what it bound to what.
# Under qemu-user they go to the emulated program only: in the
# environment they would act on qemu itself.
if [ ${#emulator[@]} -eq 0 ]; then
  where=$(LD_BIND_NOW=1 LD_DEBUG=bindings "$program" where "$@" 2>"$work/debug")
else
  where=$("${emulator[@]}" -E LD_BIND_NOW=1 -E LD_DEBUG=bindings "$program" where "$@" 2>"$work/debug")
fi
# The loader names the program "<main program>" where it has no file name.
names="$name"
[ "$caller" = program ] && names="$name|<main program>"
bound=$(grep -F "\`__libc_fatal'" "$work/debug" |
  grep -E "binding file ([^ ]*/)?($names) \[" | sed -E 's/.* to ([^ ]+) \[.*/\1/' | sort -u || true)
holder=$(sed -n "s/^caller_$caller: __libc_fatal in //p" <<<"$where")
echo "caller_$caller ($name): the loader binds it to ${bound:-nothing, at run time}; its address is in ${holder:-nothing}"

ok=true
[ "$(basename "$holder")" = "$want" ] || ok=false
for file in $bound; do
  [ "$(basename "$file")" = "$want" ] || ok=false
done
[ "$expected" != own ] && [ -z "$bound" ] && ok=false
if ! $ok; then
  echo "FAIL: caller_$caller must bind to $want; it is not called"
  exit 1
fi

status=0
# (The outer redirection keeps the shell's own "Aborted" report out.)
{ "${emulator[@]}" "$program" "$caller" "$@" >/dev/null 2>"$work/stderr"; } 2>/dev/null || status=$?
without_emulator_line "$work/stderr"
printf 'caller_%s: fatal\n' "$caller" >"$work/expected"
if [ $status -ne 134 ] || ! cmp -s "$work/expected" "$work/stderr"; then
  echo "FAIL: caller_$caller ended with status $status, having written:"
  cat "$work/stderr"
  exit 1
fi
echo "ok: caller_$caller binds to $want, and its call ends by SIGABRT with exactly its message"
