// hostile_test.cpp - __libc_fatal when the rest of the process and its descriptor 2 are in trouble.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "child.h"

#include "emulator.h"
#include "stack_overflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits.h>
#include <pthread.h>
#include <set>
#include <signal.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using testing::KilledBySignal;

// Counts, in memory shared with the parent, the signals the child took.
std::atomic<unsigned> *interruptions;

void count_interruption(int) { interruptions->fetch_add(1, std::memory_order_relaxed); }

TEST(LibcFatalHostileTest, InterruptedAndShortWritesIntoASlowPipe) {
  void *shared = mmap(nullptr, sizeof(std::atomic<unsigned>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  interruptions = new (shared) std::atomic<unsigned>(0);
  // Not a multiple of the page size: with one, a routine that offers the
  // original length again, instead of the rest, still passes.
  const std::string message = long_message((4 << 20) + 1001);

  // The reader takes 16 KiB every millisecond; a timer interrupts the child
  // every 2 ms with a handler installed without SA_RESTART, so its writes
  // return short counts and EINTR.  (SIGUSR1: SIGALRM is the child's
  // deadline.)
  Reader slow;
  slow.chunk = 16384;
  slow.pause_us = 1000;
  ChildResult r = run_child(
      [&] {
        struct sigaction action = {};
        action.sa_handler = count_interruption;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(SIGUSR1, &action, nullptr);
        sigevent event = {};
        event.sigev_notify = SIGEV_SIGNAL;
        event.sigev_signo = SIGUSR1;
        timer_t timer;
        timer_create(CLOCK_MONOTONIC, &event, &timer);
        const itimerspec every_2ms = {{0, 2000000}, {0, 2000000}};
        timer_settime(timer, 0, &every_2ms, nullptr);
        __libc_fatal(message.c_str());
      },
      slow);

  EXPECT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
  EXPECT_EQ(r.output.size(), message.size());
  EXPECT_TRUE(r.output == message) << "the output is not the message exactly once";
  EXPECT_GT(interruptions->load(), 10u) << "the writes were hardly interrupted";
  munmap(shared, sizeof(std::atomic<unsigned>));
}

void return_from_handler(int) {}

TEST(LibcFatalHostileDeathTest, CallersSignalStateCannotStopTheAbort) {
  const struct {
    const char *name;
    void (*setup)();
  } cases[] = {
      {"SIGABRT handler that returns", [] { signal(SIGABRT, return_from_handler); }},
      {"SIGABRT blocked",
       [] {
         sigset_t abrt;
         sigemptyset(&abrt);
         sigaddset(&abrt, SIGABRT);
         sigprocmask(SIG_BLOCK, &abrt, nullptr);
       }},
      {"SIGABRT ignored", [] { signal(SIGABRT, SIG_IGN); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          limit_child();
          c.setup();
          __libc_fatal("fatal: caller's signal state\n");
        },
        KilledBySignal(SIGABRT), wrote_exactly("fatal: caller's signal state\n"));
  }
}

constexpr char overflow_message[] = "fatal: stack overflow\n";

void report_overflow(int) { __libc_fatal(overflow_message); }

// The alternate stack: the kernel's signal frame, which takes about
// _SC_MINSIGSTKSZ, and what the handler and the report take besides, with
// room to spare (bench/README.md's alternate-stack table, from each
// target's own kernel); AddressSanitizer's redzones and interceptors take
// more (GCC 12, x86_64: 2560 B falls short, 3072 B holds).  Where
// sigaltstack takes no stack that small (the table's ppc64el), the
// smallest it takes, to 1 KiB.
#ifdef __SANITIZE_ADDRESS__
constexpr size_t report_stack = 4096;
#else
constexpr size_t report_stack = 2048;
#endif
constexpr size_t largest_alternate_stack = 64 * 1024;

TEST(LibcFatalHostileDeathTest, FromASignalHandlerOnASmallAlternateStack) {
  EXPECT_EXIT(
      {
        limit_child();
        stack_t alternate = {};
        alternate.ss_sp = mmap(nullptr, largest_alternate_stack, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (alternate.ss_sp == MAP_FAILED)
          _exit(2);
        alternate.ss_size = static_cast<size_t>(sysconf(_SC_MINSIGSTKSZ)) + report_stack;
        while (sigaltstack(&alternate, nullptr) != 0) {
          if (errno != ENOMEM || alternate.ss_size >= largest_alternate_stack)
            _exit(3);
          alternate.ss_size += 1024;
        }
        struct sigaction action = {};
        action.sa_handler = report_overflow;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK;
        sigaction(SIGSEGV, &action, nullptr);
        overflow_stack(0);
      },
      KilledBySignal(SIGABRT), wrote_exactly(overflow_message));
}

// Threads released together, each with its own message of at most PIPE_BUF
// bytes: the kernel writes each whole or not at all.
constexpr int racing_threads = 8;
constexpr size_t racing_length = PIPE_BUF / 2;

std::string racing_message(int thread) {
  std::string message = "thread " + std::to_string(thread) + ": ";
  message.resize(racing_length - 1, static_cast<char>('a' + thread));
  return message + "\n";
}

pthread_barrier_t start_line;

void *race_to_report(void *message) {
  pthread_barrier_wait(&start_line);
  __libc_fatal(static_cast<const std::string *>(message)->c_str());
}

TEST(LibcFatalHostileTest, ThreadsReportingAtOnceWriteWholeMessages) {
  std::vector<std::string> messages;
  for (int i = 0; i < racing_threads; ++i)
    messages.push_back(racing_message(i));
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ChildResult r = run_child([&] {
      pthread_barrier_init(&start_line, nullptr, racing_threads);
      pthread_t threads[racing_threads];
      for (int i = 0; i < racing_threads; ++i)
        pthread_create(&threads[i], nullptr, race_to_report, &messages[static_cast<size_t>(i)]);
      pthread_join(threads[0], nullptr);
    });
    // A round that did not end by abort ends the test: the next ones would
    // each wait out the child's alarm.
    ASSERT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
    ASSERT_GE(r.output.size(), racing_length) << "no message";
    ASSERT_EQ(r.output.size() % racing_length, 0u) << "a message was cut";
    std::set<std::string> seen;
    for (size_t at = 0; at < r.output.size(); at += racing_length) {
      const std::string piece = r.output.substr(at, racing_length);
      EXPECT_NE(std::find(messages.begin(), messages.end(), piece), messages.end())
          << "mixed or cut: " << piece;
      EXPECT_TRUE(seen.insert(piece).second) << "written twice: " << piece;
    }
  }
}

} // namespace
