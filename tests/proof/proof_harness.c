/* proof_harness.c - the model checker's harness for __libc_fatal: platform models, properties. */
/* SPDX-License-Identifier: MIT */
/*
 * Built by tests/proof/proof.sh with CBMC's goto-cc, and linked with
 * src/libc_fatal.cpp as it stands.  The routine's five primitives are
 * models here, so that none has a body from the checker's library, and
 * each holds only what the routine relies on: __write takes any count
 * from none to all it is offered, or fails with any errno;
 * __errno_location gives the thread's errno; strlen gives the message's
 * length; pthread_setcancelstate records the state; abort does not return.
 * Each model checks the routine's side of the contract where the routine
 * calls it; proof.sh checks that the routine reaches no other function.
 *
 * Set by tests/proof/proof.sh:
 *   MAX_ZERO_WRITES  the routine's bound on zero results (src/zero_bound.h)
 *   UNBOUNDED        set: any length, any run of results (the loop's
 *                    invariant, src/libc_fatal.loop.json, stands for every
 *                    number of turns)
 *   MAX_LENGTH       the longest message (bounded runs)
 *   MAX_WRITES       the most writes a path may make (paths past it are cut)
 *   MAX_EINTR        the most interrupted writes a path may have
 *   ZERO_FOREVER     set: every write returns zero, but one at most that is
 *                    interrupted
 *   TRICKLE          set: every write takes one byte or none
 *   CAP              set: SSIZE_MAX is shrunk, and a capped write must be reached
 */
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>

void __libc_fatal(const char *message);

/* The paths each run must reach: goals of the cover run (--cover cover),
 * nothing in the bounded run that checks the properties; in an unbounded
 * run, whose contract instrumentation drops cover goals, an assertion
 * that the path is not there, which proof.sh requires to be refuted. */
#ifdef COVER
#define REACHABLE(condition) __CPROVER_cover(condition)
#elif defined(UNBOUNDED)
#define REACHABLE(condition) __CPROVER_assert(!(condition), "reachable: " #condition)
#else
#define REACHABLE(condition)
#endif

size_t nondet_size_t(void);
ssize_t nondet_ssize_t(void);
int nondet_int(void);
char nondet_char(void);
_Bool nondet_bool(void);

/* The models' state: every one set by main, since a contract-instrumented
 * run starts each static with any value.  The loop's invariant names them
 * (src/libc_fatal.loop.json). */
static const char *message;
static size_t length;
static size_t taken;
static unsigned writes;
static unsigned zeros;
static unsigned interruptions;
static int measured;
static int cancel_disabled;
static int last_failed;
static int hard_error;
static int all_positive;
static int zero_seen;
static int capped;
static int thread_errno;
static int errno_set;

int pthread_setcancelstate(int state, int *old) {
  __CPROVER_assert(writes == 0 && !measured, "cancellation is set first");
  __CPROVER_assert(old == NULL, "no old state is asked for");
  cancel_disabled = state == PTHREAD_CANCEL_DISABLE;
  return 0;
}

size_t strlen(const char *s) {
  __CPROVER_assert(s == message && message != NULL, "strlen measures the message, not null");
  __CPROVER_assert(!measured && writes == 0, "the message is measured once, before any write");
  measured = 1;
  return length;
}

int *__errno_location(void) {
  __CPROVER_assert(last_failed, "errno is read only after a failed write");
  return &thread_errno;
}

ssize_t __write(int fd, const void *buf, size_t count) {
  __CPROVER_assert(fd == 2, "every write is to descriptor 2");
  __CPROVER_assert(cancel_disabled, "cancellation is disabled before the first write");
  __CPROVER_assert(!hard_error, "no write after an error other than EINTR");
  __CPROVER_assert(zeros < MAX_ZERO_WRITES, "no write after the bound of zero results");
  __CPROVER_assert(measured, "the message is measured before the first write");
  __CPROVER_assert((const char *)buf == message + taken,
                   "each write starts at the first byte not taken");
  size_t rest = length - taken;
  __CPROVER_assert(rest != 0, "no write once nothing remains");
  __CPROVER_assert(count == (rest < (size_t)SSIZE_MAX ? rest : (size_t)SSIZE_MAX),
                   "each write offers the rest, at most SSIZE_MAX");
  __CPROVER_assert(count == 0 || __CPROVER_r_ok(buf, count),
                   "each write offers bytes of the message");
  capped |= count < rest;
  writes++;
#if defined(ZERO_FOREVER)
  ssize_t result = interruptions == 0 && nondet_bool() ? -1 : 0;
#elif defined(TRICKLE)
  __CPROVER_assume(writes <= MAX_WRITES);
  ssize_t result = nondet_bool() ? 1 : 0;
#else
#ifndef UNBOUNDED
  __CPROVER_assume(writes <= MAX_WRITES);
#endif
  ssize_t result = nondet_ssize_t();
  __CPROVER_assume(result >= -1 && result <= (ssize_t)count);
#endif
  last_failed = result < 0;
  if (result > 0) {
    taken += (size_t)result;
    zeros = 0;
  } else if (result == 0) {
    zeros++;
    zero_seen = 1;
    all_positive = 0;
  } else {
    all_positive = 0;
#ifdef ZERO_FOREVER
    thread_errno = EINTR;
#else
    thread_errno = nondet_int();
#endif
    errno_set = thread_errno;
    if (thread_errno == EINTR) {
      interruptions++;
#ifndef UNBOUNDED
      __CPROVER_assume(interruptions <= MAX_EINTR);
#endif
    } else {
      hard_error = 1;
    }
  }
  return result;
}

/* A byte of the message, anywhere in it, and its value before the call:
 * the routine writes none of it. */
static size_t probe;
static char probed;

/* The bytes taken are the message's first ones, in order and each once:
 * every write starts at the first byte not taken and takes at most what
 * it is offered (above). */
void abort(void) {
  __CPROVER_assert(cancel_disabled, "cancellation is still disabled at abort");
  __CPROVER_assert(message == NULL || measured, "a message is measured");
  __CPROVER_assert(taken <= length, "no byte past the message is taken");
  __CPROVER_assert(!all_positive || taken == length,
                   "a run of positive results writes the whole message");
  __CPROVER_assert(hard_error || zeros == MAX_ZERO_WRITES || taken == length,
                   "the writing stops early only on a hard error or the zero bound");
  __CPROVER_assert(thread_errno == errno_set, "errno is left as the last failed write set it");
#if !defined(ZERO_FOREVER) && !defined(TRICKLE)
  __CPROVER_assert(message == NULL || message[probe] == probed, "the message is unchanged");
#endif
#if defined(ZERO_FOREVER)
  __CPROVER_assert(length == 0 || writes == MAX_ZERO_WRITES + interruptions,
                   "a descriptor that takes nothing gets the bound's writes, and an interruption "
                   "does not count");
  REACHABLE(length > 0 && writes == MAX_ZERO_WRITES);
  REACHABLE(length > 0 && interruptions > 0 && zeros == MAX_ZERO_WRITES);
#elif defined(TRICKLE)
  REACHABLE(zero_seen && taken == length && length > 1);
  REACHABLE(taken > 0 && taken < length);
#elif defined(UNBOUNDED)
  /* Any number of turns: each way the writing ends, after each kind of
   * result, and messages as long as the memory model holds. */
  REACHABLE(message == NULL);
  REACHABLE(taken == length && length > 0 && all_positive);
  REACHABLE(hard_error && taken > 0 && taken < length);
  REACHABLE(zeros == MAX_ZERO_WRITES && taken < length);
  REACHABLE(interruptions > 0 && taken == length && length > 0);
  REACHABLE(zero_seen && taken == length && length > 0);
  REACHABLE(taken == length && length >= __CPROVER_max_malloc_size / 2);
#else
  REACHABLE(message == NULL);
  REACHABLE(taken == length && length > 0 && writes == 1);
  REACHABLE(hard_error && taken > 0 && taken < length);
  REACHABLE(interruptions == MAX_EINTR && taken == length && length > 0);
  REACHABLE(zero_seen && taken == length && length > 0);
#endif
#ifdef CAP
  REACHABLE(capped && taken == length);
#endif
  __CPROVER_assume(0);
}

int main(void) {
  taken = 0;
  writes = 0;
  zeros = 0;
  interruptions = 0;
  measured = 0;
  cancel_disabled = 0;
  last_failed = 0;
  hard_error = 0;
  all_positive = 1;
  zero_seen = 0;
  capped = 0;
  thread_errno = nondet_int();
  errno_set = thread_errno;
  probe = 0;
  probed = 0;
  if (nondet_bool()) {
    message = NULL;
    length = 0;
  } else {
    length = nondet_size_t();
#ifdef UNBOUNDED
    /* Every length the checker's memory model holds an object of. */
    __CPROVER_assume(length < __CPROVER_max_malloc_size);
#else
    __CPROVER_assume(length <= MAX_LENGTH);
#endif
    char *text = malloc(length + 1);
    __CPROVER_assume(text != NULL);
    /* Bounded, every byte is set, none a NUL; unbounded, the bytes are
     * any, and strlen's model says where the message ends. */
#ifndef UNBOUNDED
    for (size_t i = 0; i < length; i++) {
      text[i] = nondet_char();
      __CPROVER_assume(text[i] != 0);
    }
#endif
    text[length] = 0;
    message = text;
    probe = nondet_size_t();
    __CPROVER_assume(probe <= length);
    probed = text[probe];
  }
  __libc_fatal(message);
  __CPROVER_assert(0, "__libc_fatal never returns");
  return 0;
}
