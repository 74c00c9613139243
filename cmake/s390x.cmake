# s390x.cmake - toolchain file: 64-bit IBM Z Linux, big-endian (s390x-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
set(libc_fatal_triplet s390x-linux-gnu)
set(libc_fatal_debian_arch s390x)
set(libc_fatal_processor s390x)
set(libc_fatal_qemu qemu-s390x)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (scripts/bench, clang: lazily 1360 / 1520 B, -z now 976 B).
set(libc_fatal_small_stack_Clang 1168)
# Its own kernel (tests/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
set(libc_fatal_kernel linux-image-s390x)
set(libc_fatal_kernel_qemu qemu-system-s390x)
set(libc_fatal_kernel_machine s390-ccw-virtio)
set(libc_fatal_kernel_cpu max)
set(libc_fatal_kernel_console ttysclp0)
set(libc_fatal_kernel_cpus 2)
set(libc_fatal_kernel_packages qemu-system-misc)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
