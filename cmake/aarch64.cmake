# aarch64.cmake - toolchain file: 64-bit Arm Linux (aarch64-linux-gnu, Debian arm64) with clang (GCC: aarch64-gcc.cmake), programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet aarch64-linux-gnu)
set(libc_fatal_debian_arch arm64)
set(libc_fatal_processor aarch64)
set(libc_fatal_qemu qemu-aarch64)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 976 / 1024 B (shared /
# archive), -z now 400 B).  GCC binds the call ahead in both library files
# (noplt, -fno-plt): 416 B lazily or not, where a lazy first call, the
# benchmark's write loop's, needs 992 B.
set(libc_fatal_small_stack_Clang 640)
set(libc_fatal_small_stack_GNU 640)
set(libc_fatal_binds_ahead_GNU shared static)
# Its own kernel (tests/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
set(libc_fatal_kernel linux-image-arm64)
set(libc_fatal_kernel_qemu qemu-system-aarch64)
set(libc_fatal_kernel_machine virt)
set(libc_fatal_kernel_cpu cortex-a57)
set(libc_fatal_kernel_console ttyAMA0)
set(libc_fatal_kernel_cpus 2)
set(libc_fatal_kernel_packages qemu-system-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
