/* libc_fatal.h - report a fatal error on standard error and abort. */
/* SPDX-License-Identifier: MIT */
#ifndef LIBC_FATAL_H
#define LIBC_FATAL_H

#if defined(__GNUC__)
#define __LIBC_FATAL_NORETURN __attribute__((__noreturn__, __cold__))
#elif defined(__cplusplus) && __cplusplus >= 201103L
#define __LIBC_FATAL_NORETURN [[noreturn]]
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define __LIBC_FATAL_NORETURN _Noreturn
#else
#define __LIBC_FATAL_NORETURN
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
 * Each write(2) offers all the bytes not yet taken, from the first of
 * them, and its result is handled so:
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
__LIBC_FATAL_NORETURN void __libc_fatal(const char *message);

#ifdef __cplusplus
}
#endif

#undef __LIBC_FATAL_NORETURN

#endif /* LIBC_FATAL_H */
