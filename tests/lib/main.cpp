// main.cpp - test entry point: only this library's __libc_fatal is called, death tests re-execute
// the binary, and dying children leave no core. SPDX-License-Identifier: MIT
#include "libc_fatal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/resource.h>

namespace {

// The C library has a symbol of the same name.  The tests' __libc_fatal
// must be this library's: the shared library's, or the copy linked into
// the program itself.
bool routine_is_this_librarys() {
  void (*routine)(const char *) = __libc_fatal;
  bool (*self)() = routine_is_this_librarys;
  void *routine_address = nullptr;
  void *self_address = nullptr;
  memcpy(&routine_address, &routine, sizeof routine_address);
  memcpy(&self_address, &self, sizeof self_address);
  Dl_info routine_info{};
  Dl_info program_info{};
  if (dladdr(routine_address, &routine_info) == 0 || dladdr(self_address, &program_info) == 0)
    return false;
  if (routine_info.dli_fbase == program_info.dli_fbase)
    return true;
  const char *name = strrchr(routine_info.dli_fname, '/');
  name = name != nullptr ? name + 1 : routine_info.dli_fname;
  if (strncmp(name, "libc_fatal.so.", strlen("libc_fatal.so.")) == 0)
    return true;
  fprintf(stderr, "__libc_fatal is in %s, not this library: no test runs\n",
          routine_info.dli_fname);
  return false;
}

} // namespace

int main(int argc, char **argv) {
  if (!routine_is_this_librarys())
    return 1;
  // Every test here ends processes with SIGABRT on purpose.
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
#ifdef LIBC_FATAL_EMULATED
  // The kernel cannot re-execute a foreign binary, as the threadsafe style
  // does, without a machine-wide binfmt_misc setting: under qemu-user the
  // fast style, which only forks, is the one that works.
  GTEST_FLAG_SET(death_test_style, "fast");
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
