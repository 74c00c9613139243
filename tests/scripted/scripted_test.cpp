// scripted_test.cpp - __libc_fatal against scripted write, errno and abort primitives.
// SPDX-License-Identifier: MIT

#include "libc_fatal.h"

#include "huge_message.h"
#include "scripted.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <random>
#include <setjmp.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A scripted write's result (scripted.h): a count, cut to the count
// offered; zero; or -1 with an errno value.
Result take(ssize_t n) { return {n, 0}; }
Result nothing() { return {0, 0}; }
Result fail(int error) { return {-1, error}; }

// The result of the write with index CALL (from 0), which is offered OFFERED bytes.
using Script = std::function<Result(size_t call, size_t offered)>;

constexpr int untouched_errno = 12345;
// A routine that never gives up would loop forever: past this many calls
// the test stops it by jumping out of the scripted write.
constexpr size_t runaway_calls = 100000;

// What the script is, and what it saw, besides the calls that the
// scripted primitives record (record, scripted.h).
struct Trace {
  size_t length = 0; // of the message, up to its NUL
  Script script;
  size_t writes = 0;
  std::string taken; // the bytes taken, where keep_bytes
  size_t taken_count = 0;
  bool keep_bytes = true;
  bool runaway = false;
};

Trace trace;

// A fresh trace and record for MESSAGE of LENGTH bytes; errno starts at a
// value no write sets.
void start(const char *message, size_t length, Script script) {
  trace = Trace{};
  trace.length = length;
  trace.script = std::move(script);
  record = Record{};
  record.message = message;
  record.error_number = untouched_errno;
}

// Calls the routine; the scripted abort comes back here.  Its own frame
// holds no local that the jump could clobber.
__attribute__((noinline)) void report(const char *message) {
  if (sigsetjmp(scripted_abort_jump, 0) == 0)
    __libc_fatal(message);
}

} // namespace

Result scripted_next(int, const void *buf, size_t count) {
  if (trace.writes == runaway_calls) {
    trace.runaway = true;
    siglongjmp(scripted_abort_jump, 1);
  }
  Result r = trace.script(trace.writes++, count);
  const ptrdiff_t offset = static_cast<const char *>(buf) - record.message;
  if (r.value > 0) {
    // Never past the count offered, nor past the message's end, whatever
    // the routine offers: a wrong offer shows in the trace, not as a crash.
    const size_t room = offset >= 0 && static_cast<size_t>(offset) <= trace.length
                            ? trace.length - static_cast<size_t>(offset)
                            : 0;
    r.value = static_cast<ssize_t>(std::min({static_cast<size_t>(r.value), count, room}));
    if (trace.keep_bytes)
      trace.taken.append(static_cast<const char *>(buf), static_cast<size_t>(r.value));
    trace.taken_count += static_cast<size_t>(r.value);
  }
  return r;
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
        "ZeroForeverGivesUp", [](size_t, size_t) { return nothing(); }, zero_bound, ""),
    // An interrupted call does not reset the count: the bound's zeros with
    // an EINTR between each two, 2 * bound - 1 calls in all.
    with_text(
        "ZeroAndInterruptedForeverGivesUp",
        [](size_t call, size_t) { return call % 2 == 0 ? nothing() : fail(EINTR); },
        2 * zero_bound - 1, ""),
    // One zero short of the bound each time: a byte taken resets the count.
    with_text(
        "ZerosUpToTheBoundBeforeEachByte",
        [](size_t call, size_t) {
          return call % zero_bound < zero_bound - 1 ? nothing() : take(1);
        },
        zero_bound *text_length),
    fails_after_five("StopsOnEbadf", EBADF),
    fails_after_five("StopsOnEnospc", ENOSPC),
    fails_after_five("StopsOnEagain", EAGAIN),
    fails_after_five("StopsOnEpipe", EPIPE),
    fails_after_five("StopsOnEio", EIO),
    // Below EINTR's value: a routine that compares errno with <= would retry it.
    fails_after_five("StopsOnEperm", EPERM),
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
  start(c.message != nullptr ? bytes.c_str() : nullptr,
        c.message != nullptr ? strlen(c.message) : 0, c.script);
  record.events.reserve(4096);

  report(record.message);

  ASSERT_FALSE(trace.runaway) << "no abort after " << runaway_calls << " writes";
  EXPECT_EQ(check_trace(record.events, trace.length, STDERR_FILENO), "");
  EXPECT_EQ(trace.writes, c.expected_writes);
  EXPECT_EQ(trace.taken, c.expected_output);
  int expected_errno = untouched_errno;
  for (const Event &e : record.events)
    if (e.call == Call::write && e.result < 0)
      expected_errno = e.error;
  EXPECT_EQ(record.error_number, expected_errno) << "errno is not as the last failed write left it";
}

INSTANTIATE_TEST_SUITE_P(Cases, LibcFatalScriptedTest, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case> &param_info) {
                           return param_info.param.name;
                         });

// Only a 32-bit build can make a message longer than SSIZE_MAX: on a 64-bit
// one it is 2^63 - 1 bytes, more than any address space (and on MIPS o32
// none fits: huge_message.h).
#if SIZE_MAX <= UINT32_MAX && LIBC_FATAL_HUGE_MESSAGE_FITS
TEST(LibcFatalScriptedHugeTest, MessageLongerThanSsizeMax) {
  static_assert(huge_length > max_offer, "the message must be longer than SSIZE_MAX");
  huge_message huge = huge_message_make(huge_length);
  ASSERT_NE(huge.message, nullptr) << huge.why;
  const struct {
    const char *name;
    Script script;
    size_t expected_writes;
  } rows[] = {
      // SSIZE_MAX, then the 2 bytes left.
      {"taken whole", all, 2},
      // As Linux trims a count: 0x7ffff000 bytes, then the 4097 left.
      {"trimmed to 0x7ffff000",
       [](size_t, size_t offered) {
         return take(static_cast<ssize_t>(std::min<size_t>(offered, 0x7ffff000)));
       },
       2},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    start(huge.message, huge.length, row.script);
    trace.keep_bytes = false;
    // The routine measures 2 GiB: a routine that loops instead fails in a
    // minute, not at ctest's timeout.
    alarm(60);
    report(record.message);
    alarm(0);

    ASSERT_FALSE(trace.runaway) << "no abort after " << runaway_calls << " writes";
    EXPECT_EQ(check_trace(record.events, trace.length, STDERR_FILENO), "");
    EXPECT_EQ(trace.writes, row.expected_writes);
    EXPECT_EQ(trace.taken_count, huge.length);
  }
  huge_message_free(&huge);
}
#endif

} // namespace

namespace {

// Random messages against random write results.  The seed is fixed, so a
// failure repeats; LIBC_FATAL_SEED picks another.
TEST(LibcFatalScriptedPropertyTest, RandomMessagesAgainstRandomResults) {
  const char *seed_variable = getenv("LIBC_FATAL_SEED");
  const unsigned seed = seed_variable != nullptr ? static_cast<unsigned>(atol(seed_variable)) : 1;
  std::mt19937 random(seed);
  constexpr int errors[] = {EPERM, EBADF, ENOSPC, EAGAIN, EPIPE, EIO, EFBIG, EDQUOT, EINVAL};
  for (int iteration = 0; iteration < 2000; ++iteration) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", iteration " + std::to_string(iteration));
    std::string message(std::uniform_int_distribution<size_t>(1, 65536)(random), '\0');
    for (char &byte : message)
      byte = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
    // Mostly bytes taken, often EINTR and zero, seldom another error.
    const unsigned error_odds = std::uniform_int_distribution<unsigned>(50, 2000)(random);
    start(message.c_str(), message.size(), [&random, error_odds, &errors](size_t, size_t offered) {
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
    });

    report(record.message);

    ASSERT_FALSE(trace.runaway) << "no abort after " << runaway_calls << " writes";
    ASSERT_EQ(check_trace(record.events, trace.length, STDERR_FILENO), "");
    ASSERT_TRUE(trace.taken == message.substr(0, trace.taken.size()))
        << "the bytes taken are not the message's prefix";
  }
}

} // namespace
