# mipsel.cmake - toolchain file: 32-bit little-endian MIPS Linux, o32 ABI (mipsel-linux-gnu, Debian mipsel) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet mipsel-linux-gnu)
libc_fatal_fact(libc_fatal_debian_arch mipsel)
libc_fatal_fact(libc_fatal_processor mips)
libc_fatal_fact(libc_fatal_qemu qemu-mipsel)
# What Debian's mipsel GCC builds for by default: MIPS32 release 2, with
# the FPXX floating-point ABI, which runs on 32- and 64-bit FPUs alike.
set(CMAKE_C_FLAGS_INIT "-march=mips32r2 -mfpxx")
set(CMAKE_CXX_FLAGS_INIT "-march=mips32r2 -mfpxx")
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_small_stack_Clang 480)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it: one
# vCPU, for with two the kernel hangs at boot, silently.
libc_fatal_fact(libc_fatal_kernel linux-image-4kc-malta)
# Debian 13 has no mipsel release, so the guest is Debian 12's, on a
# Debian 13 host too.
libc_fatal_fact(libc_fatal_kernel_suite bookworm)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-mipsel)
libc_fatal_fact(libc_fatal_kernel_machine malta)
libc_fatal_fact(libc_fatal_kernel_cpu 24Kf)
libc_fatal_fact(libc_fatal_kernel_console ttyS0)
libc_fatal_fact(libc_fatal_kernel_cpus 1)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-mips)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
