# x86_64.cmake - toolchain file: the host, x86_64 Linux, with its own compilers; only this target's facts.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
# What its tests need besides the host's compilers (memcheck).
# (The consumer matrix: the build systems that link a consumer, tests/artifact/matrix.sh.)
libc_fatal_fact(libc_fatal_test_packages APPEND libc6-dbg:amd64 meson ninja-build libtool autoconf automake)
# clang has a libFuzzer runtime here, for the fuzz target.
libc_fatal_fact(libc_fatal_fuzzer_Clang ON)
# Which library files each compiler binds the fatal call ahead in, without
# -z now: GCC in both (noplt, -fno-plt); clang in the archive only, whose
# imports -fno-plt binds (a clang caller's own call is lazy).  The
# small-stack test's stack lies between what a bound-ahead first call and a
# lazy one need (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_binds_ahead_GNU shared static)
libc_fatal_fact(libc_fatal_binds_ahead_Clang static)
libc_fatal_fact(libc_fatal_small_stack_GNU 1024)
libc_fatal_fact(libc_fatal_small_stack_Clang 1024)
