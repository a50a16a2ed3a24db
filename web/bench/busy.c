/* A computing loop for the page's speed benchmark, built with cc65's osic1p target:
     cl65 -t osic1p -O -o busy.bin busy.c
   sums squares for ever, writing the running sum's low byte to the screen's first cell, so
   that every pass stores (no pass of it is a wait that the machine may skip). */
int main(void) {
  unsigned int i;
  unsigned long sum = 0;
  for (;;) {
    for (i = 0; i < 1000; ++i) sum += (unsigned long)i * i;
    *(volatile unsigned char*)0xD000 = (unsigned char)sum;
  }
  return 0;
}
