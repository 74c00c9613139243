// main.cpp - test entry point: only this library's __libc_fatal is called, death tests re-execute
// the binary, and dying children leave no core. SPDX-License-Identifier: MIT
#include "this_library.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

int main(int argc, char **argv) {
  if (!libc_fatal_is_this_librarys())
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
