# x86_64.cmake - toolchain file: the host, x86_64 Linux, with its own compilers; only this target's facts.
# SPDX-License-Identifier: MIT
set(libc_fatal_packages libc6-dbg:amd64)
set(libc_fatal_audit_arch AUDIT_ARCH_X86_64)
