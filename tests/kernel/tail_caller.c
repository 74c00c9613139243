/* tail_caller.c - declares __libc_fatal by hand, without noreturn: its call is a tail call. */
/* SPDX-License-Identifier: MIT */

/* As a caller may write it.  The compiler then thinks the call returns, and
   makes it a jump: the debugger has to rebuild give_up's frame. */
void __libc_fatal(const char *message);

__attribute__((noinline)) void give_up(void);
__attribute__((noinline)) int try_once(void);

static volatile int tries;

void give_up(void) { __libc_fatal("tail_caller: giving up\n"); }

int try_once(void) {
  give_up();
  return ++tries;
}

int main(void) { return try_once() - 1; }
