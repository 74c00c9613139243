/* main.c - a binding case: says where its callers' __libc_fatal is, or has one of them call it. */
/* SPDX-License-Identifier: MIT */
/*
 * Usage: PROGRAM where|pointers|program|library|plugin [PLUGIN local|global]
 *   where     each caller prints the file that holds its __libc_fatal; nothing is called
 *   pointers  the program's and the library's &__libc_fatal are equal (exit 0) or not (1)
 *   program, library, plugin
 *             that caller calls __libc_fatal
 * The program holds caller_program and uses caller_library where it is built to;
 * PLUGIN, dlopen()ed with RTLD_LOCAL or RTLD_GLOBAL, holds caller_plugin.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#ifdef HAVE_CALLER_PROGRAM
void *caller_program_address(void);
void caller_program_report(int call);
#endif
#ifdef HAVE_CALLER_LIBRARY
void *caller_library_address(void);
void caller_library_report(int call);
#endif

int main(int argc, char **argv) {
  if (argc != 2 && argc != 4)
    return 2;
  const char *what = argv[1];
  const int where = strcmp(what, "where") == 0;
  void (*plugin_report)(int) = NULL;
  if (argc == 4) {
    const int scope = strcmp(argv[3], "global") == 0 ? RTLD_GLOBAL : RTLD_LOCAL;
    void *plugin = dlopen(argv[2], RTLD_LAZY | scope);
    void *report = plugin != NULL ? dlsym(plugin, "caller_plugin_report") : NULL;
    if (report == NULL) {
      fprintf(stderr, "%s\n", dlerror());
      return 2;
    }
    memcpy(&plugin_report, &report, sizeof report);
  }
#if defined(HAVE_CALLER_PROGRAM) && defined(HAVE_CALLER_LIBRARY)
  if (strcmp(what, "pointers") == 0) {
    printf("program: %p, library: %p\n", caller_program_address(), caller_library_address());
    return caller_program_address() == caller_library_address() ? 0 : 1;
  }
#endif
#ifdef HAVE_CALLER_PROGRAM
  if (where || strcmp(what, "program") == 0)
    caller_program_report(!where);
#endif
#ifdef HAVE_CALLER_LIBRARY
  if (where || strcmp(what, "library") == 0)
    caller_library_report(!where);
#endif
  if (plugin_report != NULL && (where || strcmp(what, "plugin") == 0))
    plugin_report(!where);
  return where ? 0 : 3;
}
