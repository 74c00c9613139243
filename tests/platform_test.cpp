// platform_test.cpp - __libc_fatal against the real kernel and C library.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "child.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testing::Eq;
using testing::KilledBySignal;

TEST(LibcFatalDeathTest, WritesExactlyTheBytesBeforeTheNul) {
  const struct {
    const char *name;
    std::string message; // may hold a NUL; the routine gets message.c_str()
    std::string expected;
  } cases[] = {
      {"line", "fatal: out of memory\n", "fatal: out of memory\n"},
      {"no newline added", "no newline", "no newline"},
      {"bytes from 0x80", "\x80\xc3\xa9\xfe\xff", "\x80\xc3\xa9\xfe\xff"},
      {"control bytes", "\x01\x02\t\r\x1b[0m\x7f\n", "\x01\x02\t\r\x1b[0m\x7f\n"},
      {"bytes after the NUL", std::string("shown\0hidden\n", 13), "shown"},
      {"empty", "", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(__libc_fatal(c.message.c_str()), KilledBySignal(SIGABRT), Eq(c.expected));
  }
}

TEST(LibcFatalDeathTest, NullMessageAbortsSilently) {
  EXPECT_EXIT(__libc_fatal(nullptr), KilledBySignal(SIGABRT), Eq(""));
}

TEST(LibcFatalDeathTest, AbortsWhenStandardErrorTakesNothing) {
  const struct {
    const char *name;
    void (*redirect)();
  } cases[] = {
      {"descriptor 2 closed", [] { close(2); }},
      {"descriptor 2 on /dev/full", [] { dup2(open("/dev/full", O_WRONLY), 2); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          c.redirect();
          __libc_fatal("nowhere to go\n");
        },
        KilledBySignal(SIGABRT), Eq(""));
  }
}

TEST(LibcFatalDeathTest, MessageEndingAtTheEndOfAPage) {
  // The NUL is the last byte before an inaccessible page: measuring the
  // message must not touch that page.
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void *map = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(map, MAP_FAILED);
  char *guard = static_cast<char *>(map) + page;
  ASSERT_EQ(mprotect(guard, page, PROT_NONE), 0);
  for (const size_t length : {size_t{0}, size_t{1}, size_t{15}, size_t{63}, page - 1}) {
    SCOPED_TRACE("length " + std::to_string(length));
    char *message = guard - length - 1;
    memset(message, 'p', length);
    message[length] = '\0';
    EXPECT_EXIT(__libc_fatal(message), KilledBySignal(SIGABRT), Eq(std::string(length, 'p')));
  }
  munmap(map, 2 * page);
}

TEST(LibcFatalDeathTest, PendingCancellationDoesNotStopTheReport) {
  // Without cancellation disabled the thread would be cancelled inside the
  // write, and the process would exit 0 from the join.
  EXPECT_EXIT(
      {
        pthread_t thread;
        pthread_create(
            &thread, nullptr,
            [](void *) -> void * {
              pthread_cancel(pthread_self());
              __libc_fatal("cancelled thread\n");
            },
            nullptr);
        pthread_join(thread, nullptr);
        _exit(0);
      },
      KilledBySignal(SIGABRT), Eq("cancelled thread\n"));
}

TEST(LibcFatalPipeTest, OneMebibyteThroughAPipeComesOutWhole) {
  // Far more than a pipe holds: the kernel takes it in many short writes.
  std::string message(1 << 20, '\0');
  for (size_t i = 0; i < message.size(); ++i)
    message[i] = static_cast<char>('a' + i % 26);
  ChildResult r = run_child([&] { __libc_fatal(message.c_str()); });
  ASSERT_TRUE(WIFSIGNALED(r.status)) << "status " << r.status;
  EXPECT_EQ(WTERMSIG(r.status), SIGABRT);
  EXPECT_EQ(r.output.size(), message.size());
  EXPECT_TRUE(r.output == message) << "the bytes differ";
}

} // namespace
