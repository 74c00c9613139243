/* stack_overflow.h - overflow the stack for certain, for the tests and the benchmark of a report
 * from a SIGSEGV handler; C and C++ alike.
 * SPDX-License-Identifier: MIT */
#ifndef LIBC_FATAL_TESTS_STACK_OVERFLOW_H
#define LIBC_FATAL_TESTS_STACK_OVERFLOW_H

/* Never cleared: it only keeps the compiler from seeing a recursion without
 * end. */
static volatile int keep_recursing = 1;

/* Each frame holds a buffer the compiler cannot drop, and the recursion is
 * not a tail call, so that every call takes more stack, until the guard
 * page below the stack is hit. */
__attribute__((noinline)) static int overflow_stack(int depth) {
  volatile char frame[512];
  frame[0] = (char)depth;
  if (keep_recursing)
    return overflow_stack(depth + 1) + frame[0];
  return frame[0];
}

#endif /* LIBC_FATAL_TESTS_STACK_OVERFLOW_H */
