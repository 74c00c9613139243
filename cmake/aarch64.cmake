# aarch64.cmake - toolchain file: 64-bit Arm Linux (aarch64-linux-gnu) with clang, programs run under qemu-aarch64.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet aarch64-linux-gnu)
set(libc_fatal_processor aarch64)
set(libc_fatal_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-clang.cmake)
