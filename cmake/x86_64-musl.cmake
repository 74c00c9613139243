# x86_64-musl.cmake - toolchain file: x86_64 Linux with musl, Debian's musl-dev, the host's GCC.
# SPDX-License-Identifier: MIT
set(libc_fatal_packages musl-dev)
set(libc_fatal_musl_triplet x86_64-linux-musl)
include(${CMAKE_CURRENT_LIST_DIR}/musl.cmake)
