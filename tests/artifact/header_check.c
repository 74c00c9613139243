/* header_check.c - libc_fatal.h compiles cleanly as C and declares a noreturn routine. */
/* SPDX-License-Identifier: MIT */
#include <libc_fatal.h>

/* Without a noreturn declaration -Wreturn-type warns here, and -Werror fails. */
int header_check_c(int x);
int header_check_c(int x) {
  if (x > 0)
    return x;
  __libc_fatal("header_check\n");
}
