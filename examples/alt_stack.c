/* alt_stack.c - a stack overflow reported through __libc_fatal, from a SIGSEGV handler on an
 * alternate signal stack sized to hold the kernel's signal frame and the report. */
/* SPDX-License-Identifier: MIT */
#include <libc_fatal.h>

#include <signal.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

/* sysconf(_SC_SIGSTKSZ) where the C library has it (the system C library
 * since 2.34): the kernel's frame and room to run a handler.  musl has
 * none; its SIGSTKSZ holds both, where its MINSIGSTKSZ is below what some
 * kernels' frames take. */
static size_t alternate_stack_size(void) {
#ifdef _SC_SIGSTKSZ
  const long size = sysconf(_SC_SIGSTKSZ);
  if (size > 0)
    return (size_t)size;
#endif
  return SIGSTKSZ;
}

static void report_overflow(int signal_number) {
  (void)signal_number;
  __libc_fatal("alt_stack: stack overflow\n");
}

/* Never cleared: it keeps the compiler from seeing a recursion without end. */
static volatile int keep_recursing = 1;

/* Each frame holds a buffer the compiler cannot drop, and the call is no
 * tail call, so that the recursion runs into the guard page. */
__attribute__((noinline)) static int overflow(int depth) {
  volatile char frame[512];
  frame[0] = (char)depth;
  if (keep_recursing)
    return overflow(depth + 1) + frame[0];
  return frame[0];
}

int main(void) {
  stack_t alternate = {0};
  alternate.ss_size = alternate_stack_size();
  alternate.ss_sp =
      mmap(NULL, alternate.ss_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (alternate.ss_sp == MAP_FAILED || sigaltstack(&alternate, NULL) != 0) {
    perror("alt_stack: the alternate stack");
    return 1;
  }
  struct sigaction action = {0};
  action.sa_handler = report_overflow;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_ONSTACK;
  sigaction(SIGSEGV, &action, NULL);
  return overflow(0);
}
