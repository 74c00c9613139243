/* own_write_kept.c - a program with a __write of its own: where the library carries its own
 * primitive, the routine still writes through it; elsewhere through the program's. */
/* SPDX-License-Identifier: MIT */
#include "libc_fatal.h"

#include <stddef.h>
#include <sys/types.h>
#include <unistd.h>

/* Writes a line of its own instead, and takes every byte offered: a
 * routine that called this one would write that line, once. */
ssize_t __write(int fd, const void *buf, size_t count);
ssize_t __write(int fd, const void *buf, size_t count) {
  static const char line[] = "the program's __write\n";
  (void)buf;
  (void)write(fd, line, sizeof line - 1);
  return (ssize_t)count;
}

int main(void) { __libc_fatal("own_write_kept: fatal\n"); }
