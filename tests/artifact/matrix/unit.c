/* unit.c - the consumer's second unit: a partition of its own under LTO. */
/* SPDX-License-Identifier: MIT */
#include <libc_fatal.h>

void report_elsewhere(int argc);

void report_elsewhere(int argc) {
  if (argc > 1) {
    __libc_fatal("matrix: unit\n");
  }
}
