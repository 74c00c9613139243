// platform_test.cpp - __libc_fatal against the real kernel and C library.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "audit_arch.h"
#include "child.h"
#include "huge_message.h"
#include "zero_bound.h"

#include "emulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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
    EXPECT_EXIT(
        {
          limit_child();
          __libc_fatal(c.message.c_str());
        },
        KilledBySignal(SIGABRT), wrote_exactly(c.expected));
  }
}

TEST(LibcFatalDeathTest, NullMessageAbortsSilently) {
  EXPECT_EXIT(
      {
        limit_child();
        __libc_fatal(nullptr);
      },
      KilledBySignal(SIGABRT), wrote_exactly(""));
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
    EXPECT_EXIT(
        {
          limit_child();
          __libc_fatal(message);
        },
        KilledBySignal(SIGABRT), wrote_exactly(std::string(length, 'p')));
  }
  munmap(map, 2 * page);
}

TEST(LibcFatalDeathTest, PendingCancellationDoesNotStopTheReport) {
  // Without cancellation disabled the thread would be cancelled inside the
  // write, and the process would exit 0 from the join.
  EXPECT_EXIT(
      {
        limit_child();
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

// What a new pipe holds (F_GETPIPE_SZ): 16 pages by default, 64 KiB where
// a page is 4 KiB and 1 MiB where it is 64 KiB; 0 where it cannot be told.
size_t pipe_capacity() {
  int fds[2];
  if (pipe(fds) != 0)
    return 0;
  const int size = fcntl(fds[1], F_GETPIPE_SZ);
  close(fds[0]);
  close(fds[1]);
  return size > 0 ? static_cast<size_t>(size) : 0;
}

// What the child saw, kept in memory shared with the parent: errno as
// abort finds it (seen by a SIGABRT handler that returns, so that abort
// still ends the child), which the routine leaves as the failed write set
// it; and the SIGPIPEs caught, one for each write on a pipe with no
// reader.  Both show the write primitive's error convention wherever the
// kernel can refuse a write, under qemu-user too.
struct Seen {
  int error = -1;
  int sigpipes = 0;
};
Seen *seen;

void record_errno_at_abort() {
  struct sigaction action = {};
  action.sa_handler = [](int) { seen->error = errno; };
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, nullptr);
}

TEST(LibcFatalPipeTest, DescriptorTwoRefuses) {
  // Twice what descriptor 2's pipe holds, so that the non-blocking row
  // fills it before the message ends.
  const size_t capacity = pipe_capacity();
  ASSERT_GT(capacity, 0u) << "F_GETPIPE_SZ: " << strerror(errno);
  const std::string message = long_message(2 * capacity);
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
    int error;    // errno at abort
    int sigpipes; // SIGPIPEs caught: the writes on a pipe with no reader
  } cases[] = {
      {"closed (EBADF)", [] { close(2); }, false, Output::nothing, EBADF, 0},
      {"read-only (EBADF)", [] { dup2(open("/dev/null", O_RDONLY), 2); }, false, Output::nothing,
       EBADF, 0},
      {"on /dev/full (ENOSPC)", [] { dup2(open("/dev/full", O_WRONLY), 2); }, false,
       Output::nothing, ENOSPC, 0},
      {"non-blocking pipe that fills (EAGAIN)",
       [] { fcntl(2, F_SETFL, fcntl(2, F_GETFL) | O_NONBLOCK); }, true, Output::prefix, EAGAIN, 0},
      {"pipe with no reader, SIGPIPE caught (EPIPE)",
       [] {
         struct sigaction action = {};
         action.sa_handler = [](int) { ++seen->sigpipes; };
         sigemptyset(&action.sa_mask);
         sigaction(SIGPIPE, &action, nullptr);
         int fds[2];
         if (pipe(fds) == 0) {
           close(fds[0]);
           dup2(fds[1], 2);
         }
       },
       false, Output::nothing, EPIPE, 1},
      {"sealed memfd (EPERM)", [] { dup2(sealed_memfd(), 2); }, false, Output::nothing, EPERM, 0},
  };
  void *page =
      mmap(nullptr, sizeof(Seen), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED) << strerror(errno);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    seen = new (page) Seen;
    Reader reader;
    reader.after_exit = c.read_after_exit;
    ChildResult r = run_child(
        [&] {
          record_errno_at_abort();
          c.trouble();
          errno = 0;
          __libc_fatal(message.c_str());
        },
        reader);
    EXPECT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
    EXPECT_EQ(seen->error, c.error) << "errno at abort is not the failed write's";
    EXPECT_EQ(seen->sigpipes, c.sigpipes) << "writes on the pipe with no reader";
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
  munmap(page, sizeof(Seen));
}

#if LIBC_FATAL_HUGE_MESSAGE_FITS
// The bytes this process's writes have taken so far, wchar of
// /proc/self/io; -1 where it cannot be read.  Async-signal-safe.
long long bytes_written() {
  const int fd = open("/proc/self/io", O_RDONLY);
  if (fd < 0)
    return -1;
  char text[512];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0)
    return -1;
  text[n] = '\0';
  const char *digit = strstr(text, "wchar: ");
  if (digit == nullptr)
    return -1;
  long long count = 0;
  for (digit += strlen("wchar: "); *digit >= '0' && *digit <= '9'; ++digit)
    count = count * 10 + (*digit - '0');
  return count;
}

// What the child counted, in memory shared with the parent.
struct Counted {
  long long before = -1;   // bytes written before the call
  long long at_abort = -1; // and when SIGABRT came
};
Counted *counted;

// A 32-bit kernel refuses a count above SSIZE_MAX with EINVAL, where a
// 64-bit one, i386 programs' included, takes part of it: on either, every
// byte of a message longer than that must be taken.  /dev/null takes them
// without reading them, and the kernel counts them: the SIGABRT handler
// reads the count and returns, and abort() still ends the process.
TEST(LibcFatalKernelTest, MessageLongerThanSsizeMaxIsTakenWhole) {
  if (bytes_written() < 0)
    GTEST_SKIP() << "no /proc/self/io here, which counts the bytes written";
  HugeMessage huge(huge_length);
  if (huge.message() == nullptr)
    GTEST_SKIP() << "no message of " << huge_length << " bytes can be made here: " << huge.why;
  void *shared =
      mmap(nullptr, sizeof(Counted), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  counted = new (shared) Counted;
  ChildResult r = run_child([&] {
    // Measuring and writing 2 GiB takes seconds, under an emulator more.
    alarm(60);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 2) < 0)
      _exit(2);
    struct sigaction action = {};
    action.sa_handler = [](int) { counted->at_abort = bytes_written(); };
    sigaction(SIGABRT, &action, nullptr);
    counted->before = bytes_written();
    __libc_fatal(huge.message());
  });
  EXPECT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
  EXPECT_EQ(r.output, "");
  ASSERT_GE(counted->before, 0);
  ASSERT_GE(counted->at_abort, 0) << "SIGABRT's handler did not run";
  EXPECT_EQ(counted->at_abort - counted->before, static_cast<long long>(huge_length))
      << "bytes taken by /dev/null";
  munmap(shared, sizeof(Counted));
}
#endif

} // namespace

namespace {

constexpr unsigned zero_bound = libc_fatal::max_zero_writes;

// What the supervisor answers a write on descriptor 2 with: a count (the
// write returns it and writes nothing), -ERRNO (it fails so), or
// carry_out (the kernel carries the write out, as if unfiltered).
constexpr long carry_out = LONG_MIN;
constexpr size_t max_answers = 48;

// Past this many answers the supervisor fails the write with EIO, so that a
// routine with no zero bound ends, and fails the count, instead of hanging.
constexpr unsigned runaway_answers = 8 * zero_bound;

// In memory shared with the parent.
struct Supervisor {
  std::atomic<int> listener{-1};
  std::atomic<unsigned> answers{0};
  long script[max_answers]; // the answers in order; the last repeats; none: 0
  size_t script_length = 0;
  // Set by the child where the kernel refuses the filter, with the reason:
  // here, and not in its status or output, which the routine could forge.
  std::atomic<bool> refused{false};
  char refusal[256] = {};
};
Supervisor *supervisor;

long next_answer(unsigned call) {
  if (supervisor->script_length == 0)
    return 0;
  return supervisor->script[std::min<size_t>(call, supervisor->script_length - 1)];
}

// Answers every write on descriptor 2 of the filtered thread from the script.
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
    const unsigned call = supervisor->answers.fetch_add(1);
    const long answer = next_answer(call);
    if (call >= runaway_answers)
      response.error = -EIO;
    else if (answer == carry_out)
      response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    else if (answer < 0)
      response.error = static_cast<int>(answer);
    else
      response.val = answer;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
}

// The low 32 bits of the first system-call argument, which the filter
// compares with 2: seccomp_data holds it as 64 bits in the kernel's byte
// order, so on a big-endian one (s390x) the low half comes second.
constexpr uint32_t first_argument_low =
    offsetof(seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);

// Makes the kernel hand every write on descriptor 2 of the calling thread
// to a listener, whose descriptor it returns; -1 with errno if refused.
int filter_writes_on_2() {
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_audit_arch, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, first_argument_low),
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

// The kernel's own results, as a supervisor scripts them: how many writes
// the routine makes and what reaches descriptor 2.  Only a supervisor makes
// a real write return zero, or a count that it did not write.
TEST(LibcFatalKernelTest, WriteResultsFromASeccompSupervisor) {
  if (native_audit_arch == 0)
    GTEST_SKIP() << "no seccomp audit arch is known for this target: add its ABI to "
                    "tests/kernel/audit_arch.h";
  constexpr char fatal[] = "fatal\n";
  std::vector<long> eintr_then_all(40, -EINTR);
  eintr_then_all.push_back(carry_out);
  const struct {
    const char *name;
    const char *message;
    std::vector<long> answers;
    unsigned expected_writes;
    std::string expected_output;
  } rows[] = {
      {"zero for ever: the bound", "never written\n", {0}, zero_bound, ""},
      {"null message: no write", nullptr, {}, 0, ""},
      {"carried out: one write", fatal, {carry_out}, 1, fatal},
      {"1 byte, then the rest", fatal, {1, carry_out}, 2, "atal\n"},
      {"zero, 1 byte, then zero for ever: the bound after the byte",
       fatal,
       {0, 1, 0},
       zero_bound + 2,
       ""},
      {"EPERM: no write after it", fatal, {-EPERM, carry_out}, 1, ""},
      {"EINTR 40 times: not zeros", fatal, eintr_then_all, 41, fatal},
  };
  void *shared =
      mmap(nullptr, sizeof(Supervisor), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  std::string refused; // why, where the kernel refuses the filter
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_LE(row.answers.size(), max_answers);
    supervisor = new (shared) Supervisor;
    std::copy(row.answers.begin(), row.answers.end(), supervisor->script);
    supervisor->script_length = row.answers.size();
    ChildResult r = run_child([&] {
      // The supervisor thread starts before the filter, which binds only
      // the thread that installs it, and so is not filtered itself.
      pthread_t thread;
      pthread_create(&thread, nullptr, answer_writes, nullptr);
      const int listener = filter_writes_on_2();
      if (listener < 0) {
        snprintf(supervisor->refusal, sizeof supervisor->refusal, "seccomp is refused here: %s",
                 strerror(errno));
        supervisor->refused = true;
        _exit(refused_status);
      }
      supervisor->listener = listener;
      __libc_fatal(row.message);
    });
    if (supervisor->refused) {
      ASSERT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == refused_status)
          << "status " << r.status;
      refused = supervisor->refusal;
      break;
    }
    EXPECT_TRUE(killed_by_abort(r.status)) << "status " << r.status;
    EXPECT_EQ(supervisor->answers.load(), row.expected_writes) << "writes on descriptor 2";
    EXPECT_EQ(r.output, row.expected_output);
  }
  munmap(shared, sizeof(Supervisor));
  if (!refused.empty())
    GTEST_SKIP() << refused;
}

} // namespace
