#include "sim/functional_test.h"

#include <algorithm>

TrapResult run_functional_test(Cpu& cpu, Memory& memory, const std::string& image,
                               std::uint64_t cycle_budget, std::int32_t fetch_watch) {
  std::copy_n(image.begin(), std::min<std::size_t>(image.size(), memory.ram.size()),
              memory.ram.begin());
  cpu = Cpu{};
  cpu.pc = functional_test_start;
  cpu.p = flag_u | flag_i;
  cpu.s = 0xFF;
  cpu.fetch_watch_address = fetch_watch;
  // The success trap's opcode is replaced with one the core does not execute, so that the run
  // ends at the first fetch from the success address, with the exact cycles and instructions
  // it took to get there. The test never reads its own code as data.
  memory.ram[functional_test_success] = 0x02;
  constexpr std::uint64_t chunk = 1 << 20;
  while (cpu.cycles < cycle_budget) {
    const CpuStop stop = cpu_run(cpu, memory, std::min(cpu.cycles + chunk, cycle_budget));
    if (stop == CpuStop::undocumented_opcode && cpu.stop_address == functional_test_success) {
      cpu.stop = CpuStop::none;
      return TrapResult{true, functional_test_success, CpuStop::none};
    }
    if (stop != CpuStop::none) return TrapResult{false, cpu.pc, stop};
    // A trap is an instruction after which the PC has not moved.
    const std::uint16_t before = cpu.pc;
    cpu_step(cpu, memory);
    if (cpu.pc == before && cpu.stop == CpuStop::none) return TrapResult{true, before, cpu.stop};
  }
  return TrapResult{false, cpu.pc, CpuStop::none};
}
