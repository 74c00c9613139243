// child.h - run code in a forked child whose descriptor 2 is a pipe, and collect what it wrote.
// SPDX-License-Identifier: MIT
#ifndef LIBC_FATAL_TESTS_CHILD_H
#define LIBC_FATAL_TESTS_CHILD_H

#include <functional>
#include <string>

struct ChildResult {
  int status = 0;     // as waitpid reports it
  std::string output; // every byte the child wrote to descriptor 2
};

// Forks; the child makes descriptor 2 the write end of a new pipe, runs
// BODY and exits with status 0 if BODY returns.  The parent reads the pipe
// to its end as the child writes, then waits for the child.
ChildResult run_child(const std::function<void()> &body);

#endif // LIBC_FATAL_TESTS_CHILD_H
