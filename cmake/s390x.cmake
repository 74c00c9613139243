# s390x.cmake - toolchain file: 64-bit IBM Z Linux, big-endian (s390x-linux-gnu) with clang, programs under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_triplet s390x-linux-gnu)
libc_fatal_fact(libc_fatal_debian_arch s390x)
libc_fatal_fact(libc_fatal_processor s390x)
libc_fatal_fact(libc_fatal_qemu qemu-s390x)
# The small-stack test's stack: more than a bound-ahead first call needs,
# less than a lazy one (bench/README.md's first-call figures).
libc_fatal_fact(libc_fatal_small_stack_Clang 1168)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, CPU, console and vCPUs that boot it.
libc_fatal_fact(libc_fatal_kernel linux-image-s390x)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-s390x)
libc_fatal_fact(libc_fatal_kernel_machine s390-ccw-virtio)
libc_fatal_fact(libc_fatal_kernel_cpu max)
libc_fatal_fact(libc_fatal_kernel_console ttysclp0)
libc_fatal_fact(libc_fatal_kernel_cpus 2)
libc_fatal_fact(libc_fatal_kernel_packages APPEND qemu-system-misc)
include(${CMAKE_CURRENT_LIST_DIR}/cross.cmake)
