#!/usr/bin/env bash
# proof.sh - a model check of __libc_fatal's own source with CBMC, for x86_64, i386 and x32: unbounded, for
# every message and every run of write results, through the write loop's invariant; and bounded runs
# beside it that show each kind of path reachable.
# SPDX-License-Identifier: MIT
# Usage: tests/proof/proof.sh   (where cbmc is on PATH, here, with g++-multilib; otherwise, as root, in a
#                          chroot of the release that scripts/chroots.sh names, with its cbmc)
#
# tests/proof/proof_harness.c holds the platform's models and the properties;
# src/libc_fatal.loop.json, the write loop's invariant.  The source is read
# as the compiler reads it: with the presets' optimization (-O2, which
# defines __OPTIMIZE__), and the routine's own lines, preprocessed so, must
# be those that each x86 preset's compiler reads with its own flags (its
# compile_commands.json, the build's), or the proof is not of what ships.
# Nor may they hold what the model checker passes over: inline asm (a
# system call), __builtin_unreachable, __builtin_trap.  Then the routine
# is shown to reach no function but its five primitives, each with the
# harness's body (none from CBMC's library).  Then six runs a target, each
# within a time limit:
#   unbounded  every length CBMC's memory model holds an object of, any
#              results, any number of EINTR, the routine's own zero bound:
#              the loop's contract applied (goto-instrument --dfcc
#              --apply-loop-contracts), so that the invariant, checked on
#              entry and after any turn, stands for every number of turns
#   unbounded-cap  the same with SSIZE_MAX shrunk to 2 in both files
# each with reachability goals (the harness's REACHABLE, there assertions
# that must be refuted: a path reaches each) that survive the contract, so
# that a harness or model that leaves a kind of path out fails the run;
# and, each checked, then covered (--cover cover: each REACHABLE goal must
# be met, so that no property holds for want of a path; the contract
# instrumentation drops cover goals, so these runs show the paths):
#   bounded  messages of up to 4 bytes, any of them null; paths of up to 8
#            writes, each result from -1 to the count offered, any errno,
#            EINTR at most 3 times a path
#   cap      the same with SSIZE_MAX shrunk to 2 in both files, so that the
#            cap on a write's count is reached
#   zero     a descriptor that returns 0 for ever, once at most EINTR in
#            between: exactly the bound's writes and the interrupted one,
#            then abort
#   trickle  messages of up to 2 bytes, each write taking one byte or none,
#            paths of up to the bound's writes and 3 more: zero results end
#            the writing only after the bound's of them since the last byte
#            taken
# Every loop of a bounded run is unwound once more than the longest path
# its bounds allow, so that CBMC's unwinding assertions show that no longer
# path is left.  The zero bound is the routine's own: src/zero_bound.h's
# number for the harness (tests/lib/lib.sh's zero_bound), the constant itself
# in the invariant.
set -euo pipefail
cd "$(dirname "$0")/../.."
. tests/lib/lib.sh

# The targets proved, and their presets: those whose names begin with one;
# each with its compiler flag and CBMC's architecture.
targets=(x86_64 i386 x32)
declare -A target_flag=([x86_64]= [i386]=-m32 [x32]=-mx32) target_arch=([x86_64]=x86_64 [i386]=i386 [x32]=x32)

# own_lines: a preprocessed translation unit on stdin; on stdout the
# tokens of its lines from the routine's own files (src/, named relative to
# the project or under it), with no space or line break between them and
# each integer in decimal without suffix: compilers space their output and
# spell the C library's constants (SSIZE_MAX) each their own way.
own_lines() {
  perl -e '
    my ($root, $own, $text) = ("$ARGV[0]/src/", 0, "");
    while (<STDIN>) {
      if (/^# \d+ "([^"]*)"/) { $own = index($1, "src/") == 0 || index($1, $root) == 0; next }
      if ($own) { s/\s//g; $text .= $_ }
    }
    $text =~ s/\b(0[xX][0-9a-fA-F]+|[0-9]+)[uUlL]*\b/my $n = $1; $n =~ m{^0.} ? oct($n) : $n/ge;
    print "$text\n";
  ' "$PWD"
}

# readings FOLDER: each x86 preset's reading of the routine, its compiler
# preprocessing src/libc_fatal.cpp with the flags of the build's shared
# object (build/PRESET/compile_commands.json), into FOLDER/TARGET/PRESET.
# A preset not built here (scripts/test builds them all first) is named;
# the target's own preset, its GCC build, is configured where it is not.
readings() {
  local preset target command unbuilt=
  for preset in $(cmake -P cmake/preset_list.cmake | awk '{ print $1 }'); do
    for target in "${targets[@]}"; do
      # (musl's headers give PTHREAD_CANCEL_DISABLE as its number: the
      # proof models the system C library's.)
      [[ $preset == "$target" || $preset == "$target"-* ]] && [[ $preset != *-musl ]] || continue
      if [ ! -f "build/$preset/compile_commands.json" ] && [ "$preset" != "$target" ]; then
        unbuilt+=" $preset"
        continue
      fi
      [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null ||
        { echo "the preset $preset does not configure: its reading of the routine is unknown" >&2; return 1; }
      mkdir -p "$1/$target"
      # (The folder holds the readings alone: the command is a variable.)
      command=$(/usr/bin/python3 - "build/$preset/compile_commands.json" <<'PY'
import json, shlex, sys
for entry in json.load(open(sys.argv[1])):
    if entry["file"].endswith("src/libc_fatal.cpp") and "shared_object" in entry.get("output", entry["command"]):
        words = shlex.split(entry["command"])
        out = words.index("-o")
        del words[out:out + 2]
        words = [w for w in words if w != "-c"] + ["-E"]
        print("cd " + shlex.quote(entry["directory"]) + " && " + shlex.join(words))
        break
PY
      )
      [ -n "$command" ] || { echo "build/$preset builds no shared object of src/libc_fatal.cpp" >&2; return 1; }
      bash -c "$command" | own_lines >"$1/$target/$preset" ||
        { echo "$preset's compiler does not preprocess src/libc_fatal.cpp" >&2; return 1; }
    done
  done
  [ -z "$unbuilt" ] || echo "not built here, so not compared with the proof's reading:$unbuilt"
}

# The readings: made here, or (in the chroot) handed in.
made_readings=
if [ -z "${LIBC_FATAL_PROOF_READINGS:-}" ]; then
  made_readings=$(mktemp -d)
  trap 'rm -rf "$made_readings"' EXIT
  readings "$made_readings"
  LIBC_FATAL_PROOF_READINGS=$made_readings
fi

if ! command -v cbmc >/dev/null; then
  . scripts/need_packages.sh
  . scripts/chroots.sh
  if [ "$(id -u)" -ne 0 ]; then
    echo "tests/proof/proof.sh needs cbmc, which Debian $proof_release has; without it, a chroot, as root." >&2
    exit 1
  fi
  work=$(mktemp -d)
  trap 'rm -rf "$work" "$made_readings"' EXIT
  mkdir "$work/libc-fatal"
  copy_tree "$work/libc-fatal"
  cp -r "$LIBC_FATAL_PROOF_READINGS" "$work/readings"
  echo "=== tests/proof/proof.sh: in a clean $proof_release chroot, with its cbmc"
  in_base "$proof_release" amd64 "$work" bash -c 'apt-get install -y -qq --no-install-recommends cbmc g++-multilib time \
    >/tmp/cbmc.log 2>&1 || { cat /tmp/cbmc.log; exit 1; }
    LIBC_FATAL_PROOF_READINGS=/srv/work/readings exec bash /srv/work/libc-fatal/tests/proof/proof.sh'
  exit
fi

bound=$(zero_bound .)
[ -n "$bound" ] || { echo "src/zero_bound.h states no LIBC_FATAL_MAX_ZERO_WRITES" >&2; exit 2; }
length=4 writes=8 interruptions=3
# Each run's limit, in CPU seconds (a loaded machine stretches the wall
# clock, not this), with room: about twice the slowest run's.  A run past
# it is "no verdict", named, and fails the proof; the other runs go on.
limit=300
echo "cbmc $(cbmc --version); the zero bound $bound (src/zero_bound.h); each run within $limit CPU seconds"
work=$(mktemp -d)
trap 'rm -rf "$work" "$made_readings"' EXIT

# CBMC's front end knows none of the system C library's _FloatN types, which its headers
# name; the routine uses no floating point.
floats=(-D_Float32=float -D_Float64=double -D_Float32x=double -D_Float64x=double -D_Float128=double)
checks=(--bounds-check --pointer-check --pointer-overflow-check --signed-overflow-check --conversion-check)
# The routine's primitives, and nothing else it may reach.
primitives="__write __errno_location abort strlen pthread_setcancelstate"

# The presets' optimization, as the compiler reads the source with it:
# __OPTIMIZE__ defined.  (Without the C library's inline bodies for its
# headers' functions, which CBMC's C++ front end does not take; the
# routine's own lines are compared with the presets' all the same.)
optimize="-O2 -D__NO_INLINE__"

# build TARGET DEFINE...: the goto program of the routine, compiled as the
# library is (C++17, the presets' optimization), and the harness, into
# $work/proof.goto; says why not.
build() {
  local m32=(${target_flag[$1]})
  shift
  goto-cc "${m32[@]}" -std=c++17 $optimize -I include -I src "${floats[@]}" "$@" \
    -c src/libc_fatal.cpp -o "$work/routine.o" >"$work/build.log" 2>&1 &&
    goto-cc "${m32[@]}" "${floats[@]}" "$@" -c tests/proof/proof_harness.c -o "$work/harness.o" >>"$work/build.log" 2>&1 &&
    goto-cc "${m32[@]}" "$work/routine.o" "$work/harness.o" -o "$work/proof.goto" >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; return 1; }
}

# timed_cbmc NAME LOG ARG...: cbmc within the CPU limit, its output in LOG;
# says how long it took and how much memory, and past the limit fails
# "no verdict" and returns 124; otherwise cbmc's status.
timed_cbmc() {
  local name=$1 log=$2 status=0 started=$SECONDS memory=
  shift 2
  if [ -x /usr/bin/time ]; then
    (ulimit -t "$limit" && exec /usr/bin/time -o "$log.time" -f %M cbmc "$@") >"$log" 2>&1 || status=$?
    memory=", $(($(tail -n 1 "$log.time") / 1024)) MB"
  else
    (ulimit -t "$limit" && exec cbmc "$@") >"$log" 2>&1 || status=$?
  fi
  echo "$name: $((SECONDS - started)) s$memory"
  # The kernel ends a process past its CPU limit by SIGXCPU (or, at the
  # hard limit, SIGKILL); time(1) passes the signal on as its status.
  if [ $status -eq $((128 + 24)) ] || [ $status -eq $((128 + 9)) ] || grep -qs 'Command terminated by signal \(24\|9\)' "$log.time"; then
    fail "$name: no verdict within $limit CPU seconds"
    return 124
  fi
  return $status
}

# read TARGET: the routine's own lines as the proof reads them are each
# x86 preset's of TARGET, and hold nothing the model checker passes over.
read_as_built() {
  local m32=(${target_flag[$1]}) mine=$work/$1.reading preset name bad names=
  goto-cc -E "${m32[@]}" -std=c++17 $optimize -I include -I src "${floats[@]}" src/libc_fatal.cpp | own_lines >"$mine"
  # (The tokens run together: a name that begins so is taken for one.)
  bad=$(grep -oE '(^|[^A-Za-z0-9_])(asm|__asm|__asm__|__builtin_unreachable|__builtin_trap|syscall)' "$mine" |
    sed 's/^[^A-Za-z_]//' | sort -u | tr '\n' ' ' || true)
  [ -z "$bad" ] || fail "$1: the routine holds what the proof passes over: $bad"
  for preset in "$LIBC_FATAL_PROOF_READINGS/$1"/*; do
    [ -f "$preset" ] || continue
    name=${preset##*/}
    if cmp -s "$mine" "$preset"; then
      names+=" $name"
    else
      diff "$mine" "$preset" | head -n 10
      fail "$1: the preset $name's compiler reads the routine otherwise than the proof"
    fi
  done
  if [ -n "$names" ]; then
    ok "$1: the proof reads the routine as$names compile it"
  else
    fail "$1: no preset's reading of the routine to hold the proof's against"
  fi
}

# reaches TARGET: the functions __libc_fatal reaches in the linked
# program are its primitives alone, each with the harness's body, so that
# abort is its only way out (no exit, _exit, thread exit, allocation, or
# other write), and CBMC's library gives none of them a body.
reaches() {
  local reached undefined bad=
  build "$1" -DMAX_ZERO_WRITES="$bound" -DUNBOUNDED || { fail "$1: the goto program does not build"; return; }
  reached=$(goto-instrument --call-graph "$work/proof.goto" 2>/dev/null | awk -v root=__libc_fatal '
    / -> / { edge[$1] = edge[$1] " " $3 }
    END { todo[root] = 1; while (length(todo)) { for (f in todo) break; delete todo[f]; n = split(edge[f], to, " ")
      for (i = 1; i <= n; i++) if (!(to[i] in seen)) { seen[to[i]] = 1; todo[to[i]] = 1 } }
      for (f in seen) print f }' | sort)
  undefined=$(goto-instrument --list-undefined-functions "$work/proof.goto" 2>/dev/null)
  for f in $reached; do
    case " $primitives " in *" $f "*) ;; *) bad+=" $f" ;; esac
    ! grep -qx "$f" <<<"$undefined" || bad+=" $f(no body of the harness's)"
  done
  if [ -n "$reached" ] && [ -z "$bad" ]; then
    ok "$1: __libc_fatal reaches $(echo $reached), each the harness's model, and nothing else"
  else
    fail "$1: __libc_fatal reaches$bad, beyond its primitives ($(echo $reached))"
  fi
}

# unbounded TARGET RUN DEFINE...: the routine with the loop's contract
# applied, every property proved for any number of turns; the invariant's
# own checks (on entry, after a turn) must be among them, or the contract
# did not apply.
unbounded() {
  local target=$1 run=$2 c32=(--arch "${target_arch[$1]}") log=$work/$1-$2.log status
  shift 2
  if ! build "$target" -DMAX_ZERO_WRITES="$bound" -DUNBOUNDED "$@" ||
    ! goto-instrument --loop-contracts-file src/libc_fatal.loop.json "$work/proof.goto" "$work/loop.goto" \
      >"$work/contract.log" 2>&1 ||
    ! goto-instrument --dfcc main --apply-loop-contracts "$work/loop.goto" "$work/dfcc.goto" \
      >>"$work/contract.log" 2>&1; then
    cat "$work/build.log" "$work/contract.log" 2>/dev/null | grep -iE 'error|not exist|unexpected|failed' || true
    fail "$target $run: the loop's contract does not apply to src/libc_fatal.cpp"
    return
  fi
  status=0
  timed_cbmc "$target $run" "$log" "${c32[@]}" "$work/dfcc.goto" "${checks[@]}" --compact-trace || status=$?
  [ $status -ne 124 ] || return 0
  # Every property proved but the reachability goals, each of which a
  # path refutes; and goals there are.
  local results refuted unreached goals
  results=$(sed -n '/^\*\* Results:/,/^\*\* [0-9]* of/p' "$log")
  refuted=$(grep -E ': (FAILURE|UNKNOWN)$' <<<"$results" | grep -v ' reachable: ' || true)
  unreached=$(grep -E ' reachable: .*: SUCCESS$' <<<"$results" || true)
  goals=$(grep -cE ' reachable: .*: FAILURE$' <<<"$results" || true)
  if [ $status -gt 10 ] || [ -z "$results" ]; then
    tail -n 20 "$log"
    fail "$target $run: no verdict"
  elif [ -n "$refuted" ]; then
    echo "$refuted"
    fail "$target $run: a property is refuted"
  elif [ -n "$unreached" ] || [ "$goals" -eq 0 ]; then
    echo "${unreached:-no reachability goals}"
    fail "$target $run: a kind of path is not reached (a model or the harness leaves it out)"
  elif ! grep -q 'Check invariant before entry for loop __libc_fatal.0: SUCCESS' "$log" ||
    ! grep -q 'Check invariant after step for loop __libc_fatal.0: SUCCESS' "$log"; then
    fail "$target $run: no check of the loop's invariant: the contract was not applied"
  else
    ok "$target $run: every property proved, the invariant on entry and after a turn, every one of $goals kinds of path reached"
  fi
}

# bounded TARGET RUN LENGTH WRITES DEFINE...: the routine and the harness
# with messages of up to LENGTH bytes, paths of up to WRITES writes and
# DEFINEs: its properties proved, then its goals covered; prints CBMC's
# verdicts, and the trace of a refuted property.
bounded() {
  local target=$1 run=$2 unwind c32=(--arch "${target_arch[$1]}") log=$work/$1-$2.log status
  local defines=(-DMAX_ZERO_WRITES="$bound" -DMAX_LENGTH="$3" -DMAX_WRITES="$4" -DMAX_EINTR=$interruptions)
  # Once more than the longest loop: the message's bytes, or the writes.
  unwind=$((($3 > $4 ? $3 : $4) + 2))
  shift 4
  defines+=("$@")
  for goal in properties cover; do
    local extra=() options=()
    [ $goal = cover ] && extra=(-DCOVER) options=(--cover cover)
    build "$target" "${defines[@]}" "${extra[@]}" || { fail "$target $run: the goto program does not build"; return; }
    status=0
    timed_cbmc "$target $run ($goal)" "$log" "${c32[@]}" "$work/proof.goto" "${checks[@]}" --unwind "$unwind" \
      "${options[@]}" --compact-trace || status=$?
    [ $status -ne 124 ] || return 0
    if [ $goal = properties ]; then
      if [ $status -eq 0 ] && grep -q '^VERIFICATION SUCCESSFUL$' "$log"; then
        ok "$target $run: $(grep -E '^\*\* [0-9]+ of [0-9]+ failed' "$log"), VERIFICATION SUCCESSFUL"
      else
        sed -n '/^\*\* Results:/,$p' "$log" | grep -vE ': SUCCESS$' || tail -n 5 "$log"
        fail "$target $run: a property is refuted"
      fi
    else
      # Every goal met, and goals there are: "0 of 0" covers nothing.
      if grep -qE '^\*\* ([1-9][0-9]*) of \1 covered' "$log"; then
        ok "$target $run: every path reached ($(grep -E '^\*\* [0-9]+ of [0-9]+ covered' "$log"))"
      else
        grep -E 'coverage\.|covered' "$log" || tail -n 5 "$log"
        fail "$target $run: a path is not reached"
      fi
    fi
  done
}

for target in "${targets[@]}"; do
  read_as_built "$target"
  reaches "$target"
  unbounded "$target" unbounded
  unbounded "$target" unbounded-cap -DSSIZE_MAX=2 -DCAP
  bounded "$target" bounded $length $writes
  bounded "$target" cap $length $writes -DSSIZE_MAX=2 -DCAP
  bounded "$target" zero $length $((bound + 1)) -DZERO_FOREVER
  bounded "$target" trickle 2 $((bound + 3)) -DTRICKLE
done
finish
