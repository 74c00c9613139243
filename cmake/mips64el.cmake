# mips64el.cmake - toolchain file: 64-bit little-endian MIPS Linux, n64 ABI (mips64el-linux-gnuabi64) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet mips64el-linux-gnuabi64)
set(libc_fatal_debian_arch mips64el)
set(libc_fatal_processor mips64)
set(libc_fatal_qemu qemu-mips64el)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 416 / 832 B (the shared library's first call runs no resolver here), -z now 416 B).
set(libc_fatal_small_stack_Clang 624)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
