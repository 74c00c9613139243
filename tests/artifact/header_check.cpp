// header_check.cpp - libc_fatal.h compiles cleanly as C++ and declares a C-linkage routine.
// SPDX-License-Identifier: MIT
#include <libc_fatal.h>

// The routine has C linkage: its C++ type carries no mangled name of its own.
extern "C" void __libc_fatal(const char *message);

// Without a noreturn declaration -Wreturn-type warns here, and -Werror fails.
int header_check_cxx(int x);
int header_check_cxx(int x) {
  if (x > 0)
    return x;
  __libc_fatal("header_check\n");
}
