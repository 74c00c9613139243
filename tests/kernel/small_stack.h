// small_stack.h - run a function on a small stack right above an inaccessible page.
// SPDX-License-Identifier: MIT
#ifndef LIBC_FATAL_TESTS_SMALL_STACK_H
#define LIBC_FATAL_TESTS_SMALL_STACK_H

#include <cstddef>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

// Runs BODY on SIZE bytes of stack right above an inaccessible page, so that
// an overflow faults at once.  The process exits with status 2 where the
// stack cannot be made, and with 3 if BODY returns.
[[noreturn]] inline void run_on_small_stack(void (*body)(), size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t pages = (size + page - 1) / page;
  void *map =
      mmap(nullptr, (pages + 1) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED || mprotect(map, page, PROT_NONE) != 0)
    _exit(2);
  static ucontext_t caller;
  static ucontext_t small;
  getcontext(&small);
  small.uc_stack.ss_sp = static_cast<char *>(map) + page;
  small.uc_stack.ss_size = size;
  small.uc_link = &caller;
  makecontext(&small, body, 0);
  swapcontext(&caller, &small);
  _exit(3);
}

#endif // LIBC_FATAL_TESTS_SMALL_STACK_H
