/* huge_message.h - a message of more than 2 GiB in about 1 MiB of memory, for the tests of counts
 * above SSIZE_MAX on a 32-bit target; C and C++ alike.
 * SPDX-License-Identifier: MIT */
#ifndef LIBC_FATAL_TESTS_HUGE_MESSAGE_H
#define LIBC_FATAL_TESTS_HUGE_MESSAGE_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* One more byte than 2 GiB, and so than SSIZE_MAX + 1 on a 32-bit target:
 * a write of it all is refused by a 32-bit kernel. */
#define huge_length (((size_t)1 << 31) + 1)

/* Whether such a message can exist on the target at all: MIPS o32 gives a
 * process 2 GiB of address space (kuseg), so no message there is longer
 * than SSIZE_MAX, and the tests of one are left out. */
#if defined(__mips__) && _MIPS_SIM == _ABIO32
#define LIBC_FATAL_HUGE_MESSAGE_FITS 0
#else
#define LIBC_FATAL_HUGE_MESSAGE_FITS 1
#endif

/* A read-only message of LENGTH bytes of 'h' and its NUL: one 1 MiB memfd
 * mapped again and again at consecutive addresses, then one private page
 * with the last bytes and the NUL.  Its memory is the memfd and that page. */
struct huge_message {
  const char *message; /* NULL where it cannot be made, and why says why */
  size_t length;
  char why[160];
  char *base; /* the reserved address range, for huge_message_free */
  size_t size;
};

#define huge_message_chunk ((size_t)1 << 20)

/* SIZE bytes of address space, reserved in pieces of at most 1 GiB: musl's
 * mmap refuses a length above PTRDIFF_MAX on a 32-bit target, which the
 * kernel would grant.  Each piece is asked for just below the ones before
 * (the kernel's top-down layout), else just above; NULL where they do not
 * join. */
static inline char *huge_message_reserve(size_t size) {
  const size_t piece = (size_t)1 << 30;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
  size_t reserved = size < piece ? size : piece;
  void *first = mmap(NULL, reserved, PROT_NONE, flags, -1, 0);
  if (first == MAP_FAILED)
    return NULL;
  char *base = (char *)first;
  while (reserved < size) {
    const size_t n = size - reserved < piece ? size - reserved : piece;
    char *const below = (uintptr_t)base >= n ? base - n : NULL;
    void *got = below != NULL ? mmap(below, n, PROT_NONE, flags, -1, 0) : MAP_FAILED;
    if (got != MAP_FAILED && (char *)got == below) {
      base = below;
    } else {
      if (got != MAP_FAILED)
        munmap(got, n);
      got = mmap(base + reserved, n, PROT_NONE, flags, -1, 0);
      if (got != MAP_FAILED && (char *)got != base + reserved) {
        munmap(got, n);
        got = MAP_FAILED;
      }
      if (got == MAP_FAILED) {
        munmap(base, reserved);
        errno = ENOMEM;
        return NULL;
      }
    }
    reserved += n;
  }
  return base;
}

static inline struct huge_message huge_message_make(size_t length) {
  struct huge_message huge;
  memset(&huge, 0, sizeof huge);
  huge.length = length;
  const size_t chunk = huge_message_chunk;
  const size_t page = (size_t)sysconf(_SC_PAGESIZE);
  const size_t chunks = length / chunk;
  const size_t tail = length % chunk;
  if (tail + 1 > page) {
    snprintf(huge.why, sizeof huge.why, "the bytes past the last whole MiB must fit a page");
    return huge;
  }
  /* The copies start at a multiple of the chunk: where a cache can alias
   * (ARMv6, MIPS), the kernel maps a file shared only at addresses of one
   * colour (SHMLBA), and refuses others with EINVAL.  So one chunk more is
   * reserved. */
  huge.size = chunks * chunk + page + chunk;
  huge.base = huge_message_reserve(huge.size);
  if (huge.base == NULL) {
    snprintf(huge.why, sizeof huge.why, "no room in the address space for %zu bytes: %s", huge.size,
             strerror(errno));
    return huge;
  }
  char *const start = huge.base + (chunk - (uintptr_t)huge.base % chunk) % chunk;
  const int fd = memfd_create("huge_message", 0);
  if (fd < 0 || ftruncate(fd, (off_t)chunk) != 0) {
    snprintf(huge.why, sizeof huge.why, "no memfd: %s", strerror(errno));
    if (fd >= 0)
      close(fd);
    return huge;
  }
  void *fill = mmap(NULL, chunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (fill == MAP_FAILED) {
    snprintf(huge.why, sizeof huge.why, "the memfd does not map: %s", strerror(errno));
    close(fd);
    return huge;
  }
  memset(fill, 'h', chunk);
  munmap(fill, chunk);
  for (size_t i = 0; i < chunks; ++i) {
    if (mmap(start + i * chunk, chunk, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) == MAP_FAILED) {
      snprintf(huge.why, sizeof huge.why, "mapping %zu of the memfd failed: %s", i,
               strerror(errno));
      close(fd);
      return huge;
    }
  }
  close(fd);
  char *last = start + chunks * chunk;
  if (mmap(last, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) ==
      MAP_FAILED) {
    snprintf(huge.why, sizeof huge.why, "the last page does not map: %s", strerror(errno));
    return huge;
  }
  memset(last, 'h', tail);
  last[tail] = '\0';
  huge.message = start;
  return huge;
}

static inline void huge_message_free(struct huge_message *huge) {
  if (huge->base != NULL)
    munmap(huge->base, huge->size);
  huge->base = NULL;
  huge->message = NULL;
}

#endif /* LIBC_FATAL_TESTS_HUGE_MESSAGE_H */
