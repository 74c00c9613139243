# i386-musl.cmake - toolchain file: 32-bit x86 Linux (the target, cmake/i386.cmake) with musl, the
# host's multilib GCC; programs on the host's kernel and on i386's own.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
# musl:i386 installs beside the host's packages and brings libc.so and the
# loader; musl-dev:i386 does not (it needs gcc-i686-linux-gnu, which would
# remove g++-multilib), and is unpacked into build/ instead.
libc_fatal_fact(libc_fatal_packages APPEND musl:i386)
libc_fatal_fact(libc_fatal_unpack musl-dev:i386)
libc_fatal_fact(libc_fatal_musl_triplet i386-linux-musl)
libc_fatal_fact(libc_fatal_musl_flags -m32)
libc_fatal_fact(libc_fatal_musl_emulation "-m elf_i386")
include(${CMAKE_CURRENT_LIST_DIR}/i386.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
