# mips64el.cmake - toolchain file: 64-bit little-endian MIPS Linux, n64 ABI (mips64el-linux-gnuabi64) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet mips64el-linux-gnuabi64)
set(libc_fatal_debian_arch mips64el)
set(libc_fatal_processor mips64)
set(libc_fatal_qemu qemu-mips64el)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 416 / 832 B (the shared library's first call runs no resolver here), -z now 416 B).
set(libc_fatal_small_stack_Clang 624)
# Its own kernel (tests/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it: one
# vCPU, for with two the kernel hangs at boot, silently.
set(libc_fatal_kernel linux-image-5kc-malta)
# Debian 13 has no mips64el release, so the guest is Debian 12's, on a
# Debian 13 host too.
set(libc_fatal_kernel_suite bookworm)
set(libc_fatal_kernel_qemu qemu-system-mips64el)
set(libc_fatal_kernel_machine malta)
set(libc_fatal_kernel_cpu 5KEc)
set(libc_fatal_kernel_console ttyS0)
set(libc_fatal_kernel_cpus 1)
set(libc_fatal_kernel_packages qemu-system-mips)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
