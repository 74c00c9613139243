/* main.c - a consumer of two units: its calls of __libc_fatal, made through the header, stand in each. */
/* SPDX-License-Identifier: MIT */
#include <libc_fatal.h>

void report_elsewhere(int argc);

int main(int argc, char **argv) {
  (void)argv;
  report_elsewhere(argc);
  __libc_fatal("matrix: main\n");
}
