# armhf.cmake - toolchain file: 32-bit Arm, hard float, Linux (arm-linux-gnueabihf) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet arm-linux-gnueabihf)
libc_fatal_fact(libc_fatal_debian_arch armhf)
libc_fatal_fact(libc_fatal_processor arm)
libc_fatal_fact(libc_fatal_qemu qemu-arm)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_small_stack_Clang 320)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
libc_fatal_fact(libc_fatal_kernel linux-image-armmp-lpae)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-arm)
libc_fatal_fact(libc_fatal_kernel_machine virt)
libc_fatal_fact(libc_fatal_kernel_cpu cortex-a15)
libc_fatal_fact(libc_fatal_kernel_console ttyAMA0)
libc_fatal_fact(libc_fatal_kernel_cpus 2)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
