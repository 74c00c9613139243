// emulator.h - what a dying program wrote to descriptor 2, natively or under qemu-user.
// SPDX-License-Identifier: MIT
#ifndef LIBC_FATAL_TESTS_EMULATOR_H
#define LIBC_FATAL_TESTS_EMULATOR_H

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

// When a program dies by SIGABRT, qemu-user writes a line of its own to the
// program's descriptor 2 (LIBC_FATAL_EMULATOR_LINE, from the build).  Under
// the emulator, this removes exactly that one line from the end of OUTPUT;
// every other byte stays.
inline std::string without_emulator_line(std::string output) {
#ifdef LIBC_FATAL_EMULATED
  const std::string line = LIBC_FATAL_EMULATOR_LINE "\n";
  if (output.size() >= line.size() &&
      output.compare(output.size() - line.size(), line.size(), line) == 0)
    output.resize(output.size() - line.size());
#endif
  return output;
}

// For EXPECT_EXIT: the program wrote exactly EXPECTED to descriptor 2.
class WroteExactly : public testing::MatcherInterface<const std::string &> {
public:
  explicit WroteExactly(std::string expected) : expected_(std::move(expected)) {}
  bool MatchAndExplain(const std::string &output, testing::MatchResultListener *) const override {
    return without_emulator_line(output) == expected_;
  }
  void DescribeTo(std::ostream *os) const override { *os << "is \"" << expected_ << "\""; }

private:
  std::string expected_;
};

inline testing::Matcher<const std::string &> wrote_exactly(const std::string &expected) {
  return testing::MakeMatcher(new WroteExactly(expected));
}

#endif // LIBC_FATAL_TESTS_EMULATOR_H
