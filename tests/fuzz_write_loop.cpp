// fuzz_write_loop.cpp - libFuzzer target: the write loop of __libc_fatal against fuzzed results.
// SPDX-License-Identifier: MIT
//
// The input's first half scripts the write results, one byte each; the
// second half is the message.  Linked with the shipped object whose
// primitives are renamed, as in scripted_test; each run's calls are
// recorded, and a trace that breaks a rule of check_trace() in scripted.h
// traps.

#include "libc_fatal.h"

#include "scripted.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <setjmp.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
  const uint8_t *script;
  size_t script_length;
  size_t calls;
  const char *message;
  std::vector<Event> events;
  int error_number;
};

Run run;
sigjmp_buf abort_jump;

} // namespace

// Script byte: 0-63 EINTR, 64-127 zero, 128-253 take up to (byte - 127) bytes,
// 254 EIO, 255 EAGAIN.  Past the script, everything offered is taken.
extern "C" ssize_t scripted_write(int fd, const void *buf, size_t count) {
  ssize_t result = static_cast<ssize_t>(count);
  int error = 0;
  if (run.calls < run.script_length) {
    const unsigned byte = run.script[run.calls++];
    if (byte < 64) {
      result = -1;
      error = EINTR;
    } else if (byte < 128) {
      result = 0;
    } else if (byte >= 254) {
      result = -1;
      error = byte == 254 ? EIO : EAGAIN;
    } else if (count > byte - 127) {
      result = byte - 127;
    }
  }
  if (result < 0)
    run.error_number = error;
  run.events.push_back(
      {Call::write, fd, static_cast<const char *>(buf) - run.message, count, result, error});
  return result;
}

extern "C" int *scripted_errno_location() {
  run.events.push_back({Call::errno_read, 0, 0, 0, 0, 0});
  return &run.error_number;
}

extern "C" void scripted_abort() {
  run.events.push_back({Call::abort, 0, 0, 0, 0, 0});
  siglongjmp(abort_jump, 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const size_t script_length = size / 2;
  const std::string message(reinterpret_cast<const char *>(data) + script_length,
                            size - script_length);
  run.script = data;
  run.script_length = script_length;
  run.calls = 0;
  run.message = message.c_str();
  run.events.clear();
  if (sigsetjmp(abort_jump, 0) == 0)
    __libc_fatal(run.message);
  const std::string broken = check_trace(run.events, strlen(message.c_str()), STDERR_FILENO);
  if (!broken.empty()) {
    fprintf(stderr, "fuzz_write_loop: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
