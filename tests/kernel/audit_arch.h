/* audit_arch.h - the seccomp audit arch of the target the compiler builds for, from its own macros;
 * C and C++ alike.
 * SPDX-License-Identifier: MIT */
#ifndef LIBC_FATAL_TESTS_AUDIT_ARCH_H
#define LIBC_FATAL_TESTS_AUDIT_ARCH_H

#include <linux/audit.h>
#include <stdint.h>

/* The AUDIT_ARCH_* value a seccomp filter sees for this program's own
 * system calls; 0 for a target not listed here, where the seccomp rows
 * fail, saying so.  The ABI, not the processor, decides: ARM needs the
 * byte order (__ARM_EABI__ alone does not tell ARM from ARMEB), MIPS its
 * ABI (_MIPS_SIM) and byte order. */
#if defined(__x86_64__)
/* x32 too: its system calls are x86_64's, their numbers marked by
 * __X32_SYSCALL_BIT (its SYS_write). */
static const uint32_t native_audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__i386__)
static const uint32_t native_audit_arch = AUDIT_ARCH_I386;
#elif defined(__aarch64__) && defined(__AARCH64EL__) && !defined(__ILP32__)
static const uint32_t native_audit_arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__) && defined(__ARMEL__)
static const uint32_t native_audit_arch = AUDIT_ARCH_ARM;
#elif defined(__riscv) && __riscv_xlen == 64
static const uint32_t native_audit_arch = AUDIT_ARCH_RISCV64;
#elif defined(__s390x__)
static const uint32_t native_audit_arch = AUDIT_ARCH_S390X;
#elif defined(__powerpc64__) && defined(__LITTLE_ENDIAN__)
static const uint32_t native_audit_arch = AUDIT_ARCH_PPC64LE;
#elif defined(__mips__) && defined(__MIPSEL__) && _MIPS_SIM == _ABIO32
static const uint32_t native_audit_arch = AUDIT_ARCH_MIPSEL;
#elif defined(__mips__) && defined(__MIPSEL__) && _MIPS_SIM == _ABI64
static const uint32_t native_audit_arch = AUDIT_ARCH_MIPSEL64;
#else
static const uint32_t native_audit_arch = 0;
#endif

#endif /* LIBC_FATAL_TESTS_AUDIT_ARCH_H */
