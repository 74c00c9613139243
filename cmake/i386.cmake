# i386.cmake - toolchain file: 32-bit x86 Linux with the host's multilib GCC or clang.
# SPDX-License-Identifier: MIT
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

# This target's facts, which the tests and scripts read (docs/architectures.md).
set(libc_fatal_packages g++-multilib libc6-dbg:i386)
set(libc_fatal_audit_arch AUDIT_ARCH_I386)
