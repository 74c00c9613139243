# ppc64el.cmake - toolchain file: 64-bit little-endian POWER Linux (powerpc64le-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet powerpc64le-linux-gnu)
set(libc_fatal_debian_arch ppc64el)
set(libc_fatal_processor ppc64le)
set(libc_fatal_qemu qemu-ppc64le)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 1040 / 1120 B, -z now 688 B).
set(libc_fatal_small_stack_Clang 848)
# Its own kernel (tests/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
set(libc_fatal_kernel linux-image-powerpc64le)
set(libc_fatal_kernel_qemu qemu-system-ppc64)
set(libc_fatal_kernel_machine pseries,x-vof=on)
set(libc_fatal_kernel_cpu power9)
set(libc_fatal_kernel_console hvc0)
set(libc_fatal_kernel_cpus 2)
set(libc_fatal_kernel_packages qemu-system-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
