// small_stack_test.cpp - the first call of __libc_fatal in a lazily linked program, on a small
// stack above a guard page. SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "small_stack.h"

#include <gtest/gtest.h>

#include <csignal>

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

// Each death test runs in a new process, so the call is its first.
TEST(LibcFatalSmallStackDeathTest, FirstCallOnASmallStack) {
  EXPECT_EXIT(run_on_small_stack(report, stack_size), KilledBySignal(SIGABRT), Eq(message));
}

} // namespace
