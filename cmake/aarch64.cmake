# aarch64.cmake - toolchain file: 64-bit Arm Linux (aarch64-linux-gnu, Debian arm64) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet aarch64-linux-gnu)
set(libc_fatal_debian_arch arm64)
set(libc_fatal_processor aarch64)
set(libc_fatal_qemu qemu-aarch64)
set(libc_fatal_audit_arch AUDIT_ARCH_AARCH64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-clang.cmake)
