// scripted.h - the scripted primitives of the renamed shipped object, and the rules a recorded call
// trace keeps. SPDX-License-Identifier: MIT
#ifndef LIBC_FATAL_TESTS_SCRIPTED_H
#define LIBC_FATAL_TESTS_SCRIPTED_H

#include "zero_bound.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <setjmp.h>
#include <string>
#include <sys/types.h>
#include <vector>

// The tests link a copy of the shipped object in which the routine's calls
// to __write, __errno_location and abort are renamed to these, so that only
// the routine under test sees them.
extern "C" ssize_t scripted_write(int fd, const void *buf, size_t count);
extern "C" int *scripted_errno_location();
extern "C" [[noreturn]] void scripted_abort();

constexpr unsigned zero_bound = libc_fatal::max_zero_writes;
// The most one write may offer: a 32-bit kernel refuses more.
constexpr size_t max_offer = SSIZE_MAX;

enum class Call { write, errno_read, abort };

// One call the routine made.
struct Event {
  Call call;
  int fd;           // of a write
  ptrdiff_t offset; // of the buffer a write offered, from the message's start
  size_t count;     // offered
  ssize_t result;   // what the write returned
  int error;        // its errno, with a result of -1
};

// What the scripted primitives (scripted.cpp) record of one report.
struct Record {
  const char *message = nullptr; // the message the routine was given
  std::vector<Event> events;
  int error_number = 0; // the errno that scripted_errno_location points at
};
extern Record record;
// Where scripted_abort jumps back to: it never returns.
extern sigjmp_buf scripted_abort_jump;

// What one scripted write returns: a count, zero, or -1 with an errno value.
struct Result {
  ssize_t value;
  int error;
};
// The result of the routine's next write, offered COUNT bytes at BUF on FD:
// each program that links scripted.cpp scripts its own.
Result scripted_next(int fd, const void *buf, size_t count);

// The rules every trace keeps, for a message of LENGTH bytes written to
// descriptor FD (the routine's is standard error's, STDERR_FILENO):
//   - each write is on FD, starts at the first byte not taken and
//     offers all the rest, but never more than SSIZE_MAX;
//   - errno is read right after each failed write, and only then;
//   - no write follows a failure other than EINTR, or the zero bound;
//   - abort comes exactly once, and last;
//   - the writing stops only when done, on such a failure or at the bound.
// Returns "" when they hold, otherwise the first rule broken.
inline std::string check_trace(const std::vector<Event> &trace, size_t length, int fd) {
  size_t taken = 0;
  unsigned zeros = 0; // since the last write that took bytes
  bool failed = false;
  bool errno_due = false;
  size_t aborts = 0;
  for (size_t i = 0; i < trace.size(); ++i) {
    const Event &e = trace[i];
    const std::string at = "call " + std::to_string(i) + ": ";
    if (aborts != 0)
      return at + "a call after abort";
    if (errno_due != (e.call == Call::errno_read))
      return at + (errno_due ? "a failed write is not followed by an errno read"
                             : "errno read other than right after a failed write");
    errno_due = false;
    switch (e.call) {
    case Call::errno_read:
      break;
    case Call::abort:
      ++aborts;
      break;
    case Call::write:
      if (failed)
        return at + "a write after a failure other than EINTR";
      if (zeros == zero_bound)
        return at + "a write after " + std::to_string(zero_bound) + " zero results";
      if (e.fd != fd)
        return at + "a write on descriptor " + std::to_string(e.fd) + ", not " + std::to_string(fd);
      if (e.offset != static_cast<ptrdiff_t>(taken))
        return at + "starts at byte " + std::to_string(e.offset) +
               ", not at the first not taken, " + std::to_string(taken);
      if (e.count > max_offer)
        return at + "offers " + std::to_string(e.count) + " bytes, more than SSIZE_MAX";
      if (e.count != std::min(length - taken, max_offer))
        return at + "offers " + std::to_string(e.count) + " bytes, not all the rest, " +
               std::to_string(length - taken) + " (at most SSIZE_MAX)";
      if (e.result > 0) {
        taken += static_cast<size_t>(e.result);
        zeros = 0;
      } else if (e.result == 0) {
        ++zeros;
      } else {
        errno_due = true;
        failed = e.error != EINTR;
      }
      break;
    }
  }
  if (aborts == 0)
    return "no abort at the end";
  if (taken != length && !failed && zeros != zero_bound)
    return "gave up early: " + std::to_string(taken) + " of " + std::to_string(length) +
           " bytes taken";
  return "";
}

#endif // LIBC_FATAL_TESTS_SCRIPTED_H
