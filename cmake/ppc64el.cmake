# ppc64el.cmake - toolchain file: 64-bit little-endian POWER Linux (powerpc64le-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet powerpc64le-linux-gnu)
libc_fatal_fact(libc_fatal_debian_arch ppc64el)
libc_fatal_fact(libc_fatal_processor ppc64le)
libc_fatal_fact(libc_fatal_qemu qemu-ppc64le)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_small_stack_Clang 848)
# No emulator of its machine code (tests/artifact/machine_code.py): Debian
# 12's unicorn, 2.0.1, has no 64-bit little-endian POWER.
libc_fatal_fact(libc_fatal_code_emulator OFF)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
libc_fatal_fact(libc_fatal_kernel linux-image-powerpc64le)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-ppc64)
libc_fatal_fact(libc_fatal_kernel_machine pseries,x-vof=on)
libc_fatal_fact(libc_fatal_kernel_cpu power9)
libc_fatal_fact(libc_fatal_kernel_console hvc0)
libc_fatal_fact(libc_fatal_kernel_cpus 2)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-ppc)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
