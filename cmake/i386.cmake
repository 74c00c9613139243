# i386.cmake - toolchain file: 32-bit x86 Linux with the host's multilib GCC or clang.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# This target's facts, which the tests and scripts read (docs/architectures.md).
# What a build needs, and what its tests need besides (libc6-dbg:i386:
# memcheck; qemu-system-x86 and cpio: tests/own_kernel/own_kernel.sh).
libc_fatal_fact(libc_fatal_packages APPEND g++-multilib)
libc_fatal_fact(libc_fatal_test_packages APPEND libc6-dbg:i386 qemu-system-x86 cpio)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's image package, and the
# qemu-system program, machine, console and vCPUs that boot it; ISA Plug
# and Play is not probed, which only takes boot time.
libc_fatal_fact(libc_fatal_debian_arch i386)
libc_fatal_fact(libc_fatal_kernel linux-image-686)
# Debian 13 builds no i386 kernel (its i386 is for 32-bit programs alone), so
# the guest is Debian 12's, on a Debian 13 host too.
libc_fatal_fact(libc_fatal_kernel_suite bookworm)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-i386)
libc_fatal_fact(libc_fatal_kernel_machine pc)
libc_fatal_fact(libc_fatal_kernel_console ttyS0)
libc_fatal_fact(libc_fatal_kernel_cpus 2)
libc_fatal_fact(libc_fatal_kernel_arguments noisapnp)
# The guest's C and C++ run-time libraries, the host release's packages
# for the architecture (a cross target's come from its sysroot).
libc_fatal_fact(libc_fatal_kernel_libraries libc6 libstdc++6 libgcc-s1 libatomic1)
# Which library files each compiler binds the fatal call ahead in, without
# -z now: GCC in both (noplt, -fno-plt); clang in neither (it ignores
# -fno-plt here).  The small-stack test's stack lies between what a
# bound-ahead first call and a lazy one need (bench/README.md's first-call
# figures).
libc_fatal_fact(libc_fatal_binds_ahead_GNU shared static)
libc_fatal_fact(libc_fatal_binds_ahead_Clang "")
libc_fatal_fact(libc_fatal_small_stack_GNU 512)
libc_fatal_fact(libc_fatal_small_stack_Clang 512)
