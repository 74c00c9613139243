// own_write.cpp - __write for a C library that exports none (musl): the write system call made
// here, with the target's own instruction.
// SPDX-License-Identifier: MIT
//
// Not write(), which any program may replace, nor syscall(), for the same
// reason: the instruction itself.  The registers are those of syscall(2);
// each block tells the compiler what else the kernel may change.  The
// library builds this file only where the C library has no __write, or
// where LIBC_FATAL_OWN_WRITE asks for it, and with hidden visibility: no
// library file exports it.

#include <errno.h>
#include <stddef.h>
#include <sys/syscall.h>
#include <sys/types.h>

// The kernel's errors are -1 to -max_error; any other result is a count.
static constexpr long max_error = 4095;

extern "C" [[gnu::visibility("hidden")]] ssize_t __write(int fd, const void *buf, size_t count) {
  // The kernel's result: the count written, or -errno, which the targets
  // whose kernel reports failure elsewhere are brought to.
  long result;
#if defined(__x86_64__)
  // x32 too: its numbers carry __X32_SYSCALL_BIT, its 32-bit arguments
  // are zero-extended, and its results fit its long.
  asm volatile("syscall"
               : "=a"(result)
               : "a"(long{SYS_write}), "D"(fd), "S"(buf), "d"(count)
               : "rcx", "r11", "memory");
#elif defined(__i386__)
  asm volatile("int $0x80"
               : "=a"(result)
               : "a"(long{SYS_write}), "b"(fd), "c"(buf), "d"(count)
               : "memory");
#elif defined(__aarch64__)
  register long x8 asm("x8") = SYS_write;
  register long x0 asm("x0") = fd;
  register const void *x1 asm("x1") = buf;
  register size_t x2 asm("x2") = count;
  asm volatile("svc #0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2) : "memory");
  result = x0;
#elif defined(__arm__) && defined(__ARM_EABI__) && defined(__thumb__) && !defined(__thumb2__)
#error "no write system call is written here for Thumb-1 code: build ARM code (-marm)"
#elif defined(__arm__) && defined(__ARM_EABI__)
  // r7 holds the number; it may be Thumb code's frame pointer, which no
  // operand may name, so the instruction keeps its own copy of r7.
  register long r0 asm("r0") = fd;
  register const void *r1 asm("r1") = buf;
  register size_t r2 asm("r2") = count;
  asm volatile("push {r7}\n\tmov r7, %[number]\n\tsvc #0\n\tpop {r7}"
               : "+r"(r0)
               : [number] "I"(SYS_write), "r"(r1), "r"(r2)
               : "memory");
  result = r0;
#elif defined(__riscv) && __riscv_xlen == 64
  register long a7 asm("a7") = SYS_write;
  register long a0 asm("a0") = fd;
  register const void *a1 asm("a1") = buf;
  register size_t a2 asm("a2") = count;
  asm volatile("ecall" : "+r"(a0) : "r"(a7), "r"(a1), "r"(a2) : "memory");
  result = a0;
#elif defined(__s390x__)
  register long r1 asm("r1") = SYS_write;
  register long r2 asm("r2") = fd;
  register const void *r3 asm("r3") = buf;
  register size_t r4 asm("r4") = count;
  asm volatile("svc 0" : "+r"(r2) : "r"(r1), "r"(r3), "r"(r4) : "memory");
  result = r2;
#elif defined(__powerpc64__)
  // Failure sets cr0's summary-overflow bit, r3 then holding the positive
  // error number; the kernel may change r0, r4 to r12, cr0, ctr and xer.
  register long r0 asm("r0") = SYS_write;
  register long r3 asm("r3") = fd;
  register const void *r4 asm("r4") = buf;
  register size_t r5 asm("r5") = count;
  asm volatile("sc\n\tbns+ 1f\n\tneg %1, %1\n1:"
               : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5)
               :
               : "r6", "r7", "r8", "r9", "r10", "r11", "r12", "cr0", "ctr", "xer", "memory");
  result = r3;
#elif defined(__mips__) && (_MIPS_SIM == _ABIO32 || _MIPS_SIM == _ABI64)
  // Failure sets a3, v0 then holding the positive error number; the kernel
  // may change at, v1, the temporaries and hi and lo.
  register long v0 asm("$2") = SYS_write;
  register long a0 asm("$4") = fd;
  register const void *a1 asm("$5") = buf;
  register size_t a2 asm("$6") = count;
  register long a3 asm("$7");
  asm volatile("syscall"
               : "+r"(v0), "=r"(a3)
               : "r"(a0), "r"(a1), "r"(a2)
               : "$1", "$3", "$8", "$9", "$10", "$11", "$12", "$13", "$14", "$15", "$24", "$25",
                 "hi", "lo", "memory");
  result = a3 != 0 ? -v0 : v0;
#else
#error "no write system call is written for this target: see own_write.cpp"
#endif
  if (result < 0 && result >= -max_error) {
    *__errno_location() = static_cast<int>(-result);
    return -1;
  }
  return result;
}
