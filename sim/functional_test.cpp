#include "sim/functional_test.h"

#include <algorithm>

TrapResult run_functional_test(Cpu& cpu, Memory& memory, const std::string& image,
                               std::uint64_t cycle_budget) {
  std::copy_n(image.begin(), std::min<std::size_t>(image.size(), memory.ram.size()),
              memory.ram.begin());
  cpu = Cpu{};
  cpu.pc = functional_test_start;
  cpu.p = flag_u | flag_i;
  cpu.s = 0xFF;
  constexpr std::uint64_t chunk = 1 << 20;
  while (cpu.cycles < cycle_budget) {
    if (cpu_run(cpu, memory, std::min(cpu.cycles + chunk, cycle_budget)) != CpuStop::none) {
      return TrapResult{false, cpu.pc, cpu.stop};
    }
    // A trap is an instruction after which the PC has not moved.
    const std::uint16_t before = cpu.pc;
    cpu_step(cpu, memory);
    if (cpu.pc == before && cpu.stop == CpuStop::none) return TrapResult{true, before, cpu.stop};
  }
  return TrapResult{false, cpu.pc, CpuStop::none};
}
