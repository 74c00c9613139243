# x32.cmake - toolchain file: x32, the x86_64 ILP32 ABI, with the host's multilib GCC or clang; its
# programs run where the kernel runs x32, and always on its own kernel.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
set(CMAKE_C_FLAGS_INIT -mx32)
set(CMAKE_CXX_FLAGS_INIT -mx32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -mx32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -mx32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -mx32)
set(CMAKE_LIBRARY_ARCHITECTURE x86_64-linux-gnux32)

# This target's facts, which the tests and scripts read (docs/architectures.md).
# What a build needs (Debian's amd64 multilib: libc6-dev-x32 and the x32
# C++ library), and what its tests need besides (qemu-system-x86 and cpio:
# tests/own_kernel/own_kernel.sh; valgrind has no x32, so no memcheck).
libc_fatal_fact(libc_fatal_packages APPEND g++-multilib)
libc_fatal_fact(libc_fatal_test_packages APPEND qemu-system-x86 cpio)
# Its own kernel (tests/own_kernel/own_kernel.sh): Debian's amd64 image,
# which runs x32 programs only when booted with syscall.x32=y (a machine
# whose kernel leaves it off builds the programs and runs them there
# alone: tests/CMakeLists.txt's probe); the guest's x32 run-time libraries
# are Debian's amd64 multilib packages.
libc_fatal_fact(libc_fatal_debian_arch amd64)
libc_fatal_fact(libc_fatal_kernel linux-image-amd64)
libc_fatal_fact(libc_fatal_kernel_qemu qemu-system-x86_64)
libc_fatal_fact(libc_fatal_kernel_machine pc)
libc_fatal_fact(libc_fatal_kernel_console ttyS0)
libc_fatal_fact(libc_fatal_kernel_cpus 2)
libc_fatal_fact(libc_fatal_kernel_arguments "noisapnp syscall.x32=y")
libc_fatal_fact(libc_fatal_kernel_libraries libc6-x32 libx32stdc++6 libx32gcc-s1 libx32atomic1)
# Which library files each compiler binds the fatal call ahead in, without
# -z now: as on x86_64, GCC in both (noplt, -fno-plt), clang in the
# archive only.
libc_fatal_fact(libc_fatal_binds_ahead_GNU shared static)
libc_fatal_fact(libc_fatal_binds_ahead_Clang static)
