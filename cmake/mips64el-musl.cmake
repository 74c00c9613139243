# mips64el-musl.cmake - toolchain file: mips64el (cmake/mips64el.cmake) with musl, Debian's musl-dev and
# musl, unpacked; clang, programs under qemu-user and on the target's own kernel.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_musl_triplet mips64el-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/mips64el.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
