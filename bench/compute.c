/* A program that only computes, for bench/compute_cost.sh: a 32-bit sum over a loop of
   380,000 passes (some 103 million cycles), then, on the OSI, "!" on the screen and a loop
   that waits; under sim65 it exits. */
#ifndef __SIM6502__
#include <conio.h>
#endif

unsigned long sum;
unsigned long i;

int main(void) {
#ifndef __SIM6502__
  clrscr();
#endif
  for (i = 0; i < 380000UL; ++i) sum += i;
#ifdef __SIM6502__
  return (int)(sum & 0x7F);
#else
  cputs("!");
  for (;;) {
  }
#endif
}
