// huge_message.h - a message of more than 2 GiB in about 1 MiB of memory, for the tests of counts
// above SSIZE_MAX on a 32-bit target. SPDX-License-Identifier: MIT
#ifndef LIBC_FATAL_TESTS_HUGE_MESSAGE_H
#define LIBC_FATAL_TESTS_HUGE_MESSAGE_H

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// One more byte than 2 GiB, and so than SSIZE_MAX + 1 on a 32-bit target:
// a write of it all is refused by a 32-bit kernel.
constexpr size_t huge_length = (size_t{1} << 31) + 1;

// Whether such a message can exist on the target at all: MIPS o32 gives a
// process 2 GiB of address space (kuseg), so no message there is longer
// than SSIZE_MAX, and the tests of one are left out.
#if defined(__mips__) && _MIPS_SIM == _ABIO32
#define LIBC_FATAL_HUGE_MESSAGE_FITS 0
#else
#define LIBC_FATAL_HUGE_MESSAGE_FITS 1
#endif

// A read-only message of LENGTH bytes of 'h' and its NUL: one 1 MiB memfd
// mapped again and again at consecutive addresses, then one private page
// with the last bytes and the NUL.  Its memory is the memfd and that page.
// nullptr where it cannot be made, with the reason in WHY (the address
// space has no room for it, or no memfd).  Unmapped when it goes.
class HugeMessage {
public:
  static constexpr size_t chunk = size_t{1} << 20;

  explicit HugeMessage(size_t length) : length_(length) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t chunks = length / chunk;
    const size_t tail = length % chunk;
    if (tail + 1 > page) {
      why = "the bytes past the last whole MiB must fit a page";
      return;
    }
    // The copies start at a multiple of the chunk: where a cache can alias
    // (ARMv6, MIPS), the kernel maps a file shared only at addresses of one
    // colour (SHMLBA), and refuses others with EINVAL.  So one chunk more
    // is reserved.
    size_ = chunks * chunk + page + chunk;
    void *reserved =
        mmap(nullptr, size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) {
      why = "no room in the address space for " + std::to_string(size_) +
            " bytes: " + strerror(errno);
      return;
    }
    base_ = static_cast<char *>(reserved);
    char *const start = base_ + (chunk - reinterpret_cast<uintptr_t>(base_) % chunk) % chunk;
    const int fd = memfd_create("huge_message", 0);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(chunk)) != 0) {
      why = std::string("no memfd: ") + strerror(errno);
      if (fd >= 0)
        close(fd);
      return;
    }
    void *fill = mmap(nullptr, chunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (fill == MAP_FAILED) {
      why = std::string("the memfd does not map: ") + strerror(errno);
      close(fd);
      return;
    }
    memset(fill, 'h', chunk);
    munmap(fill, chunk);
    for (size_t i = 0; i < chunks; ++i) {
      if (mmap(start + i * chunk, chunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
        why = "mapping " + std::to_string(i) + " of the memfd failed: " + strerror(errno);
        close(fd);
        return;
      }
    }
    close(fd);
    char *last = start + chunks * chunk;
    if (mmap(last, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
        MAP_FAILED) {
      why = std::string("the last page does not map: ") + strerror(errno);
      return;
    }
    memset(last, 'h', tail);
    last[tail] = '\0';
    message_ = start;
  }
  HugeMessage(const HugeMessage &) = delete;
  HugeMessage &operator=(const HugeMessage &) = delete;
  ~HugeMessage() {
    if (base_ != nullptr)
      munmap(base_, size_);
  }

  const char *message() const { return message_; }
  size_t length() const { return length_; }
  std::string why;

private:
  size_t length_;
  size_t size_ = 0;
  char *base_ = nullptr;
  const char *message_ = nullptr;
};

#endif // LIBC_FATAL_TESTS_HUGE_MESSAGE_H
