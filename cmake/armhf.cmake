# armhf.cmake - toolchain file: 32-bit Arm, hard float, Linux (arm-linux-gnueabihf) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet arm-linux-gnueabihf)
set(libc_fatal_debian_arch armhf)
set(libc_fatal_processor arm)
set(libc_fatal_qemu qemu-arm)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 416 B, -z now 224 B).
set(libc_fatal_small_stack_Clang 320)
# Its own kernel (tests/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
set(libc_fatal_kernel linux-image-armmp-lpae)
set(libc_fatal_kernel_qemu qemu-system-arm)
set(libc_fatal_kernel_machine virt)
set(libc_fatal_kernel_cpu cortex-a15)
set(libc_fatal_kernel_console ttyAMA0)
set(libc_fatal_kernel_cpus 2)
set(libc_fatal_kernel_packages qemu-system-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
