/* rows.c - __libc_fatal in real processes on the real kernel, with the C library this program is
 * built against: one table of rows, each run in a child whose descriptor 2 the row sets up.
 * SPDX-License-Identifier: MIT
 *
 * Usage: rows [GROUP...]            the rows of those groups (none: every row)
 *        rows --except GROUP...   every row but those groups'
 *
 * C, so that the same table runs with every C library the project builds
 * for, musl's included, which Debian gives no C++ library: with each
 * library file, with the library's own write primitive, natively, under
 * qemu-user and on each target's own kernel (tests/kernel/CMakeLists.txt).
 * Each row forks a child whose descriptor 2 is the write end of a pipe
 * this process reads; the row's setup runs in the child, then the call.
 * What the child saw (errno at abort, signals, the supervisor's answers)
 * is kept in memory shared with this process, never in the child's output
 * or status, which the routine could forge.
 *
 * Prints "ok: GROUP: ROW" or "FAIL: GROUP: ROW: WHY" for each row, and
 * "SKIP: GROUP: WHY" for a group that cannot run here; exits 1 where a row
 * failed, else 77 where a group was skipped, the reason on the last line,
 * else 0. */
#define _GNU_SOURCE /* memfd_create, F_GETPIPE_SZ */
#include "libc_fatal.h"
#include "this_library.h"

#include "audit_arch.h"
#include "huge_message.h"
#include "stack_overflow.h"
#include "zero_bound.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <setjmp.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

/* ---- What a child may take, and what it saw. ---- */

/* child_seconds, so that a routine that hangs fails in seconds, by
 * SIGALRM, rather than at ctest's timeout; child_file_bytes written to a
 * file, so that one that never stops writing fails at once, by SIGXFSZ. */
enum { child_seconds = 10 };
static const rlim_t child_file_bytes = (rlim_t)1 << 20;

/* What the supervisor answers a write on descriptor 2 with: a count (the
 * write returns it and writes nothing), -ERRNO (it fails so), or carry_out
 * (the kernel carries the write out, as if unfiltered). */
#define carry_out LONG_MIN
enum { max_answers = 48 };
/* Past this many answers the supervisor fails the write with EIO, so that a
 * routine with no zero bound ends, and fails the count, instead of hanging. */
#define zero_bound LIBC_FATAL_MAX_ZERO_WRITES
#define runaway_answers (8 * zero_bound)

/* Each field is written by one thread at a time: a signal handler of the
 * child's one thread, the supervisor's thread, or the child before or after
 * it.  volatile, then, and no atomics, which some targets (armel) have only
 * through a library that musl's builds do not link. */
struct seen {
  int error;                       /* errno as a SIGABRT handler that returns found it */
  volatile int sigpipes;           /* SIGPIPEs caught */
  volatile unsigned interruptions; /* the timer's signals caught */
  long long before;                /* bytes written (/proc/self/io) before the call */
  long long at_abort;              /* and when SIGABRT came */
  /* The seccomp supervisor's side. */
  volatile int listener;
  volatile unsigned answers;
  long script[max_answers]; /* the answers in order; the last repeats; none: 0 */
  size_t script_length;
  volatile int refused; /* set, with the reason, where the kernel refuses the filter */
  char refusal[256];
  int cancel_state; /* the thread's cancellation state after the report, where a row reads it */
};
static struct seen *seen;

/* ---- The messages. ---- */

/* A message of LENGTH bytes, none of them NUL, with no period shorter than
 * 251 bytes, so that a repeated or dropped piece would show. */
static char *long_message(size_t length) {
  char *message = malloc(length + 1);
  if (message == NULL) {
    perror("rows: malloc");
    exit(1);
  }
  for (size_t i = 0; i < length; ++i)
    message[i] = (char)('!' + i % 251 % 94);
  message[length] = '\0';
  return message;
}

/* What a new pipe holds (F_GETPIPE_SZ): 16 pages by default, 64 KiB where
 * a page is 4 KiB and 1 MiB where it is 64 KiB; 0 where it cannot be told. */
static size_t pipe_capacity(void) {
  int fds[2];
  if (pipe(fds) != 0)
    return 0;
  const int size = fcntl(fds[1], F_GETPIPE_SZ);
  close(fds[0]);
  close(fds[1]);
  return size > 0 ? (size_t)size : 0;
}

/* Twice what descriptor 2's pipe holds, so that a non-blocking pipe fills
 * before the message ends. */
static const char *twice_a_pipe(void) {
  static char *message;
  if (message == NULL)
    message = long_message(2 * pipe_capacity());
  return message;
}

/* Far more than a pipe holds: the one blocking write waits for the reader
 * until it has taken every byte. */
static const char *one_mebibyte(void) {
  static char *message;
  if (message == NULL)
    message = long_message((size_t)1 << 20);
  return message;
}

/* Not a multiple of the page size: with one, a routine that offers the
 * original length again, instead of the rest, still passes. */
static const char *four_mebibytes_and_more(void) {
  static char *message;
  if (message == NULL)
    message = long_message(((size_t)4 << 20) + 1001);
  return message;
}

/* A message whose NUL is the last byte before an inaccessible page:
 * measuring it must not touch that page. */
static const char *at_page_end(size_t length) {
  static char *guard;
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  if (guard == NULL) {
    char *map = mmap(NULL, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED || mprotect(map + page, page, PROT_NONE) != 0) {
      perror("rows: the guard page");
      exit(1);
    }
    guard = map + page;
  }
  if (length == SIZE_MAX)
    length = page - 1;
  char *message = guard - length - 1;
  memset(message, 'p', length);
  message[length] = '\0';
  return message;
}
static const char *page_end_0(void) { return at_page_end(0); }
static const char *page_end_1(void) { return at_page_end(1); }
static const char *page_end_15(void) { return at_page_end(15); }
static const char *page_end_63(void) { return at_page_end(63); }
static const char *page_end_whole_page(void) { return at_page_end(SIZE_MAX); }

/* ---- Descriptor 2 in trouble: each run in the child. ---- */

/* A memfd sealed against writing: each write on it fails with EPERM, an
 * errno value below EINTR's. */
static int sealed_memfd(void) {
  const int fd = memfd_create("sealed", MFD_ALLOW_SEALING);
  if (fd >= 0 && fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

/* errno as abort finds it, seen by a SIGABRT handler that returns (abort
 * still ends the child): the routine leaves it as the failed write set it.
 * Installed where the row checks it, before the row's setup. */
static void record_errno(int signal_number) {
  (void)signal_number;
  seen->error = errno;
}

static void close_2(void) { close(2); }
static void read_only_2(void) { dup2(open("/dev/null", O_RDONLY), 2); }
static void dev_full_2(void) { dup2(open("/dev/full", O_WRONLY), 2); }
static void non_blocking_2(void) { fcntl(2, F_SETFL, fcntl(2, F_GETFL) | O_NONBLOCK); }
static void count_sigpipe(int signal_number) {
  (void)signal_number;
  ++seen->sigpipes;
}
static void no_reader_2(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = count_sigpipe;
  sigemptyset(&action.sa_mask);
  sigaction(SIGPIPE, &action, NULL);
  int fds[2];
  if (pipe(fds) == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
  }
}
static void sealed_2(void) { dup2(sealed_memfd(), 2); }

/* A memfd made before the fork, which a row's setup puts on descriptor 2:
 * what the routine wrote there is read from it once the child has ended. */
static int side_fd = -1;
static void side_2(void) { dup2(side_fd, 2); }

/* Descriptor 2 a pipe with no reader, SIGPIPE at its default, ignored,
 * or blocked in the calling thread. */
static void no_reader(void) {
  int fds[2];
  if (pipe(fds) != 0)
    _exit(3);
  close(fds[0]);
  dup2(fds[1], 2);
}
static void no_reader_ignored(void) {
  signal(SIGPIPE, SIG_IGN);
  no_reader();
}
static void block_sigpipe(void) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, NULL);
}
static void no_reader_blocked(void) {
  block_sigpipe();
  no_reader();
}

/* A file on descriptor 2 that may grow to 4 KiB (RLIMIT_FSIZE), SIGXFSZ at
 * its default or ignored. */
static void small_file_limit(void) {
  const struct rlimit limit = {4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
  side_2();
}
static void small_file_limit_ignored(void) {
  signal(SIGXFSZ, SIG_IGN);
  small_file_limit();
}

#ifdef __i386__
/* A file opened without O_LARGEFILE (the system call itself: the C library
 * may add it), 10 bytes short of 2 GiB; sparse, and gone once closed. */
static void file_without_large_file_support(void) {
  char name[] = "/tmp/rows-non-lfs-XXXXXX";
  const int made = mkstemp(name);
  const int fd = (int)syscall(SYS_open, name, O_WRONLY);
  unlink(name);
  if (made < 0 || fd < 0 || lseek(fd, 0x7ffffff6, SEEK_SET) != 0x7ffffff6)
    _exit(3);
  dup2(fd, 2);
}
#endif

/* A terminal on descriptor 2: a pseudo-terminal's slave, whose master this
 * process opens before the fork and reads once the child has ended;
 * cooked as a new one is, raw, or with its output stopped (the child then
 * waits for ever: a timer's SIGALRM ends it after a tenth of a second). */
static int terminal_master = -1;
static char terminal_name[128];
static int terminal_2(void) {
  const int fd = open(terminal_name, O_WRONLY | O_NOCTTY);
  if (fd < 0 || dup2(fd, 2) != 2)
    _exit(3);
  return fd;
}
static void cooked_terminal_2(void) { terminal_2(); }
static void raw_terminal_2(void) {
  struct termios mode;
  const int fd = terminal_2();
  if (tcgetattr(fd, &mode) != 0)
    _exit(3);
  cfmakeraw(&mode);
  if (tcsetattr(fd, TCSANOW, &mode) != 0)
    _exit(3);
}
static void stopped_terminal_2(void) {
  const struct itimerval a_tenth = {{0, 0}, {0, 100000}};
  if (tcflow(terminal_2(), TCOOFF) != 0 || setitimer(ITIMER_REAL, &a_tenth, NULL) != 0)
    _exit(3);
}

/* A datagram socket that takes at most 4 KiB at once. */
static void small_datagram_socket(void) {
  int fds[2];
  const int size = 4096;
  if (socketpair(AF_UNIX, SOCK_DGRAM, 0, fds) != 0 ||
      setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0)
    _exit(3);
  dup2(fds[1], 2);
}

/* A stream socket that nobody reads, whose writes time out after 50 ms. */
static void timed_out_socket(void) {
  int fds[2];
  const int size = 4096;
  const struct timeval timeout = {0, 50000};
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0 ||
      setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0 ||
      setsockopt(fds[1], SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0)
    _exit(3);
  dup2(fds[1], 2);
}

/* ---- The caller's signal state. ---- */

static void return_from_handler(int signal_number) { (void)signal_number; }
static void abrt_handler_returns(void) { signal(SIGABRT, return_from_handler); }
static void abrt_blocked(void) {
  sigset_t abrt;
  sigemptyset(&abrt);
  sigaddset(&abrt, SIGABRT);
  sigprocmask(SIG_BLOCK, &abrt, NULL);
}
static void abrt_ignored(void) { signal(SIGABRT, SIG_IGN); }

/* A SIGABRT handler that reports again, installed without SA_RESETHAND:
 * what then happens is the C library's abort (the man page's CAVEATS).  The
 * overflow that may end it is left to the kernel's default. */
static const char *nested_message;
static void report_again(int signal_number) {
  (void)signal_number;
  __libc_fatal(nested_message);
}
static void from_a_reporting_handler(const char *message) {
  nested_message = message;
  /* A stack of 256 KiB at most, which a nesting fills in a few dozen
   * reports rather than thousands (the kernel grows the stack no further). */
  struct rlimit stack;
  if (getrlimit(RLIMIT_STACK, &stack) == 0) {
    stack.rlim_cur = 256 * 1024;
    setrlimit(RLIMIT_STACK, &stack);
  }
  signal(SIGSEGV, SIG_DFL);
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = report_again;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, NULL);
  __libc_fatal(message);
}

/* ---- Interrupted and short writes. ---- */

/* A timer interrupts the child every 2 ms with a handler installed without
 * SA_RESTART, so that its writes into a slow pipe return short counts and
 * EINTR.  (SIGUSR1: SIGALRM is the child's deadline.) */
static void count_interruption(int signal_number) {
  (void)signal_number;
  ++seen->interruptions;
}
static void interrupting_timer(void) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = count_interruption;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, NULL);
  struct sigevent event;
  memset(&event, 0, sizeof event);
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGUSR1;
  timer_t timer;
  const struct itimerspec every_2ms = {{0, 2000000}, {0, 2000000}};
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 ||
      timer_settime(timer, 0, &every_2ms, NULL) != 0)
    _exit(3);
}

/* ---- Calls made other than from the child's main thread. ---- */

/* Without cancellation disabled the thread would be cancelled inside the
 * write, and the process would exit 0 from the join. */
static void *cancelled_thread(void *message) {
  pthread_cancel(pthread_self());
  __libc_fatal((const char *)message);
  return NULL;
}
static void from_a_cancelled_thread(const char *message) {
  pthread_t thread;
  if (pthread_create(&thread, NULL, cancelled_thread, (void *)message) != 0)
    _exit(3);
  pthread_join(thread, NULL);
}

/* SIGPIPE blocked in another thread alone: the signal of the write's EPIPE
 * goes to the writing thread. */
static void *block_sigpipe_and_wait(void *started) {
  block_sigpipe();
  sem_post(started);
  pause();
  return NULL;
}
static void with_sigpipe_blocked_elsewhere(const char *message) {
  pthread_t thread;
  sem_t started;
  sem_init(&started, 0, 0);
  if (pthread_create(&thread, NULL, block_sigpipe_and_wait, &started) != 0)
    _exit(3);
  sem_wait(&started);
  no_reader();
  __libc_fatal(message);
}

/* Records the calling thread's cancellation state, then ends the child by
 * SIGABRT, as the report would have. */
static void record_cancel_state_and_abort(void) {
  int state;
  pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &state);
  seen->cancel_state = state;
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
  _exit(3);
}

/* A SIGABRT handler that jumps out of the report. */
static sigjmp_buf out_of_the_report;
static void jump_out(int signal_number) {
  (void)signal_number;
  siglongjmp(out_of_the_report, 1);
}
static void jumping_out_of_abort(const char *message) {
  if (sigsetjmp(out_of_the_report, 1) == 0) {
    signal(SIGABRT, jump_out);
    __libc_fatal(message);
  }
  record_cancel_state_and_abort();
}

/* A vfork child that reports: it shares its parent's thread, state
 * included, until it ends. */
static void from_a_vfork_child(const char *message) {
  const pid_t pid = vfork();
  if (pid == 0)
    __libc_fatal(message);
  if (pid < 0)
    _exit(3);
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT)
    _exit(3);
  record_cancel_state_and_abort();
}

/* Whether vfork here shares the parent's memory (qemu-user runs it as
 * fork). */
static int vfork_shares_memory(void) {
  static volatile int shared;
  shared = 0;
  const pid_t pid = vfork();
  if (pid == 0) {
    shared = 1;
    _exit(0);
  }
  int status;
  while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return shared;
}

/* Another thread calls exit(0) while the report waits on a full pipe:
 * once the pipe is full, whatever the load. */
static void *exit_soon(void *unused) {
  (void)unused;
  const int capacity = fcntl(2, F_GETPIPE_SZ);
  int held = 0;
  while (ioctl(2, FIONREAD, &held) == 0 && held < capacity)
    usleep(1000);
  exit(0);
}
static void racing_exit(const char *message) {
  pthread_t thread;
  if (pthread_create(&thread, NULL, exit_soon, NULL) != 0)
    _exit(3);
  __libc_fatal(message);
}

/* The alternate stack: the kernel's signal frame, which takes about its
 * minimum (AT_MINSIGSTKSZ, where the C library has no _SC_MINSIGSTKSZ), and
 * what the handler and the report take besides, with room to spare
 * (bench/README.md's alternate-stack table, from each target's own kernel);
 * AddressSanitizer's redzones and interceptors take more.  Where
 * sigaltstack takes no stack that small (the table's ppc64el), the
 * smallest it takes, to 1 KiB. */
#ifdef __SANITIZE_ADDRESS__
enum { report_stack = 4096 };
#else
enum { report_stack = 2048 };
#endif
enum { largest_alternate_stack = 64 * 1024 };
static const char *overflow_message;
static void report_overflow(int signal_number) {
  (void)signal_number;
  __libc_fatal(overflow_message);
}
static size_t signal_frame(void) {
#ifdef _SC_MINSIGSTKSZ
  return (size_t)sysconf(_SC_MINSIGSTKSZ);
#else
  const size_t frame = (size_t)getauxval(AT_MINSIGSTKSZ);
  return frame > MINSIGSTKSZ ? frame : MINSIGSTKSZ;
#endif
}
static void after_a_stack_overflow(const char *message) {
  stack_t alternate;
  memset(&alternate, 0, sizeof alternate);
  alternate.ss_sp = mmap(NULL, largest_alternate_stack, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (alternate.ss_sp == MAP_FAILED)
    _exit(2);
  alternate.ss_size = signal_frame() + report_stack;
  while (sigaltstack(&alternate, NULL) != 0) {
    if (errno != ENOMEM || alternate.ss_size >= largest_alternate_stack)
      _exit(3);
    alternate.ss_size += 1024;
  }
  overflow_message = message;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = report_overflow;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  sigaction(SIGSEGV, &action, NULL);
  overflow_stack(0);
}

/* Threads released together, each with its own message of at most
 * PIPE_BUF bytes: the kernel writes each whole or not at all. */
enum { racing_threads = 8, racing_length = PIPE_BUF / 2 };
static char racing_messages[racing_threads][racing_length + 1];
static pthread_barrier_t start_line;
static const char *racing_message_list(void) {
  for (int i = 0; i < racing_threads; ++i) {
    char *message = racing_messages[i];
    const int head = snprintf(message, racing_length, "thread %d: ", i);
    memset(message + head, 'a' + i, racing_length - 1 - (size_t)head);
    message[racing_length - 1] = '\n';
    message[racing_length] = '\0';
  }
  return racing_messages[0];
}
static void *race_to_report(void *message) {
  pthread_barrier_wait(&start_line);
  __libc_fatal((const char *)message);
  return NULL;
}
static void from_racing_threads(const char *message) {
  (void)message;
  pthread_t threads[racing_threads];
  pthread_barrier_init(&start_line, NULL, racing_threads);
  for (int i = 0; i < racing_threads; ++i)
    if (pthread_create(&threads[i], NULL, race_to_report, racing_messages[i]) != 0)
      _exit(3);
  pthread_join(threads[0], NULL);
}

/* ---- A count above SSIZE_MAX. ---- */

/* The bytes this process's writes have taken so far, wchar of
 * /proc/self/io; -1 where it cannot be read.  Async-signal-safe. */
static long long bytes_written(void) {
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
  if (digit == NULL)
    return -1;
  long long count = 0;
  for (digit += strlen("wchar: "); *digit >= '0' && *digit <= '9'; ++digit)
    count = count * 10 + (*digit - '0');
  return count;
}
static struct huge_message huge;
static const char *huge_text(void) {
  if (huge.message == NULL && huge.why[0] == '\0')
    huge = huge_message_make(huge_length);
  return huge.message;
}
static void count_at_abort(int signal_number) {
  (void)signal_number;
  seen->at_abort = bytes_written();
}
/* A 32-bit kernel refuses a count above SSIZE_MAX with EINVAL, where a
 * 64-bit one, i386 programs' included, takes part of it: on either, every
 * byte of a message longer than that must be taken.  /dev/null takes them
 * without reading them, and the kernel counts them: the SIGABRT handler
 * reads the count and returns, and abort still ends the process. */
static void into_dev_null_counted(void) {
  alarm(60); /* measuring and writing 2 GiB takes seconds, under an emulator more */
  const int null = open("/dev/null", O_WRONLY);
  if (null < 0 || dup2(null, 2) < 0)
    _exit(2);
  signal(SIGABRT, count_at_abort);
  seen->before = bytes_written();
}

/* ---- The seccomp supervisor. ---- */

static long next_answer(unsigned call) {
  if (seen->script_length == 0)
    return 0;
  return seen->script[call < seen->script_length ? call : seen->script_length - 1];
}

/* Answers every write on descriptor 2 of the filtered thread from the
 * script.  (ioctl through syscall: the C libraries declare its request
 * differently, musl's as an int, which these numbers overflow.) */
static void *answer_writes(void *unused) {
  (void)unused;
  int listener;
  while ((listener = seen->listener) < 0)
    sched_yield();
  for (;;) {
    struct seccomp_notif request;
    memset(&request, 0, sizeof request);
    if (syscall(SYS_ioctl, listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
      continue;
    struct seccomp_notif_resp response;
    memset(&response, 0, sizeof response);
    response.id = request.id;
    const unsigned call = seen->answers++;
    const long answer = next_answer(call);
    if (call >= runaway_answers)
      response.error = -EIO;
    else if (answer == carry_out)
      response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    else if (answer < 0)
      response.error = (int)answer;
    else
      response.val = answer;
    syscall(SYS_ioctl, listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
  }
  return NULL;
}

/* The low 32 bits of the first system-call argument, which the filter
 * compares with 2: seccomp_data holds it as 64 bits in the kernel's byte
 * order, so on a big-endian one (s390x) the low half comes second. */
#define first_argument_low                                                                         \
  (offsetof(struct seccomp_data, args[0]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0))

enum { refused_status = 77 };

/* Makes the kernel hand every write on descriptor 2 of the calling thread
 * to a listener, answered by a thread started before the filter, which
 * binds only the thread that installs it.  Where the kernel refuses, says
 * why in the shared memory and exits. */
static void supervised_writes(void) {
  pthread_t thread;
  if (pthread_create(&thread, NULL, answer_writes, NULL) != 0)
    _exit(3);
  struct sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_audit_arch, 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_write, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, first_argument_low),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const struct sock_fprog filter = {sizeof program / sizeof program[0], program};
  long listener = -1;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
    listener =
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
  if (listener < 0) {
    snprintf(seen->refusal, sizeof seen->refusal, "seccomp is refused here: %s", strerror(errno));
    seen->refused = 1;
    _exit(refused_status);
  }
  seen->listener = (int)listener;
}

/* ---- The system calls of a report. ---- */

/* The calls a report makes with this build's C library, as the man page
 * lists them (tests/kernel/CMakeLists.txt reads them from there): a seccomp
 * filter that lets these alone through must see a report end by SIGABRT
 * with the whole message, and one that leaves out any of them must kill
 * the process at that call. */
static const char report_syscalls[] = LIBC_FATAL_REPORT_SYSCALLS;
/* AddressSanitizer's runtime makes calls of its own (sigaltstack). */
#ifdef __SANITIZE_ADDRESS__
enum { report_calls_alone = 0 };
#else
enum { report_calls_alone = 1 };
#endif
static const struct {
  const char *name;
  long number;
} syscall_numbers[] = {
    {"write", SYS_write},   {"rt_sigprocmask", SYS_rt_sigprocmask},
    {"gettid", SYS_gettid}, {"getpid", SYS_getpid},
    {"tgkill", SYS_tgkill}, {"tkill", SYS_tkill},
};
enum { max_report_syscalls = sizeof syscall_numbers / sizeof syscall_numbers[0] };
static long allowed[max_report_syscalls];
static size_t allowed_count;

/* Lets the calls in allowed[] through, and kills the process at any other. */
static void allow_listed(void) {
  struct sock_filter program[max_report_syscalls + 6];
  size_t n = 0;
  program[n++] =
      (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch));
  program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, native_audit_arch, 1, 0);
  program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  program[n++] =
      (struct sock_filter)BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr));
  for (size_t i = 0; i < allowed_count; ++i)
    program[n++] = (struct sock_filter)BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, (uint32_t)allowed[i],
                                                (uint8_t)(allowed_count - i), 0);
  program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS);
  program[n++] = (struct sock_filter)BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  const struct sock_fprog filter = {(unsigned short)n, program};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
    snprintf(seen->refusal, sizeof seen->refusal, "seccomp is refused here: %s", strerror(errno));
    seen->refused = 1;
    _exit(refused_status);
  }
}

/* ---- The table. ---- */

/* What reaches the reader. */
enum output {
  the_message, /* the message's bytes before its NUL, exactly */
  given,       /* the row's expected bytes, exactly */
  nothing,
  prefix,  /* some of the message, from its start, but not all */
  pieces,  /* racing_messages, each whole, each at most once, one at least */
  repeats, /* the message, whole, .times times; 0: twice or more */
  anything,
};

#define answers(...)                                                                               \
  .script = {__VA_ARGS__}, .script_length = sizeof((long[]){__VA_ARGS__}) / sizeof(long)

struct row {
  const char *group;
  const char *name;
  const char *text;             /* the message; or */
  const char *(*message)(void); /* made, in this process, before the fork */
  void (*setup)(void);          /* in the child, before the call */
  void (*call)(const char *);   /* in the child, in place of the direct call */
  enum output output;
  const char *expected;     /* for given */
  size_t expected_length;   /* its length, NULs included */
  int error;                /* errno at abort; 0: not checked */
  int sigpipes;             /* SIGPIPEs caught */
  int read_after_exit;      /* the reader waits until the child has ended */
  size_t chunk;             /* bytes asked for by each read; 0: 64 KiB */
  unsigned pause_us;        /* sleep after each read */
  unsigned rounds;          /* runs of the row; 0: one */
  long script[max_answers]; /* the supervisor's answers (group seccomp) */
  size_t script_length;
  unsigned writes;            /* writes on descriptor 2, as the supervisor saw them */
  unsigned min_interruptions; /* timer signals caught, at least */
  int huge;                   /* the bytes /dev/null took must be huge_length */
  int signal;                 /* the signal that ends the child; 0: SIGABRT */
  int exits;                  /* the child exits with status 0 instead */
  int side;                   /* the output is side_fd's, not the pipe's */
  int unlimited_files;        /* no RLIMIT_FSIZE for the child */
  int cancel_disabled_after;  /* the child's thread finds cancellation disabled; -1: never looks */
  int terminal;               /* the output is the terminal's, read from its master */
  unsigned times;             /* for repeats */
  const char *c_library;      /* the row runs with this C library alone; NULL: with every one */
  int release_from;           /* and on this Debian release or a later one; 0: any */
  int release_below;          /* or on a release before this one; 0: any */
};

#define eintr_10 -EINTR, -EINTR, -EINTR, -EINTR, -EINTR, -EINTR, -EINTR, -EINTR, -EINTR, -EINTR
static const char fatal[] = "fatal\n";
static const char embedded_nul[] = "shown\0hidden\n";

static const struct row rows[] = {
    /* The message: exactly its bytes before the NUL, and none after. */
    {"messages", "line", "fatal: out of memory\n", .output = the_message},
    {"messages", "no newline added", "no newline", .output = the_message},
    {"messages", "bytes from 0x80", "\x80\xc3\xa9\xfe\xff", .output = the_message},
    {"messages", "control bytes", "\x01\x02\t\r\x1b[0m\x7f\n", .output = the_message},
    {"messages", "bytes after the NUL", embedded_nul, .output = given, .expected = "shown",
     .expected_length = 5},
    {"messages", "empty: no byte", "", .output = nothing},
    {"messages", "null: no byte", NULL, .output = nothing},
    {"messages", "NUL at a page's end, 0 bytes", .message = page_end_0, .output = the_message},
    {"messages", "NUL at a page's end, 1 byte", .message = page_end_1, .output = the_message},
    {"messages", "NUL at a page's end, 15 bytes", .message = page_end_15, .output = the_message},
    {"messages", "NUL at a page's end, 63 bytes", .message = page_end_63, .output = the_message},
    {"messages", "NUL at a page's end, a page less 1", .message = page_end_whole_page,
     .output = the_message},
    {"messages", "1 MiB through a pipe, whole", .message = one_mebibyte, .output = the_message},

    /* Descriptor 2 refuses: errno at abort is the failed write's, and no
     * write follows a failure. */
    {"descriptors", "closed (EBADF)", .message = twice_a_pipe, .setup = close_2, .output = nothing,
     .error = EBADF},
    {"descriptors", "read-only (EBADF)", .message = twice_a_pipe, .setup = read_only_2,
     .output = nothing, .error = EBADF},
    {"descriptors", "on /dev/full (ENOSPC)", .message = twice_a_pipe, .setup = dev_full_2,
     .output = nothing, .error = ENOSPC},
    {"descriptors", "non-blocking pipe that fills (EAGAIN)", .message = twice_a_pipe,
     .setup = non_blocking_2, .output = prefix, .error = EAGAIN, .read_after_exit = 1},
    {"descriptors", "pipe with no reader, SIGPIPE caught (EPIPE)", .message = twice_a_pipe,
     .setup = no_reader_2, .output = nothing, .error = EPIPE, .sigpipes = 1},
    {"descriptors", "sealed memfd (EPERM)", .message = twice_a_pipe, .setup = sealed_2,
     .output = nothing, .error = EPERM},
    {"descriptors", "closed, then a file took number 2: the message goes into it", fatal,
     .setup = side_2, .side = 1, .output = the_message},
    {"descriptors", "pipe with no reader, SIGPIPE at its default: SIGPIPE", fatal,
     .setup = no_reader, .output = nothing, .signal = SIGPIPE},
    {"descriptors", "pipe with no reader, SIGPIPE ignored (EPIPE)", fatal,
     .setup = no_reader_ignored, .output = nothing, .error = EPIPE},
    {"descriptors", "pipe with no reader, SIGPIPE blocked in the calling thread (EPIPE)", fatal,
     .setup = no_reader_blocked, .output = nothing, .error = EPIPE},
    {"descriptors", "a file past RLIMIT_FSIZE, SIGXFSZ at its default: SIGXFSZ",
     .message = twice_a_pipe, .setup = small_file_limit, .side = 1, .output = prefix,
     .signal = SIGXFSZ},
    {"descriptors", "a file past RLIMIT_FSIZE, SIGXFSZ ignored (EFBIG)", .message = twice_a_pipe,
     .setup = small_file_limit_ignored, .side = 1, .output = prefix, .error = EFBIG},
#ifdef __i386__
    {"descriptors", "a file without large-file support, at 2 GiB - 1 (EFBIG)",
     .message = twice_a_pipe, .setup = file_without_large_file_support, .unlimited_files = 1,
     .output = nothing, .error = EFBIG},
#endif
    {"descriptors", "a datagram socket smaller than the message (EMSGSIZE)",
     .message = twice_a_pipe, .setup = small_datagram_socket, .output = nothing, .error = EMSGSIZE},
    {"descriptors", "a socket nobody reads, with SO_SNDTIMEO (EAGAIN)", .message = twice_a_pipe,
     .setup = timed_out_socket, .output = nothing, .error = EAGAIN},

    /* The kernel's own results, as a supervisor scripts them: how many
     * writes the routine makes and what reaches descriptor 2.  Only a
     * supervisor makes a real write return zero, or a count that it did not
     * write. */
    {"seccomp", "zero for ever: the bound", "never written\n", .setup = supervised_writes,
     .output = nothing, answers(0), .writes = zero_bound},
    {"seccomp", "null message: no write", NULL, .setup = supervised_writes, .output = nothing,
     .writes = 0},
    {"seccomp", "carried out: one write", fatal, .setup = supervised_writes, .output = the_message,
     answers(carry_out), .writes = 1},
    {"seccomp", "1 byte, then the rest", fatal, .setup = supervised_writes, .output = given,
     .expected = "atal\n", .expected_length = 5, answers(1, carry_out), .writes = 2},
    {"seccomp", "zero, 1 byte, then zero for ever: the bound after the byte", fatal,
     .setup = supervised_writes, .output = nothing, answers(0, 1, 0), .writes = zero_bound + 2},
    {"seccomp", "EPERM: no write after it", fatal, .setup = supervised_writes, .output = nothing,
     answers(-EPERM, carry_out), .writes = 1, .error = EPERM},
    /* The edge of the kernel's error range: -4095 is an error, errno 4095
     * (the largest SECCOMP_RET_ERRNO gives), not a count. */
    {"seccomp", "errno 4095, the last error: no write after it", fatal, .setup = supervised_writes,
     .output = nothing, answers(-4095, carry_out), .writes = 1, .error = 4095},
    {"seccomp", "EINTR 40 times: not zeros", fatal, .setup = supervised_writes,
     .output = the_message, answers(eintr_10, eintr_10, eintr_10, eintr_10, carry_out),
     .writes = 41},

    /* The reader takes 16 KiB every millisecond while the timer interrupts
     * the writer every 2 ms. */
    {"timer", "interrupted and short writes into a slow pipe", .message = four_mebibytes_and_more,
     .setup = interrupting_timer, .output = the_message, .chunk = 16384, .pause_us = 1000,
     .min_interruptions = 11},

    /* The caller's signal state cannot stop the abort. */
    {"signals", "SIGABRT handler that returns", "fatal: caller's signal state\n",
     .setup = abrt_handler_returns, .output = the_message},
    {"signals", "SIGABRT blocked", "fatal: caller's signal state\n", .setup = abrt_blocked,
     .output = the_message},
    {"signals", "SIGABRT ignored", "fatal: caller's signal state\n", .setup = abrt_ignored,
     .output = the_message},
    {"signals", "from a SIGSEGV handler on a small alternate stack", "fatal: stack overflow\n",
     .call = after_a_stack_overflow, .output = the_message},
    {"signals", "a SIGABRT handler that jumps out leaves cancellation disabled", fatal,
     .call = jumping_out_of_abort, .output = the_message, .cancel_disabled_after = 1},
    {"signals", "a SIGABRT handler that reports again nests until the stack overflows",
     "fatal: nested\n", .call = from_a_reporting_handler, .output = repeats, .signal = SIGSEGV,
     .c_library = "libc.so.6", .release_below = 13},
    {"signals", "a SIGABRT handler that reports again runs once, then SIGABRT", "fatal: nested\n",
     .call = from_a_reporting_handler, .output = repeats, .times = 2, .c_library = "libc.so.6",
     .release_from = 13},
    {"signals", "a SIGABRT handler that reports again runs once, then SIGABRT", "fatal: nested\n",
     .call = from_a_reporting_handler, .output = repeats, .times = 2, .c_library = "libc.so"},

    {"threads", "a pending cancellation does not stop the report", "cancelled thread\n",
     .call = from_a_cancelled_thread, .output = the_message},
    {"threads", "pipe with no reader, SIGPIPE blocked in another thread alone: SIGPIPE", fatal,
     .call = with_sigpipe_blocked_elsewhere, .output = nothing, .signal = SIGPIPE},
    {"threads", "another thread's exit(0) while the report waits: status 0, the message cut",
     .message = twice_a_pipe, .call = racing_exit, .output = prefix, .exits = 1,
     .read_after_exit = 1},
    {"threads", "a vfork child that reports leaves its parent's cancellation disabled", fatal,
     .call = from_a_vfork_child, .output = the_message, .cancel_disabled_after = 1,
     .c_library = "libc.so.6"},
    /* musl's abort signals the thread it caches, its parent's. */
    {"threads", "a vfork child that reports ends its parent by SIGABRT", fatal,
     .call = from_a_vfork_child, .output = the_message, .cancel_disabled_after = -1,
     .c_library = "libc.so"},
    {"threads", "threads reporting at once write whole messages", .message = racing_message_list,
     .call = from_racing_threads, .output = pieces, .rounds = 50},

    {"terminal", "a terminal: a carriage return before each newline", "one\ntwo\n",
     .setup = cooked_terminal_2, .terminal = 1, .output = given, .expected = "one\r\ntwo\r\n",
     .expected_length = 10},
    {"terminal", "a raw terminal: the bytes as they are", "one\ntwo\n", .setup = raw_terminal_2,
     .terminal = 1, .output = the_message},
    {"terminal", "a terminal whose output is stopped: the write waits", "one\ntwo\n",
     .setup = stopped_terminal_2, .terminal = 1, .output = nothing, .signal = SIGALRM},

    {"huge", "2 GiB + 1 into /dev/null, taken whole", .message = huge_text,
     .setup = into_dev_null_counted, .output = nothing, .huge = 1},
};

/* ---- Running a row. ---- */

static unsigned failures;

static void fail(const struct row *row, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  printf("FAIL: %s: %s: ", row->group, row->name);
  vprintf(format, arguments);
  printf("\n");
  va_end(arguments);
  ++failures;
}

struct output_bytes {
  char *bytes;
  size_t length;
  int status;
};

/* Under qemu-user, the line the emulator writes to a program's descriptor
 * 2 when it dies by SIGNAL_NUMBER, exactly that one, is taken off the end:
 * the SIGABRT line, with the signal's number and name in place of
 * SIGABRT's; on a terminal its newline is the driver's "\r\n". */
static void without_emulator_line(struct output_bytes *out, int signal_number) {
#ifdef LIBC_FATAL_EMULATED
  static const char abort_line[] = LIBC_FATAL_EMULATOR_LINE;
  const char *number = strstr(abort_line, "signal ");
  const char *after = number != NULL ? strchr(number, ')') : NULL;
  if (after == NULL)
    return;
  number += strlen("signal ");
  char line[256];
  for (int newline = 0; newline < 2; ++newline) {
    const int length =
        snprintf(line, sizeof line, "%.*s%d (%s%s%s", (int)(number - abort_line), abort_line,
                 signal_number, strsignal(signal_number), after, newline == 0 ? "\n" : "\r\n");
    if (length > 0 && out->length >= (size_t)length &&
        memcmp(out->bytes + out->length - length, line, (size_t)length) == 0) {
      out->length -= (size_t)length;
      return;
    }
  }
#else
  (void)out;
  (void)signal_number;
#endif
}

static void read_all(int fd, const struct row *row, struct output_bytes *out) {
  const size_t chunk = row->chunk != 0 ? row->chunk : 65536;
  for (;;) {
    char *bytes = realloc(out->bytes, out->length + chunk);
    if (bytes == NULL) {
      perror("rows: realloc");
      exit(1);
    }
    out->bytes = bytes;
    const ssize_t n = read(fd, out->bytes + out->length, chunk);
    if (n > 0) {
      out->length += (size_t)n;
      if (row->pause_us != 0)
        usleep(row->pause_us);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
}

static void wait_for(pid_t pid, struct output_bytes *out) {
  while (waitpid(pid, &out->status, 0) < 0 && errno == EINTR) {
  }
}

static struct output_bytes run_child(const struct row *row, const char *message) {
  struct output_bytes out = {NULL, 0, 0};
  int fds[2];
  if (pipe(fds) != 0) {
    perror("rows: pipe");
    exit(1);
  }
  if (row->terminal) {
    terminal_master = posix_openpt(O_RDWR | O_NOCTTY);
    const char *name =
        terminal_master >= 0 && grantpt(terminal_master) == 0 && unlockpt(terminal_master) == 0
            ? ptsname(terminal_master)
            : NULL;
    if (name == NULL || strlen(name) >= sizeof terminal_name) {
      perror("rows: a pseudo-terminal");
      exit(1);
    }
    strcpy(terminal_name, name);
  }
  fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    alarm(child_seconds);
    const struct rlimit limit = {child_file_bytes, child_file_bytes};
    if (!row->unlimited_files)
      setrlimit(RLIMIT_FSIZE, &limit);
    if (row->error != 0)
      signal(SIGABRT, record_errno);
    if (row->setup != NULL)
      row->setup();
    errno = 0;
    if (row->call != NULL)
      row->call(message);
    else
      __libc_fatal(message);
    _exit(0);
  }
  close(fds[1]);
  if (pid < 0) {
    perror("rows: fork");
    exit(1);
  }
  if (row->read_after_exit)
    wait_for(pid, &out);
  read_all(fds[0], row, &out);
  close(fds[0]);
  if (!row->read_after_exit)
    wait_for(pid, &out);
  if (row->side) {
    out.length = 0;
    lseek(side_fd, 0, SEEK_SET);
    read_all(side_fd, row, &out);
  }
  if (row->terminal) {
    /* (Once the slave is closed, the master reads what it holds, then
     * fails.) */
    out.length = 0;
    fcntl(terminal_master, F_SETFL, O_NONBLOCK);
    read_all(terminal_master, row, &out);
    close(terminal_master);
  }
  without_emulator_line(&out, row->signal != 0 ? row->signal : SIGABRT);
  return out;
}

static void check_pieces(const struct row *row, const struct output_bytes *out) {
  if (out->length < racing_length || out->length % racing_length != 0) {
    fail(row, "%zu bytes: no message, or one cut", out->length);
    return;
  }
  int written[racing_threads] = {0};
  for (size_t at = 0; at < out->length; at += racing_length) {
    int found = -1;
    for (int i = 0; i < racing_threads && found < 0; ++i)
      if (memcmp(out->bytes + at, racing_messages[i], racing_length) == 0)
        found = i;
    if (found < 0) {
      fail(row, "mixed or cut at byte %zu: %.40s", at, out->bytes + at);
      return;
    }
    if (written[found]++ != 0) {
      fail(row, "written twice: thread %d's", found);
      return;
    }
  }
}

/* Runs ROW; returns 0, or refused_status where the kernel refuses its setup. */
static int run_row(const struct row *row) {
  const char *message = row->message != NULL ? row->message() : row->text;
  if (row->message != NULL && message == NULL) {
    fail(row, "its message cannot be made here: %s", huge.why);
    return 0;
  }
  const unsigned rounds = row->rounds != 0 ? row->rounds : 1;
  const unsigned failed_before = failures;
  for (unsigned round = 0; round < rounds && failures == failed_before; ++round) {
    memset(seen, 0, sizeof *seen);
    seen->listener = -1;
    seen->before = seen->at_abort = -1;
    seen->cancel_state = -1;
    if (row->side && (ftruncate(side_fd, 0) != 0 || lseek(side_fd, 0, SEEK_SET) != 0)) {
      fail(row, "the side file cannot be emptied");
      return 0;
    }
    memcpy(seen->script, row->script, sizeof seen->script);
    seen->script_length = row->script_length;
    struct output_bytes out = run_child(row, message);
    if (seen->refused) {
      free(out.bytes);
      return refused_status;
    }
    const int signal_number = row->signal != 0 ? row->signal : SIGABRT;
    if (row->exits ? !WIFEXITED(out.status) || WEXITSTATUS(out.status) != 0
                   : !WIFSIGNALED(out.status) || WTERMSIG(out.status) != signal_number)
      fail(row, "status %d, not %s %d (round %u)", out.status, row->exits ? "exit" : "signal",
           row->exits ? 0 : signal_number, round);
    if (row->cancel_disabled_after > 0 && seen->cancel_state != PTHREAD_CANCEL_DISABLE)
      fail(row, "cancellation state %d after the report, not disabled", seen->cancel_state);
    if (row->cancel_disabled_after < 0 && seen->cancel_state != -1)
      fail(row, "the thread went on after the report");
    const size_t length = message != NULL ? strlen(message) : 0;
    switch (row->output) {
    case the_message:
      if (out.length != length || memcmp(out.bytes, message, length) != 0)
        fail(row, "wrote %zu bytes, not the message's %zu exactly", out.length, length);
      break;
    case given:
      if (out.length != row->expected_length ||
          memcmp(out.bytes, row->expected, row->expected_length) != 0)
        fail(row, "wrote %zu bytes, not the %zu expected", out.length, row->expected_length);
      break;
    case nothing:
      if (out.length != 0)
        fail(row, "wrote %zu bytes, not none", out.length);
      break;
    case prefix:
      if (out.length == 0 || out.length >= length || memcmp(out.bytes, message, out.length) != 0)
        fail(row, "wrote %zu bytes, not a part of the message's %zu from its start", out.length,
             length);
      break;
    case pieces:
      check_pieces(row, &out);
      break;
    case repeats: {
      size_t at = 0;
      while (at + length <= out.length && memcmp(out.bytes + at, message, length) == 0)
        at += length;
      const size_t times = at / length;
      if (at != out.length || (row->times != 0 ? times != row->times : times < 2))
        fail(row, "wrote the message %zu times whole, and %zu bytes besides", times,
             out.length - at);
      break;
    }
    case anything:
      break;
    }
    free(out.bytes);
    if (row->error != 0 && seen->error != row->error)
      fail(row, "errno at abort %d (%s), not the failed write's %d (%s)", seen->error,
           strerror(seen->error), row->error, strerror(row->error));
    if (seen->sigpipes != row->sigpipes)
      fail(row, "%d SIGPIPEs, not %d: writes on the pipe with no reader", (int)seen->sigpipes,
           row->sigpipes);
    if (row->setup == supervised_writes && seen->answers != row->writes)
      fail(row, "%u writes on descriptor 2, not %u", (unsigned)seen->answers, row->writes);
    if (seen->interruptions < row->min_interruptions)
      fail(row, "the writes were hardly interrupted: %u signals", (unsigned)seen->interruptions);
    if (row->huge) {
      if (seen->before < 0 || seen->at_abort < 0)
        fail(row,
             "no count of the bytes written (/proc/self/io), or SIGABRT's handler did not run");
      else if (seen->at_abort - seen->before != (long long)huge_length)
        fail(row, "/dev/null took %lld bytes, not %zu", seen->at_abort - seen->before, huge_length);
    }
  }
  if (failures == failed_before)
    printf("ok: %s: %s\n", row->group, row->name);
  return 0;
}

/* The allow-list of the report's calls, then the list without each one in
 * turn; returns 0, or refused_status where the kernel refuses a filter. */
static int run_allow_lists(void) {
  char names[sizeof report_syscalls];
  const char *listed[max_report_syscalls];
  long numbers[max_report_syscalls];
  size_t count = 0;
  memcpy(names, report_syscalls, sizeof names);
  for (char *name = strtok(names, " "); name != NULL; name = strtok(NULL, " ")) {
    size_t i = 0;
    while (i < max_report_syscalls && strcmp(syscall_numbers[i].name, name) != 0)
      ++i;
    if (i == max_report_syscalls || count == max_report_syscalls) {
      printf("FAIL: seccomp: the report's calls: no number for %s in rows.c\n", name);
      ++failures;
      return 0;
    }
    listed[count] = name;
    numbers[count++] = syscall_numbers[i].number;
  }
  char title[160];
  for (size_t left_out = 0; left_out <= count; ++left_out) {
    struct row row = {"seccomp", title, "fatal: allow-listed\n", .setup = allow_listed,
                      .output = the_message};
    snprintf(title, sizeof title, "allowed %s alone: the report is whole", report_syscalls);
    if (left_out < count) {
      snprintf(title, sizeof title, "allowed the report's calls but %s: killed there",
               listed[left_out]);
      row.output = anything;
      row.signal = SIGSYS;
    }
    allowed_count = 0;
    for (size_t i = 0; i < count; ++i)
      if (i != left_out)
        allowed[allowed_count++] = numbers[i];
    if (run_row(&row) == refused_status)
      return refused_status;
  }
  return 0;
}

/* Why a group cannot run here at all, or NULL. */
static const char *cannot_run(const char *group) {
  if (strcmp(group, "seccomp") == 0 && native_audit_arch == 0)
    return "no seccomp audit arch is known for this target: add its ABI to "
           "tests/kernel/audit_arch.h";
  return NULL;
}

/* Whether GROUP's rows run: the command line names the groups, or with
 * --except those that do not. */
static int chosen(const char *group, int argc, char **argv) {
  const int except = argc > 1 && strcmp(argv[1], "--except") == 0;
  if (argc < 2)
    return 1;
  for (int i = except ? 2 : 1; i < argc; ++i)
    if (strcmp(argv[i], group) == 0)
      return !except;
  return except;
}

int main(int argc, char **argv) {
  if (!libc_fatal_is_this_librarys())
    return 1;
  /* Every row ends processes by SIGABRT on purpose. */
  const struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setvbuf(stdout, NULL, _IOLBF, 0);
  seen = mmap(NULL, sizeof *seen, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (seen == MAP_FAILED) {
    perror("rows: mmap");
    return 1;
  }
  /* The sealed memfd's row needs a kernel that refuses so. */
  const int sealed = sealed_memfd();
  if (sealed < 0 || write(sealed, "x", 1) != -1 || errno != EPERM) {
    printf("FAIL: a sealed memfd does not refuse a write with EPERM here\n");
    return 1;
  }
  close(sealed);
  side_fd = memfd_create("rows-side", 0);
  if (side_fd < 0) {
    perror("rows: memfd_create");
    return 1;
  }
  char skipped[512] = "";
  const size_t count = sizeof rows / sizeof rows[0];
  for (int i = argc > 1 && strcmp(argv[1], "--except") == 0 ? 2 : 1; i < argc; ++i) {
    size_t r = 0;
    while (r < count && strcmp(rows[r].group, argv[i]) != 0)
      ++r;
    if (r == count) {
      printf("FAIL: no group %s\n", argv[i]);
      return 1;
    }
  }
  const char *refused_group = NULL;
  for (size_t r = 0; r < count; ++r) {
    const struct row *row = &rows[r];
    if (!chosen(row->group, argc, argv) ||
        (refused_group != NULL && strcmp(row->group, refused_group) == 0))
      continue;
    if (strcmp(row->group, "huge") == 0 && !LIBC_FATAL_HUGE_MESSAGE_FITS) {
      printf("left out: %s: no message longer than SSIZE_MAX fits this target's address space\n",
             row->name);
      continue;
    }
    const char *why = cannot_run(row->group);
    if (why != NULL) {
      fail(row, "%s", why);
      continue;
    }
    if ((row->c_library != NULL && strcmp(row->c_library, LIBC_FATAL_C_LIBRARY) != 0) ||
        (row->release_from != 0 && LIBC_FATAL_DEBIAN_RELEASE < row->release_from) ||
        (row->release_below != 0 && LIBC_FATAL_DEBIAN_RELEASE >= row->release_below))
      continue;
    if (row->call == from_a_vfork_child && !vfork_shares_memory()) {
      printf("left out: %s: vfork runs as fork here (qemu-user)\n", row->name);
      continue;
    }
    if (run_row(row) == refused_status) {
      refused_group = row->group;
      snprintf(skipped, sizeof skipped, "SKIP: %s: %s", row->group, seen->refusal);
    }
  }
  if (report_calls_alone && chosen("seccomp", argc, argv) && refused_group == NULL &&
      native_audit_arch != 0 && run_allow_lists() == refused_status)
    snprintf(skipped, sizeof skipped, "SKIP: seccomp: %s", seen->refusal);
  if (failures != 0) {
    printf("%u failed\n", failures);
    return 1;
  }
  if (skipped[0] != '\0') {
    printf("%s\n", skipped);
    return 77;
  }
  return 0;
}
