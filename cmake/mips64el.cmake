# mips64el.cmake - toolchain file: 64-bit little-endian MIPS Linux, n64 ABI (mips64el-linux-gnuabi64) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet mips64el-linux-gnuabi64)
libc_fatal_fact(libc_fatal_debian_arch mips64el)
libc_fatal_fact(libc_fatal_processor mips64)
libc_fatal_fact(libc_fatal_qemu qemu-mips64el)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_small_stack_Clang 624)
# No emulator of its machine code (tests/artifact/machine_code.py): Debian
# 12's unicorn, 2.0.1, runs no MIPS64 instruction (an exception at the first).
libc_fatal_fact(libc_fatal_code_emulator OFF)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it: one
# vCPU, for with two the kernel hangs at boot, silently.
libc_fatal_fact(libc_fatal_kernel linux-image-5kc-malta)
# Debian 13 has no mips64el release, so the guest is Debian 12's, on a
# Debian 13 host too.
libc_fatal_fact(libc_fatal_kernel_suite bookworm)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-mips64el)
libc_fatal_fact(libc_fatal_kernel_machine malta)
libc_fatal_fact(libc_fatal_kernel_cpu 5KEc)
libc_fatal_fact(libc_fatal_kernel_console ttyS0)
libc_fatal_fact(libc_fatal_kernel_cpus 1)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-mips)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
