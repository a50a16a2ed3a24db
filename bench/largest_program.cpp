// Prints the largest program at $0200 that vellacor-check boots on each disk size and machine,
// found with the checker itself (bench/largest_program.h), at each machine's RAM by default or
// at the RAM given.
//
//   build/bench/largest_program [--ram KIB]
#include "bench/largest_program.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  BootOptions options;
  if (argc == 3 && std::strcmp(argv[1], "--ram") == 0) {
    options.ram_kib = std::atoi(argv[2]);
  } else if (argc != 1) {
    std::fputs("usage: largest_program [--ram KIB]\n", stderr);
    return 2;
  }
  std::printf("| machine | 5.25-inch disk | 8-inch disk |\n|---|---|---|\n");
  for (const MachineKind machine : {MachineKind::c1p, MachineKind::c2c4}) {
    options.machine = machine;
    options.machine_given = true;
    const LargestProgram five = largest_booting_program(DiskFormat::five_inch, options);
    const LargestProgram eight = largest_booting_program(DiskFormat::eight_inch, options);
    std::printf("%s\n", table_row(five, eight).c_str());
  }
  return 0;
}
