# s390x.cmake - toolchain file: 64-bit IBM Z Linux, big-endian (s390x-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet s390x-linux-gnu)
set(libc_fatal_debian_arch s390x)
set(libc_fatal_processor s390x)
set(libc_fatal_qemu qemu-s390x)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 1360 / 1520 B, -z now 976 B).
set(libc_fatal_small_stack_Clang 1168)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
