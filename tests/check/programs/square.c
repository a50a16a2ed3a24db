/* A C function for the tests of --call on a cc65 program: square() takes its one argument in A
   (low byte) and X (high), as cc65 passes the last argument, and returns its result there. It
   is called at _main, once cc65's start-up code has set up the C stack that it uses. */
unsigned square(unsigned n) {
  unsigned product = n * n;
  return product;
}

int main(void) {
  return square(3) == 9 ? 0 : 1;
}
