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
 * exactly as given (nothing is added, not even a newline), then ends the
 * process with abort(3).  It never returns.
 *
 * Each write(2) result is handled so:
 *   - a short count: the rest is written, from the first byte not taken;
 *   - zero: the same bytes are offered again, but after 32 zero results in
 *     a row without a byte taken the rest is dropped;
 *   - -1 with errno EINTR: the same bytes are offered again;
 *   - -1 with any other errno: the rest is dropped.
 * errno is left as the last failed write set it.  A null MESSAGE is taken
 * as the empty message.  Thread cancellation is disabled for the calling
 * thread, so a pending cancellation request cannot stop the report.
 *
 * It allocates no memory, takes no lock, uses no stdio and keeps no state:
 * it is async-signal-safe and may be called from any thread, and from
 * several at once.
 */
__LIBC_FATAL_NORETURN void __libc_fatal(const char *message);

#ifdef __cplusplus
}
#endif

#undef __LIBC_FATAL_NORETURN

#endif /* LIBC_FATAL_H */
