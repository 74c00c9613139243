// libc_fatal.cpp - __libc_fatal: write a message to standard error, then abort.
// SPDX-License-Identifier: MIT

// The definition is the plain name: the version script and the archive's
// build give it its node (CMakeLists.txt).
#define LIBC_FATAL_UNVERSIONED
#include "libc_fatal.h"

#include "zero_bound.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

// The C library's own write(2) entry; no public header declares it.  Not
// write(): a program, a tracer or a sanitizer may define its own write,
// and none of those should run on a fatal path; the reserved name is the
// C library's alone.
extern "C" ssize_t __write(int fd, const void *buf, size_t count);

// Internal linkage as static constexpr, not an unnamed namespace, which the
// model checker's C++ front end does not take (tests/proof/proof.sh).
static constexpr int stderr_fd = 2;
// A 32-bit kernel refuses a larger count with EINVAL where a 64-bit one
// trims it: offer at most this, and the rest after it is taken.
static constexpr size_t max_offer = SSIZE_MAX;

extern "C" void __libc_fatal(const char *message) {
  // write(2) is a cancellation point: a pending cancellation request would
  // end the thread inside it, silently and without abort.  The process is
  // ending, so the old state is never restored, and Linux lets us not ask
  // for it: no local, a smaller frame.
  pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);

  const char *cursor = message;
  // (A size_t zero, not 0: the model checker's C++ front end would give
  // the expression int's type, and cut the lengths it checks.)
  size_t remaining = message != nullptr ? strlen(message) : static_cast<size_t>(0);
  unsigned zero_writes = 0;
  while (remaining != 0) {
    const ssize_t taken = __write(stderr_fd, cursor, remaining < max_offer ? remaining : max_offer);
    if (taken > 0) {
      cursor += taken;
      remaining -= static_cast<size_t>(taken);
      zero_writes = 0;
    } else if (taken == 0) {
      if (++zero_writes == libc_fatal::max_zero_writes) {
        break;
      }
    } else if (*__errno_location() != EINTR) {
      break;
    }
  }
  abort();
}
