// child.h - run code in a forked child whose descriptor 2 is a pipe, and collect what it wrote.
// SPDX-License-Identifier: MIT
#ifndef LIBC_FATAL_TESTS_CHILD_H
#define LIBC_FATAL_TESTS_CHILD_H

#include <cstddef>
#include <functional>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

struct ChildResult {
  int status = 0;     // as waitpid reports it
  std::string output; // every byte the child wrote to descriptor 2
};

// How the parent reads the pipe.
struct Reader {
  size_t chunk = 65536;    // bytes asked for by each read
  unsigned pause_us = 0;   // sleep after each read
  bool after_exit = false; // read nothing until the child has ended
};

// What a child that calls the routine may take; each calls limit_child()
// first.  child_seconds, so that a routine that hangs fails in seconds, by
// SIGALRM, rather than at ctest's timeout; and child_file_bytes written to
// a file (a death test's descriptor 2 is one), so that a routine that never
// stops writing fails at once, by SIGXFSZ, rather than filling the disk for
// the parent to read back.
constexpr unsigned child_seconds = 10;
constexpr rlim_t child_file_bytes = rlim_t{1} << 20;

inline void limit_child() {
  alarm(child_seconds);
  const rlimit limit = {child_file_bytes, child_file_bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// Forks; the child makes descriptor 2 the write end of a new pipe, calls
// limit_child(), runs BODY and exits with status 0 if BODY returns.
// The parent reads the pipe to its end as READER says, and waits for the
// child.
ChildResult run_child(const std::function<void()> &body, const Reader &reader = {});

// Whether STATUS is that of a process ended by SIGABRT.
bool killed_by_abort(int status);

// A message of LENGTH bytes, none of them NUL, with no period shorter than
// 251 bytes, so that a repeated or dropped piece would show.
std::string long_message(size_t length);

#endif // LIBC_FATAL_TESTS_CHILD_H
