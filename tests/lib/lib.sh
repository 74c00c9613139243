# lib.sh - sourced by the test scripts: run programs as the build does, learn where a call of
# __libc_fatal binds, and close with the pass/fail summary.
# SPDX-License-Identifier: MIT
# From the test's environment (CMake sets them):
#   LIBC_FATAL_EMULATOR     the emulator's command, empty for native programs;
#   LIBC_FATAL_EMULATOR_LINE  the line it writes to a program's descriptor 2 at a SIGABRT;
#   LIBC_FATAL_TOOL_PREFIX  the prefix of the target's binutils, empty for the host's;
#   LIBC_FATAL_EMULATOR_ROOT  the root the emulator runs programs with (its -L), where
#                           the target's loader and C library are;
#   LIBC_FATAL_SONAME       the shared library's SONAME.
read -r -a emulator <<<"${LIBC_FATAL_EMULATOR:-}"
loader_vars=()
tool_prefix=${LIBC_FATAL_TOOL_PREFIX:-}
emulator_root=${LIBC_FATAL_EMULATOR_ROOT:-}
soname=${LIBC_FATAL_SONAME:-}

# How long a program that calls the routine may run, and how much it may
# write (run_program, debugger.sh): a routine that never stops writing
# ends at the limit, at once, not after filling a disk or a variable.
run_limit=20
output_limit=1048576

passed=0
failed=0
ok() {
  echo "ok: $*"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
# finish: the summary line, and the script's exit status.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

# run_program FILE PROGRAM [ARG...]: runs PROGRAM as the build does, with its
# descriptor 2 in FILE and its standard output discarded, and sets
# run_status (134: ended by SIGABRT).  Under the emulator, its own line
# (LIBC_FATAL_EMULATOR_LINE) is removed from the end of FILE, exactly that
# one line, and every other byte stays as the program wrote it.  (The group's redirection keeps the
# shell's own report of the death, "Aborted", out of FILE.)
run_program() {
  local out=$1 line content
  shift
  run_status=0
  # A program that calls the routine ends at once: one still running after
  # run_limit seconds is killed (status 137), and one that writes more than
  # output_limit bytes gets SIGXFSZ (153).  No core: timeout would say so on
  # descriptor 2.
  { (ulimit -c 0 && ulimit -f $((output_limit / 1024)) &&
    exec timeout -s KILL "$run_limit" "${emulator[@]}" "$@") >/dev/null 2>"$out"; } 2>/dev/null ||
    run_status=$?
  [ ${#emulator[@]} -ne 0 ] || return 0
  line=$LIBC_FATAL_EMULATOR_LINE$'\n'
  content=$(cat "$out"; echo x)
  content=${content%x}
  if [[ $content == *"$line" ]]; then
    printf '%s' "${content%"$line"}" >"$out"
  fi
}

# needed FILE, soname_of FILE: its NEEDED entries, one a line; its SONAME.
needed() { "${tool_prefix}readelf" -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
soname_of() { "${tool_prefix}readelf" -d "$1" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p'; }

# bindings_of CALLER OUT PROGRAM [ARG...]: the files the loader binds CALLER's
# reference to __libc_fatal to (base names, one a line; none for a call
# linked in), from a run of PROGRAM with every slot bound at start
# (LD_BIND_NOW: a lazy slot is bound only at its first call) and each
# binding reported (LD_DEBUG).  PROGRAM's standard output goes to OUT.
# The array loader_vars holds more variables for the loader (LD_PRELOAD).
# With loader_trace=1 the loader relocates and stops before main
# (LD_TRACE_LOADED_OBJECTS with LD_WARN), so a program that always calls
# calls nothing.  Under qemu-user the variables go to the emulated program
# only: in the environment they would act on qemu itself.
bindings_of() {
  local caller out=$2 main=
  caller=$(basename "$1")
  shift 2
  # The loader names the main program "<main program>" where it has no file name.
  [ "$(basename "$1")" = "$caller" ] && main="<main program>"
  local vars=(LD_BIND_NOW=1 LD_DEBUG=bindings "${loader_vars[@]}") report var status=0
  [ "${loader_trace:-0}" = 1 ] && vars+=(LD_TRACE_LOADED_OBJECTS=1 LD_WARN=yes)
  report=$(mktemp)
  if [ ${#emulator[@]} -eq 0 ]; then
    env "${vars[@]}" "$@" 2>"$report" >"$out" || status=$?
  else
    local qemu_vars=()
    for var in "${vars[@]}"; do qemu_vars+=(-E "$var"); done
    "${emulator[@]}" "${qemu_vars[@]}" "$@" 2>"$report" >"$out" || status=$?
  fi
  grep -F "\`__libc_fatal'" "$report" | sed -nE 's/.*binding file (.*) \[[0-9]+\] to ([^ ]+) \[.*/\1|\2/p' |
    awk -F'|' -v caller="$caller" -v main="$main" '{ n = split($1, from, "/"); m = split($2, to, "/") }
      from[n] == caller || $1 == main { print to[m] }' | sort -u || true
  rm -f "$report"
  return $status
}

# interpreter_of PROGRAM: the loader it names.
interpreter_of() {
  "${tool_prefix}readelf" -l "$1" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]$/\1/p'
}

# musl_definers PROGRAM: the files that define __libc_fatal among those
# musl's loader loads for PROGRAM (its --list, which runs nothing of it; a
# foreign target's under the emulator),
# base names, one a line.  musl's loader reports no bindings (no LD_DEBUG);
# where one file alone defines the name, every reference binds there.
musl_definers() {
  local file
  "${emulator[@]}" "$emulator_root$(interpreter_of "$1")" --list "$1" 2>/dev/null | sed -nE 's/^[[:space:]]*([^ ]+ => )?([^ ]+) \(0x[0-9a-f]+\)$/\2/p' |
    while read -r file; do
      # (The emulator's root holds the loader and the C library.)
      [ -e "$file" ] || file=$emulator_root$file
      # (Captured, then matched: see reaches_this_library.)
      if grep -qE ' __libc_fatal(@|$)' <<<"$("${tool_prefix}nm" -D --defined-only "$file" 2>/dev/null)"; then
        basename "$file"
      fi
    done | sort -u
}

# linked_in_targets PROGRAM [NAME]: where each direct call or jump to NAME
# (__libc_fatal) in PROGRAM leads, one address (hex) a line.  (On ppc64 a
# local call goes to the routine's local entry, a few bytes in; a call
# through a GOT slot, GCC's noplt, names no target, and its slot holds the
# one definition.)
linked_in_targets() {
  "${tool_prefix}objdump" -d --no-show-raw-insn "$1" |
    sed -nE "s/.*[[:space:],]([0-9a-f]+) <${2:-__libc_fatal}(\\+0x[0-9a-f]+)?>.*/\\1/p" | sort -u
}

# linked_in_name PROGRAM: the name of the copy of __libc_fatal linked into
# PROGRAM that its own calls name: the archive's pinned copy,
# __libc_fatal@NODE, which the header's callers reach, where PROGRAM has it
# (in a fully static program the C library's own copy of the plain name
# serves the C library's own calls); otherwise __libc_fatal.
linked_in_name() {
  "${tool_prefix}nm" "$1" 2>/dev/null | awk '$2 ~ /^[Tt]$/ && $3 ~ /^__libc_fatal(@[A-Za-z0-9_.]+)?$/ { print $3 }' |
    sort -u | tail -n 1
}

# source_line PROGRAM ADDRESS: the source file and line of ADDRESS (hex),
# from PROGRAM's debug information.  Where binutils' addr2line names the
# unit of GCC's link-time optimization, "<artificial>", for the file (it
# misreads that unit's DWARF 5 file list; binutils 2.40), gdb reads it.
source_line() {
  local line
  line=$("${tool_prefix}addr2line" -e "$1" "$2")
  if [[ $line == *'<artificial>'* ]] && command -v gdb >/dev/null; then
    line=$(gdb -batch -nx -ex "info line *0x$2" "$1" 2>/dev/null |
      sed -nE 's/^Line ([0-9]+) of "([^"]+)".*/\2:\1/p')
  fi
  echo "${line:-??:0}"
}

# reports PROGRAM MESSAGE [LINK_TRACE]: whether PROGRAM's calls reach this
# library's routine (learnt first, by reaches_this_library: it is not run
# otherwise), and then whether it ends by SIGABRT having written exactly
# MESSAGE and a newline to descriptor 2; where not, why, on standard output.
reports() {
  local why out status=0
  why=$(reaches_this_library "$1" "${3:-}") || { echo "$why: not run"; return 1; }
  out=$(mktemp)
  run_program "$out" "$1"
  if [ "$run_status" -ne 134 ]; then
    echo "$(basename "$1") ended with status $run_status, not by SIGABRT, having written: $(head -c 200 "$out")"
    status=1
  elif ! printf '%s\n' "$2" | cmp -s - "$out"; then
    echo "$(basename "$1") wrote '$(head -c 200 "$out")'"
    status=1
  fi
  rm -f "$out"
  return $status
}

# reaches_this_library PROGRAM [LINK_TRACE]: whether every call of
# __libc_fatal that PROGRAM makes reaches this library's routine, learnt
# without calling it.  A reference the loader binds must go to SONAME.  A
# copy linked in (the archive, a static program), and every call's target,
# must lie in this library's source, which its debug information names.
# An archive stripped of it (Debian's) names no source: then LINK_TRACE,
# the linker's report of PROGRAM's own link with
# -Wl,--trace-symbol=__libc_fatal, must name libc_fatal.a's definition
# first, the one a link keeps (later ones are LTO's output of the same,
# or what --allow-multiple-definition discards), and every call must lead
# into PROGRAM's one __libc_fatal.  Says why not on standard output.
reaches_this_library() {
  local program=$1 trace=${2:-} bound calls undefined definitions first start size at name
  # (Captured, then matched: grep -q at the end of a pipe would stop at the
  # first match, and nm die of SIGPIPE, which pipefail reports.)
  undefined=$("${tool_prefix}nm" -D --undefined-only "$program" 2>/dev/null) || true
  if grep -q ' __libc_fatal@' <<<"$undefined"; then
    if [[ $(interpreter_of "$program") == */ld-musl-* ]]; then
      bound=$(musl_definers "$program")
    else
      bound=$(loader_trace=1 bindings_of "$program" /dev/null "$program" 2>/dev/null) || true
    fi
    if [ "$bound" != "$soname" ]; then
      echo "$(basename "$program"): the loader binds __libc_fatal to '${bound//$'\n'/ }', not $soname"
      return 1
    fi
    return 0
  fi
  name=$(linked_in_name "$program")
  calls=$({
    "${tool_prefix}nm" "$program" | awk -v name="${name:-__libc_fatal}" '$3 == name && $2 ~ /^[Tt]$/ { print $1 }'
    linked_in_targets "$program" "${name:-__libc_fatal}"
  } | sort -u | while read -r at; do source_line "$program" "$at"; done)
  if [ -n "$calls" ] && ! grep -qv 'src/libc_fatal\.cpp:' <<<"$calls"; then
    return 0
  fi
  if [ -z "$trace" ]; then
    echo "$(basename "$program"): its __libc_fatal and its calls of it are at '${calls//$'\n'/ }'"
    return 1
  fi
  definitions=$(grep -F "definition of ${name:-__libc_fatal}" "$trace" || true)
  first=$(head -n 1 <<<"$definitions")
  if ! grep -qE "(^|[/ ])libc_fatal\\.a\\([^)]*\\)( \\(symbol from plugin\\))?: definition of ${name:-__libc_fatal}\$" <<<"$first"; then
    echo "$(basename "$program"): its link took the definition '${definitions//$'\n'/ }', not libc_fatal.a's"
    return 1
  fi
  read -r start size < <("${tool_prefix}nm" -S "$program" |
    awk -v name="${name:-__libc_fatal}" '$4 == name && $3 ~ /^[Tt]$/ { print $1, $2 }') || true
  if [ -z "${start:-}" ]; then
    echo "$(basename "$program"): no __libc_fatal of its own"
    return 1
  fi
  for at in $(linked_in_targets "$program" "${name:-__libc_fatal}"); do
    if (( 16#$at < 16#$start || 16#$at >= 16#$start + 16#$size )); then
      echo "$(basename "$program"): a call of __libc_fatal leads to $at, outside its own at $start"
      return 1
    fi
  done
}

# zero_bound SOURCE_DIR: the routine's bound on zero results, as
# src/zero_bound.h states it.
zero_bound() {
  sed -nE 's/^#define LIBC_FATAL_MAX_ZERO_WRITES ([0-9]+)$/\1/p' "$1/src/zero_bound.h"
}

# example_message SOURCE_DIR: what examples/stack_check.c reports, without
# its newline.
example_message() {
  sed -n 's/.*__libc_fatal("\(.*\)\\n");/\1/p' "$1/examples/stack_check.c"
}

# map_exports MAP: what the version script MAP exports, one "NODE SYMBOL"
# a line, the node itself with SYMBOL "-".
map_exports() {
  awk '/^[A-Za-z_][A-Za-z0-9_.]* *\{/ { node = $1; print node, "-"; global = 0; next }
    /global:/ { global = 1; next } /local:/ { global = 0; next }
    global && /^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*;/ { gsub(/[[:space:];]/, ""); print node, $0 }' "$1"
}
