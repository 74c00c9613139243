// fatal_bench.cpp - __libc_fatal against what users would write instead, one run at a time.
// SPDX-License-Identifier: MIT
//
//   fatal_bench report VARIANT BYTES [locked|allocs|stack SIZE]
//       Reports a BYTES-long message (x's and a newline) through VARIANT and
//       dies.  Just before the call it makes one getppid(2), a marker for
//       strace.  With "locked", another thread holds stderr's stdio lock for
//       good before the call.  With "allocs", heap calls are counted from
//       the call on, and SIGABRT prints "allocations N" on standard output.
//       With "stack SIZE", the call runs on a stack of SIZE bytes right
//       above an inaccessible page.
//   fatal_bench time BYTES PAIRS
//       Runs "report" for each variant and for the floor alternately, PAIRS
//       times each, standard error on /dev/null, all on one CPU, and prints
//       the median ratio of whole-process wall time to the floor's and the
//       floor's mean time in milliseconds.
//   fatal_bench altstack
//       Reports through __libc_fatal from a SIGSEGV handler on an alternate
//       signal stack, in a child whose stack overflows, and prints what of
//       that stack the kernel's signal frame took (at the handler's entry),
//       what the handler and the report took besides, and the kernel's
//       figures: _SC_MINSIGSTKSZ, _SC_SIGSTKSZ and the smallest stack
//       sigaltstack(2) takes, to 16 bytes.
//   fatal_bench variants
//       Prints the variant names, the floor last.

#include "libc_fatal.h"

#include "allocator_shim.h"
#include "small_stack.h"
#include "stack_overflow.h"
#include "this_library.h"
#include "zero_bound.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> counting{false};
std::atomic<unsigned> allocations{0};

} // namespace

// Every allocation of the process goes through the shim; operator new's too.
void on_heap_call() {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
  }
}

// The variants.  Each is its own function, so that callgrind can count from
// its entry.
extern "C" {

[[noreturn]] __attribute__((noinline)) void bench_fputs(const char *msg) {
  fputs(msg, stderr);
  abort();
}

[[noreturn]] __attribute__((noinline)) void bench_fprintf(const char *msg) {
  fprintf(stderr, "%s", msg);
  abort();
}

[[noreturn]] __attribute__((noinline)) void bench_cerr(const char *msg) {
  std::cerr << msg;
  std::abort();
}

[[noreturn]] __attribute__((noinline)) void bench_dprintf(const char *msg) {
  dprintf(2, "%s", msg);
  abort();
}

// The floor: the same retries, by hand, with nothing else.
[[noreturn]] __attribute__((noinline)) void bench_write_loop(const char *msg) {
  size_t remaining = strlen(msg);
  unsigned zeros = 0;
  while (remaining != 0) {
    ssize_t taken = write(2, msg, remaining);
    if (taken > 0) {
      msg += taken;
      remaining -= static_cast<size_t>(taken);
      zeros = 0;
    } else if ((taken == 0 && ++zeros == libc_fatal::max_zero_writes) ||
               (taken < 0 && errno != EINTR)) {
      break;
    }
  }
  abort();
}

} // extern "C"

namespace {

struct Variant {
  const char *name;
  void (*report)(const char *);
};

// The floor last.
constexpr Variant variants[] = {
    {"__libc_fatal", __libc_fatal}, {"fputs", bench_fputs},     {"fprintf", bench_fprintf},
    {"cerr", bench_cerr},           {"dprintf", bench_dprintf}, {"write_loop", bench_write_loop},
};

void print_allocations(int) {
  char line[32] = "allocations ";
  size_t at = strlen(line);
  char digits[16];
  size_t count = 0;
  unsigned value = allocations.load();
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count != 0) {
    line[at++] = digits[--count];
  }
  line[at++] = '\n';
  ssize_t ignored = write(1, line, at);
  (void)ignored;
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
}

pthread_mutex_t locked_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t locked_cond = PTHREAD_COND_INITIALIZER;
bool lock_held = false;

void *hold_stderr_lock(void *) {
  flockfile(stderr);
  pthread_mutex_lock(&locked_mutex);
  lock_held = true;
  pthread_cond_signal(&locked_cond);
  pthread_mutex_unlock(&locked_mutex);
  for (;;) {
    pause();
  }
}

const Variant *stack_variant;
const char *stack_message;

// __libc_fatal is called by name here, as a program calls it, so that its
// own call slot is measured: through the table's pointer it would be
// bound at load time anyway.
void report_on_stack() {
  if (strcmp(stack_variant->name, "__libc_fatal") == 0) {
    __libc_fatal(stack_message);
  }
  stack_variant->report(stack_message);
}

// Calls VARIANT on a stack of SIZE bytes above a guard page.
[[noreturn]] void report_on_small_stack(const Variant *variant, const char *message, size_t size) {
  stack_variant = variant;
  stack_message = message;
  run_on_small_stack(report_on_stack, size);
}

int report(const char *name, size_t bytes, const char *mode, size_t stack_size) {
  const Variant *variant = nullptr;
  for (const Variant &candidate : variants) {
    if (strcmp(candidate.name, name) == 0) {
      variant = &candidate;
    }
  }
  if (variant == nullptr || bytes == 0) {
    fprintf(stderr, "fatal_bench: unknown variant %s or empty message\n", name);
    return 2;
  }
  char *message = static_cast<char *>(malloc(bytes + 1));
  memset(message, 'x', bytes - 1);
  message[bytes - 1] = '\n';
  message[bytes] = '\0';
  if (strcmp(mode, "locked") == 0) {
    pthread_t holder;
    pthread_create(&holder, nullptr, hold_stderr_lock, nullptr);
    pthread_mutex_lock(&locked_mutex);
    while (!lock_held) {
      pthread_cond_wait(&locked_cond, &locked_mutex);
    }
    pthread_mutex_unlock(&locked_mutex);
  }
  if (strcmp(mode, "allocs") == 0) {
    signal(SIGABRT, print_allocations);
    counting.store(true);
  }
  if (strcmp(mode, "stack") == 0) {
    report_on_small_stack(variant, message, stack_size);
  }
  syscall(SYS_getppid);
  variant->report(message);
  __builtin_unreachable();
}

double seconds_of_run(const char *variant, const char *bytes) {
  timespec start{};
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl("/proc/self/exe", "fatal_bench", "report", variant, bytes, static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT) {
    fprintf(stderr, "fatal_bench: %s did not end by SIGABRT\n", variant);
    exit(1);
  }
  return static_cast<double>(end.tv_sec - start.tv_sec) +
         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
}

int time_variants(const char *bytes, int pairs) {
  // All runs on this one CPU: migrations would cost more than some of the
  // differences measured.
  cpu_set_t here;
  CPU_ZERO(&here);
  CPU_SET(sched_getcpu(), &here);
  sched_setaffinity(0, sizeof here, &here);
  const char *floor = variants[std::size(variants) - 1].name;
  for (size_t i = 0; i + 1 < std::size(variants); ++i) {
    std::vector<double> ratios;
    double floor_total = 0;
    for (int pair = 0; pair < pairs; ++pair) {
      double floor_time = seconds_of_run(floor, bytes);
      ratios.push_back(seconds_of_run(variants[i].name, bytes) / floor_time);
      floor_total += floor_time;
    }
    std::sort(ratios.begin(), ratios.end());
    printf("%s %.3f %.1f\n", variants[i].name, ratios[ratios.size() / 2],
           floor_total / pairs * 1e3);
  }
  return 0;
}

// The alternate stack of "altstack", shared with the parent, which reads
// how much of it the child changed; and the child's depth at the handler's
// entry, just above it.
constexpr size_t alternate_size = 64 * 1024;
constexpr unsigned char unused = 0xa5;
char *alternate;
volatile size_t *entry_depth;

void report_from_handler(int) {
  volatile char here = 0;
  *entry_depth = static_cast<size_t>(alternate + alternate_size - const_cast<char *>(&here));
  __libc_fatal("fatal_bench: stack overflow\n");
}

int alternate_stack() {
  void *shared = mmap(nullptr, alternate_size + sizeof(size_t), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    perror("fatal_bench: mmap");
    return 1;
  }
  alternate = static_cast<char *>(shared);
  entry_depth = reinterpret_cast<size_t *>(alternate + alternate_size);
  memset(alternate, unused, alternate_size);
  pid_t child = fork();
  if (child == 0) {
    dup2(open("/dev/null", O_WRONLY), 2);
    stack_t stack = {};
    stack.ss_sp = alternate;
    stack.ss_size = alternate_size;
    struct sigaction action = {};
    action.sa_handler = report_from_handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
    if (sigaltstack(&stack, nullptr) != 0 || sigaction(SIGSEGV, &action, nullptr) != 0) {
      _exit(2);
    }
    overflow_stack(0);
    _exit(3);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGABRT) {
    fprintf(stderr, "fatal_bench: the report from the handler did not end by SIGABRT\n");
    return 1;
  }
  size_t untouched = 0;
  while (untouched < alternate_size && static_cast<unsigned char>(alternate[untouched]) == unused) {
    ++untouched;
  }
  const size_t used = alternate_size - untouched;
  stack_t smallest = {};
  smallest.ss_sp = alternate;
  smallest.ss_size = 16;
  while (sigaltstack(&smallest, nullptr) != 0 && smallest.ss_size < alternate_size) {
    smallest.ss_size += 16;
  }
  printf("_SC_MINSIGSTKSZ %ld B, _SC_SIGSTKSZ %ld B, sigaltstack takes %zu B at least; "
         "the kernel's frame %zu B, the handler and the report %zu B more, %zu B in all\n",
         sysconf(_SC_MINSIGSTKSZ), sysconf(_SC_SIGSTKSZ), smallest.ss_size, *entry_depth,
         used - *entry_depth, used);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (!libc_fatal_is_this_librarys()) {
    return 1;
  }
  if (argc >= 4 && strcmp(argv[1], "report") == 0) {
    return report(argv[2], strtoul(argv[3], nullptr, 10), argc >= 5 ? argv[4] : "",
                  argc >= 6 ? strtoul(argv[5], nullptr, 10) : 0);
  }
  if (argc == 4 && strcmp(argv[1], "time") == 0) {
    return time_variants(argv[2], atoi(argv[3]));
  }
  if (argc == 2 && strcmp(argv[1], "altstack") == 0) {
    return alternate_stack();
  }
  if (argc == 2 && strcmp(argv[1], "variants") == 0) {
    for (const Variant &variant : variants) {
      puts(variant.name);
    }
    return 0;
  }
  fputs("usage: fatal_bench report VARIANT BYTES [locked|allocs|stack SIZE] | time BYTES PAIRS | "
        "altstack | variants\n",
        stderr);
  return 2;
}
