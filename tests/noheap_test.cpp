// noheap_test.cpp - __libc_fatal with a heap that traps and with stderr's stdio lock held.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "emulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <unistd.h>

// The C library's allocator, under the names it also exports.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *ptr, size_t size);
extern "C" void *__libc_memalign(size_t alignment, size_t size);
extern "C" void __libc_free(void *ptr);

namespace {

// Once armed, any heap call ends the process with this exit status, the
// same way on every architecture and compiler (a trap instruction raises
// SIGILL on some and SIGTRAP on others).
constexpr int heap_trap_status = 86;
std::atomic<bool> heap_armed{false};

void *checked(void *ptr) {
  if (heap_armed.load(std::memory_order_relaxed))
    _exit(heap_trap_status);
  return ptr;
}

} // namespace

// The whole program's allocator, operator new's included.
extern "C" void *malloc(size_t size) { return checked(__libc_malloc(size)); }
extern "C" void *calloc(size_t count, size_t size) { return checked(__libc_calloc(count, size)); }
extern "C" void *realloc(void *ptr, size_t size) { return checked(__libc_realloc(ptr, size)); }
extern "C" void *memalign(size_t alignment, size_t size) {
  return checked(__libc_memalign(alignment, size));
}
extern "C" void *aligned_alloc(size_t alignment, size_t size) {
  return checked(__libc_memalign(alignment, size));
}
extern "C" void *valloc(size_t size) {
  return checked(__libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size));
}
extern "C" int posix_memalign(void **out, size_t alignment, size_t size) {
  void *ptr = checked(__libc_memalign(alignment, size));
  if (ptr == nullptr)
    return ENOMEM;
  *out = ptr;
  return 0;
}
extern "C" void free(void *ptr) {
  checked(nullptr);
  __libc_free(ptr);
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
