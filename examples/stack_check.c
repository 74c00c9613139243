/* stack_check.c - a fixed-size stack that reports a broken invariant through __libc_fatal. */
/* SPDX-License-Identifier: MIT */
#include <libc_fatal.h>

enum { stack_capacity = 4 };

struct stack {
  int items[stack_capacity];
  unsigned depth;
};

static void push(struct stack *s, int value) {
  /* A runtime cannot unwind from here, and stdio may be what is broken. */
  if (s->depth == stack_capacity)
    __libc_fatal("stack_check: push onto a full stack\n");
  s->items[s->depth++] = value;
}

int main(void) {
  struct stack s = {{0}, 0};
  /* One push too many: the fifth breaks the invariant. */
  for (int i = 0; i <= stack_capacity; i++)
    push(&s, i);
  return 0;
}
