# riscv64.cmake - toolchain file: 64-bit RISC-V Linux (riscv64-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet riscv64-linux-gnu)
libc_fatal_fact(libc_fatal_debian_arch riscv64)
libc_fatal_fact(libc_fatal_processor riscv64)
libc_fatal_fact(libc_fatal_qemu qemu-riscv64)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_small_stack_Clang 576)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
# Debian 12 has no riscv64 release (the port came with Debian 13), so the
# guest, kernel and user space alike, is Debian 13's.
libc_fatal_fact(libc_fatal_kernel linux-image-riscv64)
libc_fatal_fact(libc_fatal_kernel_suite trixie)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-riscv64)
libc_fatal_fact(libc_fatal_kernel_machine virt)
libc_fatal_fact(libc_fatal_kernel_console ttyS0)
libc_fatal_fact(libc_fatal_kernel_cpus 2)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-misc)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
