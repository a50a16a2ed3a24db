/* cc65's osic1p library has no write(), which printf() needs: this one sends what the program
   writes to standard output or standard error to the C1P's serial port, its 6850 ACIA at
   $F000, so that vellacor-check's --serial-out keeps it. The first call sets the ACIA up
   (a master reset, then divide by 16, 8 data bits, no parity, 1 stop bit); each byte waits
   for the transmit data register to be empty. */
#include <unistd.h>

#define ACIA_CONTROL (*(volatile unsigned char*)0xF000)
#define ACIA_STATUS (*(volatile unsigned char*)0xF000)
#define ACIA_DATA (*(volatile unsigned char*)0xF001)
#define TRANSMIT_EMPTY 0x02

static unsigned char ready;

int __fastcall__ write(int fd, const void* buffer, unsigned count) {
  const unsigned char* byte = buffer;
  unsigned left = count;
  (void)fd;
  if (!ready) {
    ACIA_CONTROL = 0x03;
    ACIA_CONTROL = 0x15;
    ready = 1;
  }
  while (left > 0) {
    while ((ACIA_STATUS & TRANSMIT_EMPTY) == 0) {
    }
    ACIA_DATA = *byte++;
    --left;
  }
  return count;
}
