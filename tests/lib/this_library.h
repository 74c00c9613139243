/* this_library.h - whether the __libc_fatal a program calls is this library's, learnt by dladdr
 * before any call: the test programs check it first, on every kernel they run on. */
/* SPDX-License-Identifier: MIT */
#ifndef LIBC_FATAL_THIS_LIBRARY_H
#define LIBC_FATAL_THIS_LIBRARY_H

#include "libc_fatal.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* The C library has a symbol of the same name.  The program's
 * __libc_fatal must be this library's: the shared library's, or the copy
 * linked into the program itself (in a fully static program, where dladdr
 * finds nothing, its symbols tell: tests/lib/lib.sh reads them before it
 * runs).  Says why not on standard error. */
static inline int libc_fatal_is_this_librarys(void) {
  void (*routine)(const char *) = __libc_fatal;
  int (*self)(void) = libc_fatal_is_this_librarys;
  void *routine_address = NULL;
  void *self_address = NULL;
  memcpy(&routine_address, &routine, sizeof routine_address);
  memcpy(&self_address, &self, sizeof self_address);
  Dl_info routine_info;
  Dl_info program_info;
  memset(&routine_info, 0, sizeof routine_info);
  memset(&program_info, 0, sizeof program_info);
  if (dladdr(self_address, &program_info) == 0)
    return 1;
  if (dladdr(routine_address, &routine_info) == 0 || routine_info.dli_fname == NULL)
    return 0;
  if (routine_info.dli_fbase == program_info.dli_fbase)
    return 1;
  const char *name = strrchr(routine_info.dli_fname, '/');
  name = name != NULL ? name + 1 : routine_info.dli_fname;
  if (strncmp(name, "libc_fatal.so.", strlen("libc_fatal.so.")) == 0)
    return 1;
  fprintf(stderr, "__libc_fatal is in %s, not this library: nothing runs\n",
          routine_info.dli_fname);
  return 0;
}

#endif
