# mipsel-musl.cmake - toolchain file: mipsel (cmake/mipsel.cmake) with musl, Debian's musl-dev and
# musl, unpacked; clang, programs under qemu-user and on the target's own kernel.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_musl_triplet mipsel-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/mipsel.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
