# x86_64-musl.cmake - toolchain file: x86_64 Linux with musl, Debian's musl-dev, the host's GCC.
# SPDX-License-Identifier: MIT
include(${CMAKE_CURRENT_LIST_DIR}/facts.cmake)
libc_fatal_fact(libc_fatal_packages APPEND musl-dev)
libc_fatal_fact(libc_fatal_musl_triplet x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
