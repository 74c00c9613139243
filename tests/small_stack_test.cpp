// small_stack_test.cpp - the first call of __libc_fatal in a lazily linked program, on a small
// stack above a guard page. SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

using testing::Eq;
using testing::KilledBySignal;

// Bound ahead, the call and abort need about 0.4 KiB of stack.  The
// dynamic linker's lazy resolver, were it to run for the first call, needs
// far more on x86_64 (1.6 to 2 KiB), but only a little more on i386: these
// sizes let the one pass and make the other overflow into the guard page.
#if defined(__x86_64__)
constexpr size_t stack_size = 1024;
#else
constexpr size_t stack_size = 512;
#endif

constexpr char message[] = "fatal: on a small stack\n";

void report() { __libc_fatal(message); }

// Runs report on STACK_SIZE bytes right above an inaccessible page.
void report_on_small_stack() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED || mprotect(map, page, PROT_NONE) != 0)
    _exit(2);
  static ucontext_t caller;
  static ucontext_t small;
  getcontext(&small);
  small.uc_stack.ss_sp = static_cast<char *>(map) + page;
  small.uc_stack.ss_size = stack_size;
  small.uc_link = &caller;
  makecontext(&small, report, 0);
  swapcontext(&caller, &small);
  _exit(3);
}

// Each death test runs in a new process, so the call is its first.
TEST(LibcFatalSmallStackDeathTest, FirstCallOnASmallStack) {
  EXPECT_EXIT(report_on_small_stack(), KilledBySignal(SIGABRT), Eq(message));
}

} // namespace
