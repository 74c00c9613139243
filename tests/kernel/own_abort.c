/* own_abort.c - a program with an abort of its own: the routine ends through it. */
/* SPDX-License-Identifier: MIT */
#include "libc_fatal.h"

#include <signal.h>
#include <unistd.h>

/* Says that it ran, after whatever the routine wrote, then ends the
 * process by SIGABRT as the C library's would. */
void abort(void) {
  static const char line[] = "own_abort: the program's abort\n";
  (void)write(2, line, sizeof line - 1);
  signal(SIGABRT, SIG_DFL);
  raise(SIGABRT);
  _exit(1);
}

int main(void) { __libc_fatal("own_abort: fatal\n"); }
