// child.cpp - run code in a forked child whose descriptor 2 is a pipe.
// SPDX-License-Identifier: MIT
#include "child.h"

#include "emulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <functional>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Reading goes on while the child runs, so a message larger than the pipe holds can drain; with
// after_exit the child is reaped first, and one blocked on a full pipe ends only by its alarm.
ChildResult run_child(const std::function<void()> &body, const Reader &reader) {
  ChildResult r;
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return r;
  }
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], 2);
    close(fds[1]);
    limit_child();
    body();
    // _exit skips the atexit handlers and stdio buffers inherited from the parent.
    _exit(0);
  }
  // While the parent held this write end, read would never return 0 and the loop below would not
  // end.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << "fork: " << strerror(errno);
    return r;
  }
  auto wait_child = [&] {
    while (waitpid(pid, &r.status, 0) < 0 && errno == EINTR) {
    }
  };
  if (reader.after_exit)
    wait_child();
  std::vector<char> buf(reader.chunk);
  for (;;) {
    ssize_t n = read(fds[0], buf.data(), buf.size());
    if (n > 0) {
      r.output.append(buf.data(), static_cast<size_t>(n));
      if (reader.pause_us != 0)
        usleep(reader.pause_us);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  if (!reader.after_exit)
    wait_child();
  r.output = without_emulator_line(std::move(r.output));
  return r;
}

bool killed_by_abort(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }

std::string long_message(size_t length) {
  std::string message(length, '\0');
  // Bytes run from '!' to '~': i = 93 gives '~', 94 gives '!' again, 250 gives '_', and 251
  // restarts the pattern.
  for (size_t i = 0; i < length; ++i)
    message[i] = static_cast<char>('!' + i % 251 % 94);
  return message;
}
