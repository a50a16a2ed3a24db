// vellacor's checks that need no file (cli/checks.h).
#include "cli/checks.h"

#include <cstdio>

// The buffer holds '$', four digits and the terminator, which is enough because read_hex_address
// yields at most $FFFF.
std::string address_warning(const std::string& argument, const char* what, int value) {
  char address[8];
  std::snprintf(address, sizeof address, "$%04X", static_cast<unsigned>(value));
  return "Vellacor: warning: '" + argument + "' read as " + what + " address " + address + "\r\n";
}

std::string label_warning(std::size_t given) {
  if (given <= max_label_length) return {};
  return "Vellacor: warning: the label has " + std::to_string(given) + " characters; its first " +
         std::to_string(max_label_length) + " (64 lines of six) are kept\r\n";
}

std::string program_size_error(long length, const DiskGeometry& geometry) {
  // A length equal to the limit passes. run_build reads one byte past it from a stream that cannot
  // seek, so a longer one is refused here too.
  if (length > geometry.largest_input)
    return "Vellacor: input file is too big for floppy image!\r\n";
  if (length == 0) return "Vellacor: input file is empty!\r\n";
  return {};
}
