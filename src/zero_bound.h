// zero_bound.h - how many zero results of write(2) __libc_fatal takes before it gives up.
// SPDX-License-Identifier: MIT
// Private: the routine, its tests and the benchmark share this one number,
// the tests' C programs as the macro.
#ifndef LIBC_FATAL_ZERO_BOUND_H
#define LIBC_FATAL_ZERO_BOUND_H

// A descriptor that keeps taking nothing must not keep a dying process
// alive: this many zero results since the last byte taken end the writing.
// An interrupted call does not reset the count: only a byte taken shows
// that the descriptor moves, and a steady signal between the zero results
// would otherwise keep the writing going for ever.
#define LIBC_FATAL_MAX_ZERO_WRITES 32

#ifdef __cplusplus
namespace libc_fatal {
inline constexpr unsigned max_zero_writes = LIBC_FATAL_MAX_ZERO_WRITES;
} // namespace libc_fatal
#endif

#endif // LIBC_FATAL_ZERO_BOUND_H
