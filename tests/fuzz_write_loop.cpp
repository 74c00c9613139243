// fuzz_write_loop.cpp - libFuzzer target: the write loop of __libc_fatal against fuzzed results.
// SPDX-License-Identifier: MIT
//
// The input's first half scripts the write results, one byte each; the
// second half is the message.  Linked with the shipped object whose
// primitives are renamed, as in scripted_test; any broken rule of
// check_trace in scripted.h traps at once.

#include "libc_fatal.h"

#include "scripted.h"

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/types.h>

namespace {

struct Run {
  const uint8_t *script;
  size_t script_length;
  size_t calls;
  const char *message;
  size_t length;
  size_t taken;
  unsigned zeros; // since the last write that took bytes
  bool errno_due; // the last write failed and errno is not yet read
  bool failed;    // the last write failed with an error other than EINTR
  int error_number;
  bool aborted;
};

Run run;
sigjmp_buf abort_jump;

void check(bool rule) {
  if (!rule)
    __builtin_trap();
}

} // namespace

// Script byte: 0-63 EINTR, 64-127 zero, 128-253 take up to (byte - 127) bytes,
// 254 EIO, 255 EAGAIN.  Past the script, everything offered is taken.
extern "C" ssize_t scripted_write(int fd, const void *buf, size_t count) {
  check(!run.aborted && !run.errno_due && !run.failed && run.zeros < zero_bound);
  check(fd == 2 && static_cast<const char *>(buf) == run.message + run.taken &&
        count == run.length - run.taken && count != 0);
  if (run.calls == run.script_length) {
    run.taken = run.length;
    run.zeros = 0;
    return static_cast<ssize_t>(count);
  }
  const unsigned byte = run.script[run.calls++];
  if (byte < 128) {
    if (byte < 64) {
      run.error_number = EINTR;
      run.errno_due = true;
      return -1;
    }
    ++run.zeros;
    return 0;
  }
  if (byte >= 254) {
    run.error_number = byte == 254 ? EIO : EAGAIN;
    run.errno_due = true;
    run.failed = true;
    return -1;
  }
  const size_t taken = count < byte - 127 ? count : byte - 127;
  run.taken += taken;
  run.zeros = 0;
  return static_cast<ssize_t>(taken);
}

extern "C" int *scripted_errno_location() {
  check(run.errno_due);
  run.errno_due = false;
  return &run.error_number;
}

extern "C" void scripted_abort() {
  check(!run.aborted && !run.errno_due);
  run.aborted = true;
  siglongjmp(abort_jump, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const size_t script_length = size / 2;
  const std::string message(reinterpret_cast<const char *>(data) + script_length,
                            size - script_length);
  run = Run{};
  run.script = data;
  run.script_length = script_length;
  run.message = message.c_str();
  run.length = strlen(message.c_str());
  if (sigsetjmp(abort_jump, 0) == 0)
    __libc_fatal(run.message);
  check(run.aborted);
  // Done, or stopped by an error or the zero bound: never early.
  check(run.taken == run.length || run.failed || run.zeros == zero_bound);
  return 0;
}
