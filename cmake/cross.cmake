# cross.cmake - the part the cross toolchain files share: clang, or with libc_fatal_compiler gcc
# Debian's cross GCC, for the Debian triplet libc_fatal_triplet; the programs run under qemu-user.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${libc_fatal_processor})
set(CMAKE_LIBRARY_ARCHITECTURE ${libc_fatal_triplet})

if(libc_fatal_compiler STREQUAL gcc)
  set(CMAKE_C_COMPILER ${libc_fatal_triplet}-gcc)
  set(CMAKE_CXX_COMPILER ${libc_fatal_triplet}-g++)
  # Debian's cross GCC packages remove g++-multilib, which the i386 preset
  # needs: such a preset is built and tested in a chroot of its own
  # (scripts/chroot_test).
  libc_fatal_fact(libc_fatal_packages APPEND g++-${libc_fatal_triplet})
  libc_fatal_fact(libc_fatal_in_chroot ON)
else()
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${libc_fatal_triplet})
  set(CMAKE_CXX_COMPILER_TARGET ${libc_fatal_triplet})
  # clang binds the fatal call ahead here in no library file: it ignores
  # -fno-plt and has no noplt attribute, so callers link -z now.
  libc_fatal_fact(libc_fatal_binds_ahead_Clang "")
  # What the target needs from Debian besides clang: its binutils, and its
  # C and C++ libraries, the C++ library of the release's own GCC (the
  # host's g++, which every build installs first).
  execute_process(COMMAND g++ -dumpversion OUTPUT_VARIABLE gcc_major OUTPUT_STRIP_TRAILING_WHITESPACE)
  libc_fatal_fact(libc_fatal_packages APPEND
    binutils-${libc_fatal_triplet}
    libc6-dev-${libc_fatal_debian_arch}-cross
    libstdc++-${gcc_major}-dev-${libc_fatal_debian_arch}-cross
  )
endif()

# The sysroot: Debian's libc6-dev-*-cross lays the target's C library out in
# /usr/TRIPLET, and clang finds it and the cross GCC's runtime there by
# itself, as the cross GCC does.  It is the root for find_*, but no --sysroot: the C library's
# linker scripts name absolute paths, which a --sysroot would prefix again.
# With musl (a toolchain file that states libc_fatal_musl_triplet before it
# includes the target's), musl's own package unpacked, which holds its
# loader and libc.so: the root qemu-user and the own kernel run the
# programs with (musl.cmake).
if(libc_fatal_musl_triplet)
  libc_fatal_fact(libc_fatal_unpack APPEND musl-dev:${libc_fatal_debian_arch} musl:${libc_fatal_debian_arch})
  libc_fatal_unpacked(musl_root musl:${libc_fatal_debian_arch})
  libc_fatal_fact(libc_fatal_sysroot ${musl_root})
else()
  libc_fatal_fact(libc_fatal_sysroot /usr/${libc_fatal_triplet})
endif()
# Its programs run under qemu-user, tests and benchmark alike; and where it
# names a kernel, on that under qemu-system too (tests/own_kernel/own_kernel.sh), but
# for a compiler variant built in a chroot of its own.
libc_fatal_fact(libc_fatal_test_packages APPEND qemu-user)
if(libc_fatal_kernel AND NOT libc_fatal_in_chroot)
  libc_fatal_fact(libc_fatal_test_packages APPEND ${libc_fatal_kernel_packages} cpio)
endif()
set(CMAKE_FIND_ROOT_PATH ${libc_fatal_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The target's binutils: the host's know only x86.
foreach(tool IN ITEMS ar ranlib nm objcopy objdump readelf strip addr2line)
  string(TOUPPER ${tool} name)
  set(CMAKE_${name} /usr/bin/${libc_fatal_triplet}-${tool})
endforeach()

# Every program runs under qemu-user, with the sysroot as its loader's root
# and no core file: an aborting program would otherwise leave one of itself
# and one of qemu.
set(CMAKE_CROSSCOMPILING_EMULATOR prlimit --core=0 ${libc_fatal_qemu} -L ${libc_fatal_sysroot})
