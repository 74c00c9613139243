/* main.c - a consumer of two units, each calling __libc_fatal through the header. */
/* SPDX-License-Identifier: MIT */
#include <libc_fatal.h>

void report_elsewhere(int argc);

int main(int argc, char **argv) {
  (void)argv;
  report_elsewhere(argc);
  __libc_fatal("matrix: main\n");
}
