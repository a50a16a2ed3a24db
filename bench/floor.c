/* The least program that makes a 5.25-inch image: read the input, lay it into a zeroed
   buffer, write the buffer in one piece. No headers, no checks: the floor that the cost of
   vellacor is measured against. Usage: floor infile outfile */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  FILE* in = fopen(argv[1], "rb");
  FILE* out = fopen(argv[2], "wb");
  unsigned char* image = calloc(1, 92160);
  if (!in || !out || !image) return 1;
  size_t n = fread(image + 2304, 1, 92160 - 2304, in);
  fwrite(image, 1, 92160, out);
  fclose(in);
  fclose(out);
  free(image);
  return n == 0;
}
