# armhf-thumb.cmake - toolchain file: armhf in Thumb-2, the instruction set Debian's armhf GCC and
# most distributions' build for, with clang; programs under qemu-user and on armhf's own kernel.
# SPDX-License-Identifier: MIT
# In Thumb code r7 is the frame pointer, which the own write primitive's
# system call number also takes (src/own_write.cpp saves it): ARM mode, the
# armhf preset's, shows no fault there.
include(${CMAKE_CURRENT_LIST_DIR}/armhf.cmake)
set(CMAKE_C_FLAGS_INIT -mthumb)
set(CMAKE_CXX_FLAGS_INIT -mthumb)
