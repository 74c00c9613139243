# riscv64.cmake - toolchain file: 64-bit RISC-V Linux (riscv64-linux-gnu) with clang, programs run under qemu-riscv64.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet riscv64-linux-gnu)
set(libc_fatal_processor riscv64)
set(libc_fatal_qemu qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-clang.cmake)
