// noheap_test.cpp - __libc_fatal with a heap that traps and with stderr's stdio lock held.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "allocator_shim.h"
#include "child.h"
#include "emulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <unistd.h>

namespace {

// Once armed, any heap call ends the process with this exit status, the
// same way on every architecture and compiler (a trap instruction raises
// SIGILL on some and SIGTRAP on others).
constexpr int heap_trap_status = 86;
std::atomic<bool> heap_armed{false};

} // namespace

void on_heap_call() {
  if (heap_armed.load(std::memory_order_relaxed))
    _exit(heap_trap_status);
}

namespace {

using testing::KilledBySignal;

std::atomic<bool> lock_held{false};

void *hold_stderr_lock(void *) {
  flockfile(stderr);
  lock_held = true;
  for (;;)
    pause();
}

void hold_stderr_lock_for_good() {
  pthread_t holder;
  pthread_create(&holder, nullptr, hold_stderr_lock, nullptr);
  while (!lock_held)
    sched_yield();
}

TEST(LibcFatalNoHeapDeathTest, NeedsNoHeapAndNoStdioLock) {
  const struct {
    const char *name;
    bool trap_heap;
    bool lock_stderr;
  } cases[] = {
      {"heap traps", true, false},
      {"stderr's stdio lock held by another thread", false, true},
      {"both", true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          limit_child();
          if (c.lock_stderr)
            hold_stderr_lock_for_good();
          heap_armed = c.trap_heap;
          __libc_fatal("fatal: heap corrupted\n");
        },
        KilledBySignal(SIGABRT), wrote_exactly("fatal: heap corrupted\n"));
  }
}

// The trap works: an allocation once armed ends the process.
TEST(LibcFatalNoHeapDeathTest, ArmedHeapTraps) {
  EXPECT_EXIT(
      {
        heap_armed = true;
        void *volatile sink = malloc(16);
        (void)sink;
      },
      testing::ExitedWithCode(heap_trap_status), wrote_exactly(""));
}

} // namespace
