# riscv64.cmake - toolchain file: 64-bit RISC-V Linux (riscv64-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet riscv64-linux-gnu)
set(libc_fatal_debian_arch riscv64)
set(libc_fatal_processor riscv64)
set(libc_fatal_qemu qemu-riscv64)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 800 / 864 B, -z now 368 B).
set(libc_fatal_small_stack_Clang 576)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
