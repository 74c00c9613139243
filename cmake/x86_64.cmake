# x86_64.cmake - toolchain file: the host, x86_64 Linux, with its own compilers; only this target's facts.
# SPDX-License-Identifier: MIT
# What its tests need besides the host's compilers (memcheck).
set(libc_fatal_test_packages libc6-dbg:amd64)
# clang has a libFuzzer runtime here, for the fuzz target.
set(libc_fatal_fuzzer_Clang ON)
# Which library files each compiler binds the fatal call ahead in, without
# -z now: GCC in both (noplt, -fno-plt); clang in the archive only, whose
# imports -fno-plt binds (a clang caller's own call is lazy).  Bound ahead
# the first call needs about 400 B of stack, and a lazy one 1.6 KiB or more
# (scripts/bench): the small-stack test's stack lies between.
set(libc_fatal_binds_ahead_GNU shared static)
set(libc_fatal_binds_ahead_Clang static)
set(libc_fatal_small_stack_GNU 1024)
set(libc_fatal_small_stack_Clang 1024)
