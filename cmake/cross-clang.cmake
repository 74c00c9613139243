# cross-clang.cmake - the part the cross toolchain files share: clang for the Debian triplet
# libc_fatal_triplet, with Debian's cross libraries, and the programs run under qemu-user.
# SPDX-License-Identifier: MIT
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${libc_fatal_processor})
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${libc_fatal_triplet})
set(CMAKE_CXX_COMPILER_TARGET ${libc_fatal_triplet})
set(CMAKE_LIBRARY_ARCHITECTURE ${libc_fatal_triplet})

# What the target needs from Debian, besides clang: its binutils, its C and
# C++ libraries, and qemu-user.  Not the cross GCC packages, which would
# remove g++-multilib.
set(libc_fatal_packages
  qemu-user
  binutils-${libc_fatal_triplet}
  libc6-dev-${libc_fatal_debian_arch}-cross
  libstdc++-12-dev-${libc_fatal_debian_arch}-cross
)

# The sysroot: Debian's libc6-dev-*-cross lays the target's C library out in
# /usr/TRIPLET, and clang finds it and the cross GCC's runtime there by
# itself.  It is the root for find_*, but no --sysroot: the C library's
# linker scripts name absolute paths, which a --sysroot would prefix again.
set(libc_fatal_sysroot /usr/${libc_fatal_triplet})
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
