// allocator_shim.h - the whole program's allocator, operator new's included, with a hook on each
// call. SPDX-License-Identifier: MIT Included by one source file of a program, which defines
// on_heap_call().
#ifndef LIBC_FATAL_TESTS_ALLOCATOR_SHIM_H
#define LIBC_FATAL_TESTS_ALLOCATOR_SHIM_H

#include <cerrno>
#include <cstddef>
#include <cstdlib> // declares the C library's, which these replace
#include <unistd.h>

// The C library's allocator, under the names it also exports.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *ptr, size_t size);
extern "C" void *__libc_memalign(size_t alignment, size_t size);
extern "C" void __libc_free(void *ptr);

// Called at the start of every heap call the program makes.
void on_heap_call();

extern "C" void *malloc(size_t size) {
  on_heap_call();
  return __libc_malloc(size);
}
extern "C" void *calloc(size_t count, size_t size) {
  on_heap_call();
  return __libc_calloc(count, size);
}
extern "C" void *realloc(void *ptr, size_t size) {
  on_heap_call();
  return __libc_realloc(ptr, size);
}
extern "C" void *memalign(size_t alignment, size_t size) {
  on_heap_call();
  return __libc_memalign(alignment, size);
}
extern "C" void *aligned_alloc(size_t alignment, size_t size) {
  on_heap_call();
  return __libc_memalign(alignment, size);
}
extern "C" void *valloc(size_t size) {
  on_heap_call();
  return __libc_memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size);
}
extern "C" int posix_memalign(void **out, size_t alignment, size_t size) {
  on_heap_call();
  void *ptr = __libc_memalign(alignment, size);
  if (ptr == nullptr)
    return ENOMEM;
  *out = ptr;
  return 0;
}
extern "C" void free(void *ptr) {
  on_heap_call();
  __libc_free(ptr);
}

#endif // LIBC_FATAL_TESTS_ALLOCATOR_SHIM_H
