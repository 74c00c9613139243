/* caller.c - a caller of __libc_fatal, built into a program, a shared library or a plugin. */
/* SPDX-License-Identifier: MIT */
#define _GNU_SOURCE
#include <libc_fatal.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* CALLER names this copy's functions: caller_program, caller_library or caller_plugin. */
#define NAME_(caller, suffix) caller##suffix
#define NAME(caller, suffix) NAME_(caller, suffix)
#define TEXT_(caller) #caller
#define TEXT(caller) TEXT_(caller)

void *NAME(CALLER, _address)(void);
void NAME(CALLER, _report)(int call);

/* The address this caller's code has for __libc_fatal. */
void *NAME(CALLER, _address)(void) {
  void (*routine)(const char *) = __libc_fatal;
  void *address;
  memcpy(&address, &routine, sizeof address);
  return address;
}

/* Prints the file that holds the __libc_fatal this caller has, or calls it. */
void NAME(CALLER, _report)(int call) {
  if (call)
    __libc_fatal(TEXT(CALLER) ": fatal\n");
  Dl_info info;
  if (dladdr(NAME(CALLER, _address)(), &info) == 0 || info.dli_fname == NULL)
    info.dli_fname = "(unknown)";
  printf("%s: __libc_fatal in %s\n", TEXT(CALLER), info.dli_fname);
}
