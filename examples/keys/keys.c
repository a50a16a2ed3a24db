/* An interactive C program for an OSI Challenger 1P, built with cc65's osic1p target: asks
   for a name, echoes it as it is typed and answers. cc65's
   cgetc() scans the keyboard matrix at $DF00 itself, as the C1P's active-low 600 board wires
   it. */
#include <conio.h>

#define NAME_LENGTH 16

int main(void) {
  static char name[NAME_LENGTH + 1];
  unsigned char length = 0;
  char c;

  clrscr();
  gotoxy(0, 2);
  cputs("NAME? ");
  for (;;) {
    c = cgetc();
    if (c == '\r' || c == '\n') break;
    if (length < NAME_LENGTH && c >= ' ') {
      name[length++] = c;
      cputc(c);
    }
  }
  name[length] = '\0';
  gotoxy(0, 4);
  cputs("HELLO, ");
  cputs(name);
  cputs("!");
  for (;;) {
  }
  return 0;
}
