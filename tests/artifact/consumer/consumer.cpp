// consumer.cpp - a C++ program that links libc_fatal from outside the project.
// SPDX-License-Identifier: MIT
#include <libc_fatal.h>

#include <string>

int main() {
  const std::string message = "consumer: C++\n";
  __libc_fatal(message.c_str());
}
