# riscv64.cmake - toolchain file: 64-bit RISC-V Linux (riscv64-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet riscv64-linux-gnu)
set(libc_fatal_debian_arch riscv64)
set(libc_fatal_processor riscv64)
set(libc_fatal_qemu qemu-riscv64)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 800 / 864 B, -z now 368 B).
set(libc_fatal_small_stack_Clang 576)
# Its own kernel (tests/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
# Debian 12 has no riscv64 release (the port came with Debian 13), so the
# guest, kernel and user space alike, is Debian 13's.
set(libc_fatal_kernel linux-image-riscv64)
set(libc_fatal_kernel_suite trixie)
set(libc_fatal_kernel_qemu qemu-system-riscv64)
set(libc_fatal_kernel_machine virt)
set(libc_fatal_kernel_console ttyS0)
set(libc_fatal_kernel_cpus 2)
set(libc_fatal_kernel_packages qemu-system-misc)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
