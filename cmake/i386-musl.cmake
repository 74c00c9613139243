# i386-musl.cmake - toolchain file: 32-bit x86 Linux (the target) with musl, the host's multilib
# GCC.
# SPDX-License-Identifier: MIT
# musl:i386 installs beside the host's packages and brings libc.so and the
# loader; musl-dev:i386 does not (it needs gcc-i686-linux-gnu, which would
# remove g++-multilib), and is unpacked into build/ instead.
set(libc_fatal_packages g++-multilib musl:i386)
set(libc_fatal_musl_unpack musl-dev:i386)
set(libc_fatal_musl_triplet i386-linux-musl)
set(libc_fatal_musl_flags -m32)
set(libc_fatal_musl_emulation "-m elf_i386")
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
