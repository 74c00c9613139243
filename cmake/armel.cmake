# armel.cmake - toolchain file: 32-bit Arm, soft float, Linux (arm-linux-gnueabi, Debian armel) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet arm-linux-gnueabi)
libc_fatal_fact(libc_fatal_debian_arch armel)
libc_fatal_fact(libc_fatal_processor arm)
libc_fatal_fact(libc_fatal_qemu qemu-arm)
# Debian armel's baseline, ARMv5TE with soft float: clang's default for
# arm-linux-gnueabi is ARMv4T, which no Debian armel machine is.
set(CMAKE_C_FLAGS_INIT "-march=armv5te -mfloat-abi=soft")
set(CMAKE_CXX_FLAGS_INIT "-march=armv5te -mfloat-abi=soft")
# ARMv5TE has no exclusive loads and stores: the atomics of the tests and
# the benchmark (GoogleTest's, std::atomic) are calls into libatomic.  The
# library itself uses none.
libc_fatal_fact(libc_fatal_test_link_libraries APPEND atomic)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_small_stack_Clang 304)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, console and vCPUs that boot it.  Debian's
# armel kernels are for boards; of those, qemu has the Raspberry Pi Zero,
# with its fixed 512 MiB and its device tree from the package.  qemu has no
# model of the board's power domains, whose driver then faults: it is left
# out.
libc_fatal_fact(libc_fatal_kernel linux-image-rpi)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-arm)
libc_fatal_fact(libc_fatal_kernel_machine raspi0)
libc_fatal_fact(libc_fatal_kernel_console ttyAMA0)
libc_fatal_fact(libc_fatal_kernel_cpus 1)
libc_fatal_fact(libc_fatal_kernel_memory 512)
libc_fatal_fact(libc_fatal_kernel_dtb bcm2835-rpi-zero.dtb)
libc_fatal_fact(libc_fatal_kernel_arguments initcall_blacklist=bcm2835_power_driver_init)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
