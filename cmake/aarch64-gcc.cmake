# aarch64-gcc.cmake - toolchain file: 64-bit Arm Linux (aarch64-linux-gnu) with Debian's cross GCC, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_compiler gcc)
include(${CMAKE_CURRENT_LIST_DIR}/aarch64.cmake)
