// The bare 6502 core on a program, with nothing of a machine around it: the file loaded into
// 64 KiB of RAM at ADDRESS, the core started there with S at $FF, and run for CYCLES (every
// page RAM, no I/O, no loop stops, no watch), as cpu_run runs it. Prints the cycles and the
// instructions run. bench/compute_cost.sh gives it the cycles that vellacor-check ran the same
// program for, to compare the machine with the core it is built on.
//
//   build/bench/bare_core FILE ADDRESS CYCLES
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "sim/cpu.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: bare_core FILE ADDRESS CYCLES\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> program{std::istreambuf_iterator<char>(in), {}};
  const unsigned long address = std::strtoul(argv[2], nullptr, 16);
  const unsigned long long cycles = std::strtoull(argv[3], nullptr, 10);
  if (!in || program.empty() || address + program.size() > 0x10000) {
    std::fprintf(stderr, "bare_core: %s cannot be loaded at $%04lX\n", argv[1], address);
    return 1;
  }
  auto memory = std::make_unique<Memory>();
  for (std::size_t i = 0; i < program.size(); ++i) {
    memory->ram[address + i] = static_cast<std::uint8_t>(program[i]);
  }
  Cpu cpu;
  cpu.pc = static_cast<std::uint16_t>(address);
  cpu.s = 0xFF;
  const CpuStop stop = cpu_run(cpu, *memory, cycles);
  std::printf("cycles %llu instructions %llu%s\n", static_cast<unsigned long long>(cpu.cycles),
              static_cast<unsigned long long>(cpu.instructions),
              stop == CpuStop::none ? "" : " (the core stopped)");
  return stop == CpuStop::none ? 0 : 1;
}
