# aarch64.cmake - toolchain file: 64-bit Arm Linux (aarch64-linux-gnu, Debian arm64) with clang (GCC: aarch64-gcc.cmake), programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet aarch64-linux-gnu)
libc_fatal_fact(libc_fatal_debian_arch arm64)
libc_fatal_fact(libc_fatal_processor aarch64)
libc_fatal_fact(libc_fatal_qemu qemu-aarch64)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
# GCC binds the call ahead in both library files (noplt, -fno-plt).
libc_fatal_fact(libc_fatal_small_stack_Clang 640)
libc_fatal_fact(libc_fatal_small_stack_GNU 640)
libc_fatal_fact(libc_fatal_binds_ahead_GNU shared static)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
libc_fatal_fact(libc_fatal_kernel linux-image-arm64)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-aarch64)
libc_fatal_fact(libc_fatal_kernel_machine virt)
libc_fatal_fact(libc_fatal_kernel_cpu cortex-a57)
libc_fatal_fact(libc_fatal_kernel_console ttyAMA0)
libc_fatal_fact(libc_fatal_kernel_cpus 2)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
