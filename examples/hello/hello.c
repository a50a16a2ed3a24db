/* A small C program for an OSI Challenger 1P, built with cc65's osic1p target:
   clears the screen, writes a greeting through conio and waits. */
#include <conio.h>

int main(void) {
  clrscr();
  gotoxy(2, 4);
  cputs("HELLO FROM CC65");
  gotoxy(2, 6);
  cputs("BOOTED BY VELLACOR");
  /* Wait here: the machine's ROM is not needed, so nothing reads the keyboard. */
  for (;;) {
  }
  return 0;
}
