/* consumer.c - a C program that links libc_fatal from outside the project. */
/* SPDX-License-Identifier: MIT */
#include <libc_fatal.h>

int main(void) { __libc_fatal("consumer: C\n"); }
