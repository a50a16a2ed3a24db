/* A C function and the harness that tests it, for vellacor-check's tests of a cc65 program:
   gcd() gives the greatest common divisor of two numbers by Euclid's method. Each test sets
   the harness's inputs before the program starts (test_a, test_b and expected are initialized,
   so cc65 places them in DATA, which its start-up code leaves as loaded; it clears BSS), and
   main() prints what it found to the serial port and returns 0 when the result is the one
   expected, 1 when it is not: the test's exit status.

     cl65 -t osic1p -O -Ln gcd.lbl -o gcd.bin gcd.c serial_write.c
     vellacor -l0200 gcd.bin gcd.65d
     vellacor-check --symbols gcd.lbl --tests gcd.tests --serial-out gcd.txt gcd.65d */
#include <stdio.h>

unsigned test_a = 0;
unsigned test_b = 0;
unsigned expected = 0;
unsigned result = 0;

unsigned gcd(unsigned a, unsigned b) {
  unsigned rest;
  while (b != 0) {
    rest = a % b;
    a = b;
    b = rest;
  }
  return a;
}

int main(void) {
  result = gcd(test_a, test_b);
  printf("gcd(%u, %u) = %u\n", test_a, test_b, result);
  return result == expected ? 0 : 1;
}
