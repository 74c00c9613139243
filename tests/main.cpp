// main.cpp - test entry point: death tests re-execute the binary, and dying children leave no core.
// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/resource.h>

int main(int argc, char **argv) {
  // Every test here ends processes with SIGABRT on purpose.
  const rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
