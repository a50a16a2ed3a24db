// Prints the largest program at $0200 that vellacor-check boots on each disk size and machine,
// found with the checker itself (bench/largest_program.h): the building guide's table, each machine
// with its own RAM and the C1P with 48 KiB too, or each machine with the RAM given.
//
//   build/bench/largest_program [--ram KIB]
#include "bench/largest_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int ram_kib = -1;  // -1: each row's own
  if (argc == 3 && std::strcmp(argv[1], "--ram") == 0) {
    ram_kib = std::atoi(argv[2]);
  } else if (argc != 1) {
    std::fputs("usage: largest_program [--ram KIB]\n", stderr);
    return 2;
  }
  std::printf("| machine | 5.25-inch disk | 8-inch disk |\n|---|---|---|\n");
  for (const MachineRow& row : machine_rows) {
    BootOptions options = row_options(row);
    if (ram_kib >= 0) {
      if (row.ram_kib != 0) continue;  // one row a machine at the RAM given
      options.machine.ram_kib = ram_kib;
    }
    const LargestProgram five = largest_booting_program(DiskFormat::five_inch, options);
    const LargestProgram eight = largest_booting_program(DiskFormat::eight_inch, options);
    std::printf("%s\n", table_row(five, eight).c_str());
  }
  return 0;
}
