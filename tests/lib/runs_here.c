/* runs_here.c - the probe of whether this machine's kernel runs the target's programs: a program
 * that does nothing, run once at configure (tests/CMakeLists.txt). */
/* SPDX-License-Identifier: MIT */
int main(void) { return 0; }
