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

// The script of one run; the calls are recorded in record (scripted.h).
struct Run {
  const uint8_t *script;
  size_t script_length;
  size_t calls;
};

Run run;

} // namespace

// Script byte: 0-63 EINTR, 64-127 zero, 128-253 take up to (byte - 127) bytes,
// 254 EIO, 255 EAGAIN.  Past the script, everything offered is taken.
Result scripted_next(int, const void *, size_t count) {
  Result r = {static_cast<ssize_t>(count), 0};
  if (run.calls < run.script_length) {
    const unsigned byte = run.script[run.calls++];
    if (byte < 64) {
      r = {-1, EINTR};
    } else if (byte < 128) {
      r = {0, 0};
    } else if (byte >= 254) {
      r = {-1, byte == 254 ? EIO : EAGAIN};
    } else if (count > byte - 127) {
      r = {static_cast<ssize_t>(byte - 127), 0};
    }
  }
  return r;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const size_t script_length = size / 2;
  const std::string message(reinterpret_cast<const char *>(data) + script_length,
                            size - script_length);
  run.script = data;
  run.script_length = script_length;
  run.calls = 0;
  record.message = message.c_str();
  record.events.clear();
  if (sigsetjmp(scripted_abort_jump, 0) == 0)
    __libc_fatal(record.message);
  const std::string broken = check_trace(record.events, strlen(message.c_str()), STDERR_FILENO);
  if (!broken.empty()) {
    fprintf(stderr, "fuzz_write_loop: %s\n", broken.c_str());
    __builtin_trap();
  }
  return 0;
}
