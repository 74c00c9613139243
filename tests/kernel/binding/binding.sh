#!/usr/bin/env bash
# binding.sh - where a caller's call of __libc_fatal binds, learnt from a run that calls nothing;
# then, only if it is this library's routine, the call: SIGABRT and exactly the caller's message.
# SPDX-License-Identifier: MIT
# Usage: binding.sh CALLER EXPECTED CALLER_FILE PROGRAM [PLUGIN local|global]
#   CALLER    program, library or plugin: which caller of PROGRAM (see binding/main.c)
#   EXPECTED  shared: the reference binds to the shared library (LIBC_FATAL_SONAME);
#             own: to the copy of the archive inside CALLER_FILE, the caller's own file;
#             program: to the copy of the archive inside PROGRAM
#             either: to the shared library or to the copy inside PROGRAM
set -euo pipefail
. "$(dirname "$0")/../../lib/lib.sh"
caller=$1 expected=$2 caller_file=$3 program=$4
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
case $expected in
shared) want=$soname ;;
own) want=$(basename "$caller_file") ;;
program) want=$(basename "$program") ;;
either) want="$soname $(basename "$program")" ;;
*) echo "usage: see the head of $0" >&2; exit 2 ;;
esac

# "where": each caller prints the file dladdr() finds its __libc_fatal in.
bound=$(bindings_of "$caller_file" "$work/where" "$program" where "$@" 2>/dev/null)
holder=$(sed -n "s/^caller_$caller: __libc_fatal in //p" "$work/where")
echo "caller_$caller ($(basename "$caller_file")): the loader binds it to ${bound:-nothing, at run time}; its address is in ${holder:-nothing}"

right=true
[[ " $want " == *" $(basename "$holder") "* ]] || right=false
for file in $bound; do
  [[ " $want " == *" $file "* ]] || right=false
done
[ "$expected" != own ] && [ -z "$bound" ] && right=false
if ! $right; then
  fail "caller_$caller must bind to $want; it is not called"
  finish
fi

run_program "$work/stderr" "$program" "$caller" "$@"
printf 'caller_%s: fatal\n' "$caller" >"$work/expected"
if [ "$run_status" -eq 134 ] && cmp -s "$work/expected" "$work/stderr"; then
  ok "caller_$caller binds to $want, and its call ends by SIGABRT with exactly its message"
else
  fail "caller_$caller ended with status $run_status, having written: $(head -c 200 "$work/stderr")"
fi
finish
