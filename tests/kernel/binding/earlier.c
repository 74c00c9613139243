/* earlier.c - an unversioned definition of __libc_fatal, as a program, a preloaded object or a
 * library built before the version node would have it.  Never called: the tests learn where a
 * reference binds to it, from the loader. */
/* SPDX-License-Identifier: MIT */
#include <unistd.h>

void __libc_fatal(const char *message);
void __libc_fatal(const char *message) {
  (void)message;
  _exit(99);
}
