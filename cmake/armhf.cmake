# armhf.cmake - toolchain file: 32-bit Arm, hard float, Linux (arm-linux-gnueabihf) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet arm-linux-gnueabihf)
set(libc_fatal_debian_arch armhf)
set(libc_fatal_processor arm)
set(libc_fatal_qemu qemu-arm)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 416 B, -z now 224 B).
set(libc_fatal_small_stack_Clang 320)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
