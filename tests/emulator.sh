# emulator.sh - sourced by the test scripts: run programs as the build does, natively or under qemu-user.
# SPDX-License-Identifier: MIT
# LIBC_FATAL_EMULATOR: the emulator's command, empty for native programs;
# LIBC_FATAL_TOOL_PREFIX: the prefix of the target's binutils, empty for the host's.
read -r -a emulator <<<"${LIBC_FATAL_EMULATOR:-}"
tool_prefix=${LIBC_FATAL_TOOL_PREFIX:-}

# Programs run as "${emulator[@]}" PROGRAM ...: inline, not from a function,
# so that the shell's own report of a death by signal stays out of the
# program's redirected descriptor 2.

# without_emulator_line FILE: when a program dies by SIGABRT, qemu-aarch64
# and qemu-arm write a line of their own to its descriptor 2.  Removes
# exactly that one line from the end of FILE, where it is; every other byte
# stays as the program wrote it.
without_emulator_line() {
  local line=$'qemu: uncaught target signal 6 (Aborted) - core dumped\n' content
  [ ${#emulator[@]} -ne 0 ] || return 0
  content=$(cat "$1"; echo x)
  content=${content%x}
  if [[ $content == *"$line" ]]; then
    printf '%s' "${content%"$line"}" >"$1"
  fi
}
