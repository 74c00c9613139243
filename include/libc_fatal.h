/* libc_fatal.h - report a fatal error on standard error and abort. */
/* SPDX-License-Identifier: MIT */
#ifndef LIBC_FATAL_H
#define LIBC_FATAL_H

/*
 * noreturn and cold, and noplt where the compiler has it (GCC).  Where the
 * compiler also honours it on the target, the call goes through a slot
 * bound when the program is loaded, so that no lazy binding runs on the
 * fatal path, where the stack may be nearly gone; elsewhere, link with
 * -z now for the same effect.  The README's architectures table says which
 * targets and compilers need it.
 */
#if defined(__GNUC__) && defined(__has_attribute)
#if __has_attribute(__noplt__)
#define __LIBC_FATAL_ATTRIBUTES __attribute__((__noreturn__, __cold__, __noplt__))
#endif
#endif
#ifndef __LIBC_FATAL_ATTRIBUTES
#if defined(__GNUC__)
#define __LIBC_FATAL_ATTRIBUTES __attribute__((__noreturn__, __cold__))
#elif defined(__cplusplus) && __cplusplus >= 201103L
#define __LIBC_FATAL_ATTRIBUTES [[noreturn]]
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define __LIBC_FATAL_ATTRIBUTES _Noreturn
#else
#define __LIBC_FATAL_ATTRIBUTES
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Writes the bytes of MESSAGE before its first NUL to file descriptor 2,
 * in order and each once, exactly as given: nothing is added, not even a
 * newline, and no byte after the NUL is read.  Then it ends the process
 * with abort(3).  It never returns.
 *
 * Each write(2) offers all the bytes not yet taken, at most SSIZE_MAX,
 * from the first of them, and its result is handled so:
 *   - a count: those bytes are done, and the rest, if any, is offered;
 *   - zero: the same bytes are offered again.  After 32 zero results with
 *     no byte taken in between, the rest is dropped; an interrupted call
 *     does not reset the count.
 *   - -1 with errno EINTR: the same bytes are offered again;
 *   - -1 with any other errno: the rest is dropped.
 * errno is read only after a failed write, and left as the last one set it.
 * A null MESSAGE is taken as the empty message: nothing is written.
 *
 * Thread cancellation is disabled for the calling thread first, and never
 * enabled again, so that a pending request cannot end the thread inside a
 * write.  It allocates no memory, takes no lock, uses no stdio and keeps no
 * state: it is async-signal-safe, and may be called from any thread, from
 * several at once, and on a nearly exhausted stack.  Calls from several
 * threads are not serialised.
 */
__LIBC_FATAL_ATTRIBUTES void __libc_fatal(const char *message);

#ifdef __cplusplus
}
#endif

/*
 * Every call made through this header names the version node, so that it
 * reaches this library or fails to link ("undefined reference to
 * `__libc_fatal@LIBC_FATAL_1.0'"): the system C library exports a private
 * symbol of the same name, which an unversioned reference could bind to
 * where the link line dropped or forgot this library.  A shared object
 * that embeds the archive, or that leaves the routine to the program that
 * loads it, defines LIBC_FATAL_UNVERSIONED before the include: its
 * reference is then unversioned.
 */
#if defined(__GNUC__) && defined(__ELF__) && !defined(LIBC_FATAL_UNVERSIONED)
__asm__(".symver __libc_fatal, __libc_fatal@LIBC_FATAL_1.0");
#endif

#undef __LIBC_FATAL_ATTRIBUTES

#endif /* LIBC_FATAL_H */
