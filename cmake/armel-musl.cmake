# armel-musl.cmake - toolchain file: armel (cmake/armel.cmake) with musl, Debian's musl-dev and
# musl, unpacked; clang, programs under qemu-user and on the target's own kernel.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_musl_triplet arm-linux-musleabi)
include(${CMAKE_CURRENT_LIST_DIR}/armel.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
