// scripted.cpp - the scripted primitives that the renamed shipped object calls: each call recorded,
// each write's result from the program's own script.
// SPDX-License-Identifier: MIT

#include "scripted.h"

#include <cstddef>
#include <setjmp.h>
#include <sys/types.h>

Record record;
sigjmp_buf scripted_abort_jump;

extern "C" ssize_t scripted_write(int fd, const void *buf, size_t count) {
  const Result r = scripted_next(fd, buf, count);
  if (r.value < 0)
    record.error_number = r.error;
  record.events.push_back(
      {Call::write, fd, static_cast<const char *>(buf) - record.message, count, r.value, r.error});
  return r.value;
}

extern "C" int *scripted_errno_location() {
  record.events.push_back({Call::errno_read, 0, 0, 0, 0, 0});
  return &record.error_number;
}

// Never returns: it jumps back into the program that called __libc_fatal.
extern "C" void scripted_abort() {
  record.events.push_back({Call::abort, 0, 0, 0, 0, 0});
  siglongjmp(scripted_abort_jump, 1);
}
