// small_stack_test.cpp - the first call of __libc_fatal, in a program linked as users are told to,
// on a small stack above a guard page. SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "child.h"
#include "emulator.h"
#include "small_stack.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>
#include <unistd.h>

namespace {

using testing::KilledBySignal;

// Between what a first call bound ahead needs and what a lazy one needs,
// from the target's toolchain file: a call that runs the dynamic linker's
// lazy resolver overflows into the guard page.
constexpr size_t stack_size = LIBC_FATAL_SMALL_STACK;

constexpr char message[] = "fatal: on a small stack\n";

void report() { __libc_fatal(message); }

// Each death test runs in a new process, so the call is its first.
TEST(LibcFatalSmallStackDeathTest, FirstCallOnASmallStack) {
  EXPECT_EXIT(
      {
        limit_child();
        run_on_small_stack(report, stack_size);
      },
      KilledBySignal(SIGABRT), wrote_exactly(message));
}

} // namespace
