// platform_test.cpp - __libc_fatal against the real kernel and C library.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "child.h"
#include "zero_bound.h"

#include "emulator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    EXPECT_EXIT(__libc_fatal(c.message.c_str()), KilledBySignal(SIGABRT),
                wrote_exactly(c.expected));
  }
}

TEST(LibcFatalDeathTest, NullMessageAbortsSilently) {
  EXPECT_EXIT(__libc_fatal(nullptr), KilledBySignal(SIGABRT), wrote_exactly(""));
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
    EXPECT_EXIT(__libc_fatal(message), KilledBySignal(SIGABRT),
                wrote_exactly(std::string(length, 'p')));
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
      KilledBySignal(SIGABRT), wrote_exactly("cancelled thread\n"));
}

TEST(LibcFatalPipeTest, OneMebibyteThroughAPipeComesOutWhole) {
  // Far more than a pipe holds: the one blocking write waits for the reader
  // until it has taken every byte.
  const std::string message = long_message(1 << 20);
  ChildResult r = run_child([&] { __libc_fatal(message.c_str()); });
  EXPECT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
  EXPECT_EQ(r.output.size(), message.size());
  EXPECT_TRUE(r.output == message) << "the bytes differ";
}

// What reaches the reader when descriptor 2 refuses the writing.
enum class Output {
  nothing,
  prefix, // some of the message, from its start, but not all
};

// A memfd sealed against writing: each write on it fails with EPERM, an
// errno value below EINTR's.
int sealed_memfd() {
  const int fd = memfd_create("sealed", MFD_ALLOW_SEALING);
  if (fd >= 0 && fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(LibcFatalPipeTest, DescriptorTwoRefuses) {
  const std::string message = long_message(1 << 20);
  const int sealed = sealed_memfd();
  ASSERT_GE(sealed, 0) << strerror(errno);
  ASSERT_EQ(write(sealed, "x", 1), -1);
  ASSERT_EQ(errno, EPERM) << "a sealed memfd does not refuse a write with EPERM here";
  close(sealed);
  const struct {
    const char *name;
    void (*trouble)();
    bool read_after_exit; // the reader waits until the child has ended
    Output expected;
  } cases[] = {
      {"closed (EBADF)", [] { close(2); }, false, Output::nothing},
      {"read-only (EBADF)", [] { dup2(open("/dev/null", O_RDONLY), 2); }, false, Output::nothing},
      {"on /dev/full (ENOSPC)", [] { dup2(open("/dev/full", O_WRONLY), 2); }, false,
       Output::nothing},
      {"non-blocking pipe that fills (EAGAIN)",
       [] { fcntl(2, F_SETFL, fcntl(2, F_GETFL) | O_NONBLOCK); }, true, Output::prefix},
      {"pipe with no reader, SIGPIPE ignored (EPIPE)",
       [] {
         signal(SIGPIPE, SIG_IGN);
         int fds[2];
         if (pipe(fds) == 0) {
           close(fds[0]);
           dup2(fds[1], 2);
         }
       },
       false, Output::nothing},
      {"sealed memfd (EPERM)", [] { dup2(sealed_memfd(), 2); }, false, Output::nothing},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader;
    reader.after_exit = c.read_after_exit;
    ChildResult r = run_child(
        [&] {
          // A routine that retries an error it should stop on dies by
          // SIGALRM, rather than block the reader until ctest's timeout.
          alarm(10);
          c.trouble();
          __libc_fatal(message.c_str());
        },
        reader);
    EXPECT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
    switch (c.expected) {
    case Output::nothing:
      EXPECT_EQ(r.output, "");
      break;
    case Output::prefix:
      EXPECT_GT(r.output.size(), 0u);
      EXPECT_LT(r.output.size(), message.size());
      EXPECT_TRUE(message.compare(0, r.output.size(), r.output) == 0)
          << "the output is not a prefix of the message";
      break;
    }
  }
}

} // namespace

namespace {

constexpr unsigned zero_bound = libc_fatal::max_zero_writes;

// The target's seccomp audit arch, from its toolchain file; 0 where none
// is known, and the test skips.
#ifdef LIBC_FATAL_AUDIT_ARCH
constexpr uint32_t native_audit_arch = LIBC_FATAL_AUDIT_ARCH;
#else
constexpr uint32_t native_audit_arch = 0;
#endif

// Past this many answers the supervisor fails the write with EIO, so that a
// routine with no zero bound ends, and fails the count, instead of hanging.
constexpr unsigned runaway_answers = 8 * zero_bound;

struct Supervisor {
  std::atomic<int> listener{-1};
  std::atomic<unsigned> answers{0}; // in memory shared with the parent
};
Supervisor *supervisor;

// Answers every write on descriptor 2 of the filtered thread with 0.
void *answer_writes(void *) {
  int listener;
  while ((listener = supervisor->listener.load()) < 0)
    sched_yield();
  for (;;) {
    seccomp_notif request = {};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
      continue;
    seccomp_notif_resp response = {};
    response.id = request.id;
    if (supervisor->answers.fetch_add(1) >= runaway_answers)
      response.error = -EIO;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
}

// Makes the kernel hand every write on descriptor 2 of the calling thread
// to a listener, whose descriptor it returns; -1 with errno if refused.
int filter_writes_on_2() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_audit_arch, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog filter = {static_cast<unsigned short>(std::size(program)), program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
    return -1;
  return static_cast<int>(
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

constexpr int refused_status = 77;

TEST(LibcFatalKernelTest, GivesUpAfterTheBoundOfZeroResults) {
  if (native_audit_arch == 0)
    GTEST_SKIP() << "no seccomp audit arch is known for this target: set libc_fatal_audit_arch in "
                    "its toolchain file";
  void *shared =
      mmap(nullptr, sizeof(Supervisor), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  supervisor = new (shared) Supervisor;
  ChildResult r = run_child([] {
    // The supervisor thread starts before the filter, which binds only the
    // thread that installs it, and so is not filtered itself.
    pthread_t thread;
    pthread_create(&thread, nullptr, answer_writes, nullptr);
    const int listener = filter_writes_on_2();
    if (listener < 0) {
      const std::string reason = std::string("seccomp is refused here: ") + strerror(errno);
      ssize_t ignored = write(2, reason.data(), reason.size());
      (void)ignored;
      _exit(refused_status);
    }
    supervisor->listener = listener;
    __libc_fatal("never written\n");
  });
  if (WIFEXITED(r.status) && WEXITSTATUS(r.status) == refused_status)
    GTEST_SKIP() << r.output;
  EXPECT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(supervisor->answers.load(), zero_bound) << "writes answered with 0";
  munmap(shared, sizeof(Supervisor));
}

} // namespace
