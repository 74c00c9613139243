// scripted_test.cpp - __libc_fatal against scripted write, errno and abort primitives.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/types.h>
#include <vector>

// This test links a copy of the shipped object in which the routine's calls
// to __write, __errno_location and abort are renamed to these, so that only
// the routine under test sees them.
extern "C" ssize_t scripted_write(int fd, const void *buf, size_t count);
extern "C" int *scripted_errno_location();
extern "C" [[noreturn]] void scripted_abort();

namespace {

// What one scripted write returns: a count (cut to the count offered), zero,
// or -1 with an errno value.
struct Result {
  ssize_t value;
  int error;
};
Result take(ssize_t n) { return {n, 0}; }
Result nothing() { return {0, 0}; }
Result fail(int error) { return {-1, error}; }

// The result of the write with index CALL (from 0), which is offered OFFERED bytes.
using Script = std::function<Result(size_t call, size_t offered)>;

enum class Call { write, errno_read, abort };

struct Event {
  Call call;
  int fd;
  ptrdiff_t offset; // of the buffer offered, from the message's start
  size_t count;
  ssize_t result;
  int error; // set with a result of -1
};

constexpr int untouched_errno = 12345;
// A routine that never gives up would loop forever: past this many calls
// the test stops it by jumping out of the scripted write.
constexpr size_t runaway_calls = 100000;

struct Trace {
  const char *message = nullptr;
  Script script;
  size_t writes = 0;
  std::vector<Event> events;
  std::string taken;
  int error_number = untouched_errno;
  bool runaway = false;
};

Trace trace;
sigjmp_buf abort_jump;

// Calls the routine; the scripted abort comes back here.  Its own frame
// holds no local that the jump could clobber.
__attribute__((noinline)) void report(const char *message) {
  if (sigsetjmp(abort_jump, 0) == 0)
    __libc_fatal(message);
}

} // namespace

extern "C" ssize_t scripted_write(int fd, const void *buf, size_t count) {
  if (trace.writes == runaway_calls) {
    trace.runaway = true;
    siglongjmp(abort_jump, 1);
  }
  Result r = trace.script(trace.writes++, count);
  if (r.value > 0) {
    r.value = std::min(r.value, static_cast<ssize_t>(count));
    trace.taken.append(static_cast<const char *>(buf), static_cast<size_t>(r.value));
  } else if (r.value < 0) {
    trace.error_number = r.error;
  }
  trace.events.push_back(
      {Call::write, fd, static_cast<const char *>(buf) - trace.message, count, r.value, r.error});
  return r.value;
}

extern "C" int *scripted_errno_location() {
  trace.events.push_back({Call::errno_read, 0, 0, 0, 0, 0});
  return &trace.error_number;
}

// Never returns: it jumps back into the test that called __libc_fatal.
extern "C" void scripted_abort() {
  trace.events.push_back({Call::abort, 0, 0, 0, 0, 0});
  siglongjmp(abort_jump, 1);
}

namespace {

struct Case {
  const char *name;
  const char *message; // nullptr for the null message
  size_t length;       // of the bytes given, which may hold a NUL before the end
  Script script;
  std::string expected_output;
  size_t expected_writes;
};

constexpr char text[] = "fatal: heap corrupted\n";
constexpr size_t text_length = sizeof text - 1;
const std::string whole_text(text, text_length);

Case with_text(const char *name, Script script, size_t expected_writes,
               std::string expected_output = whole_text) {
  return {name, text, text_length, std::move(script), std::move(expected_output), expected_writes};
}

Result all(size_t, size_t offered) { return take(static_cast<ssize_t>(offered)); }

// Takes 5 bytes, then fails with ERROR on every call.
Case fails_after_five(const char *name, int error) {
  return with_text(
      name, [error](size_t call, size_t) { return call == 0 ? take(5) : fail(error); }, 2,
      whole_text.substr(0, 5));
}

constexpr char after_nul[] = "abc\0def";

const Case cases[] = {
    {"Empty", "", 0, all, "", 0},
    {"NullMessage", nullptr, 0, all, "", 0},
    with_text("TakenWholeInOneCall", all, 1),
    with_text(
        "TakenThreeBytesPerCall", [](size_t, size_t) { return take(3); }, (text_length + 2) / 3),
    with_text(
        "InterruptedBeforeAnyByte",
        [](size_t call, size_t offered) { return call == 0 ? fail(EINTR) : all(call, offered); },
        2),
    with_text(
        "ZeroThenSuccess",
        [](size_t call, size_t offered) { return call == 0 ? nothing() : all(call, offered); }, 2),
    with_text(
        "ZeroForeverGivesUp", [](size_t, size_t) { return nothing(); }, 32, ""),
    with_text(
        "ZeroAndInterruptedForeverGivesUp",
        [](size_t call, size_t) { return call % 2 == 0 ? nothing() : fail(EINTR); }, 63, ""),
    with_text(
        "ThirtyOneZerosBeforeEachByte",
        [](size_t call, size_t) { return call % 32 < 31 ? nothing() : take(1); }, 32 * text_length),
    fails_after_five("StopsOnEbadf", EBADF),
    fails_after_five("StopsOnEnospc", ENOSPC),
    fails_after_five("StopsOnEagain", EAGAIN),
    fails_after_five("StopsOnEpipe", EPIPE),
    fails_after_five("StopsOnEio", EIO),
    {"BytesAfterNulNeverOffered", after_nul, sizeof after_nul - 1, all, "abc", 1},
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class LibcFatalScriptedTest : public testing::TestWithParam<Case> {};

TEST_P(LibcFatalScriptedTest, WritesThenAborts) {
  const Case &c = GetParam();
  // The message lies in its own buffer, so that an offer past its end can be seen.
  std::string bytes;
  if (c.message != nullptr)
    bytes.assign(c.message, c.length);
  trace = Trace{};
  trace.message = c.message != nullptr ? bytes.c_str() : nullptr;
  trace.script = c.script;
  trace.events.reserve(4096);

  report(trace.message);

  ASSERT_FALSE(trace.runaway) << "no abort after " << runaway_calls << " writes";
  ASSERT_FALSE(trace.events.empty());
  EXPECT_EQ(trace.events.back().call, Call::abort) << "abort is not the last call";

  const size_t length = c.message != nullptr ? strlen(c.message) : 0;
  size_t taken = 0;
  size_t aborts = 0;
  int expected_errno = untouched_errno;
  for (size_t i = 0; i < trace.events.size(); ++i) {
    const Event &e = trace.events[i];
    SCOPED_TRACE("call " + std::to_string(i));
    const bool after_failure =
        i > 0 && trace.events[i - 1].call == Call::write && trace.events[i - 1].result < 0;
    switch (e.call) {
    case Call::write:
      EXPECT_FALSE(after_failure) << "a failed write is not followed by an errno read";
      EXPECT_EQ(e.fd, 2);
      EXPECT_EQ(e.offset, static_cast<ptrdiff_t>(taken))
          << "does not start at the first byte not taken";
      EXPECT_EQ(e.count, length - taken) << "does not offer all the rest";
      if (e.result > 0)
        taken += static_cast<size_t>(e.result);
      else if (e.result < 0)
        expected_errno = e.error;
      break;
    case Call::errno_read:
      EXPECT_TRUE(after_failure) << "errno read other than right after a failed write";
      break;
    case Call::abort:
      EXPECT_FALSE(after_failure) << "a failed write is not followed by an errno read";
      ++aborts;
      break;
    }
  }
  EXPECT_EQ(aborts, 1u);
  EXPECT_EQ(trace.writes, c.expected_writes);
  EXPECT_EQ(trace.taken, c.expected_output);
  EXPECT_EQ(trace.error_number, expected_errno) << "errno is not as the last failed write left it";
}

INSTANTIATE_TEST_SUITE_P(Cases, LibcFatalScriptedTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &param_info) {
                           return param_info.param.name;
                         });

} // namespace

namespace {

// Random messages against random write results.  The seed is fixed, so a
// failure repeats; LIBC_FATAL_SEED picks another.
TEST(LibcFatalScriptedPropertyTest, RandomMessagesAgainstRandomResults) {
  const char *seed_variable = getenv("LIBC_FATAL_SEED");
  const unsigned seed = seed_variable != nullptr ? static_cast<unsigned>(atol(seed_variable)) : 1;
  std::mt19937 random(seed);
  constexpr int errors[] = {EBADF, ENOSPC, EAGAIN, EPIPE, EIO, EFBIG, EDQUOT, EINVAL};
  for (int iteration = 0; iteration < 2000; ++iteration) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", iteration " + std::to_string(iteration));
    std::string message(std::uniform_int_distribution<size_t>(1, 65536)(random), '\0');
    for (char &byte : message)
      byte = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    // Mostly bytes taken, often EINTR and zero, seldom another error.
    const unsigned error_odds = std::uniform_int_distribution<unsigned>(50, 2000)(random);
    trace = Trace{};
    trace.message = message.c_str();
    trace.script = [&random, error_odds, &errors](size_t, size_t offered) {
      const unsigned roll = std::uniform_int_distribution<unsigned>(0, error_odds - 1)(random);
      if (roll == 0)
        return fail(errors[random() % std::size(errors)]);
      switch (roll % 4) {
      case 0:
        return fail(EINTR);
      case 1:
        return nothing();
      default:
        return take(
            static_cast<ssize_t>(std::uniform_int_distribution<size_t>(1, offered)(random)));
      }
    };

    report(trace.message);

    ASSERT_FALSE(trace.runaway) << "no abort after " << runaway_calls << " writes";
    ASSERT_EQ(trace.events.back().call, Call::abort) << "abort is not the last call";
    size_t taken = 0;
    size_t zeros = 0; // since the last write that took bytes
    size_t aborts = 0;
    bool failed = false; // the last write failed with an error other than EINTR
    for (size_t i = 0; i < trace.events.size(); ++i) {
      const Event &e = trace.events[i];
      const bool after_failure =
          i > 0 && trace.events[i - 1].call == Call::write && trace.events[i - 1].result < 0;
      if (e.call == Call::errno_read) {
        ASSERT_TRUE(after_failure) << "errno read other than right after a failed write";
        continue;
      }
      ASSERT_FALSE(after_failure) << "call " << i << ": a failed write without an errno read";
      if (e.call == Call::abort) {
        ++aborts;
        continue;
      }
      ASSERT_FALSE(failed) << "call " << i << ": a write after a failure other than EINTR";
      ASSERT_LT(zeros, 32u) << "call " << i << ": a write after 32 zero results";
      ASSERT_EQ(e.fd, 2);
      ASSERT_EQ(e.offset, static_cast<ptrdiff_t>(taken)) << "call " << i;
      ASSERT_EQ(e.count, message.size() - taken) << "call " << i;
      if (e.result > 0) {
        taken += static_cast<size_t>(e.result);
        zeros = 0;
      } else if (e.result == 0) {
        ++zeros;
      } else {
        failed = e.error != EINTR;
      }
    }
    ASSERT_EQ(aborts, 1u);
    ASSERT_TRUE(trace.taken == message.substr(0, taken)) << "the bytes taken are not a prefix";
    // It stops only when done, on an error, or at the zero bound.
    ASSERT_TRUE(taken == message.size() || failed || zeros == 32)
        << "gave up early: " << taken << " of " << message.size() << " bytes taken";
  }
}

} // namespace
