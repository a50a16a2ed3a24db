// The 6502 core over random memory, with an I/O page whose reads return input bytes. Every
// run must end by its cycle limit or stop with a reason.
#include <memory>

#include "sim/sim.h"

namespace {

struct Feed {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  static auto memory = std::make_unique<Memory>();
  *memory = Memory{};
  for (std::size_t i = 0; i < memory->ram.size(); ++i) memory->ram[i] = data[i % size];
  Feed feed{data, size};
  map_io_pages(*memory, 0xC0, 0xC0);
  forbid_execution(*memory, 0xF8 + (data[0] & 7), 0xFF);
  memory->io.context = &feed;
  memory->io.read = [](void* context, std::uint16_t, std::uint64_t) {
    auto& f = *static_cast<Feed*>(context);
    return f.data[f.at++ % f.size];
  };
  memory->io.write = [](void*, std::uint16_t, std::uint8_t, std::uint64_t) {};
  Cpu cpu;
  cpu.pc = static_cast<std::uint16_t>(data[1] << 8 | data[2]);
  cpu.a = data[3];
  cpu.x = data[4];
  cpu.y = data[5];
  cpu.s = data[6];
  cpu.p = data[7];
  cpu.irq = data[0] & 0x40;
  cpu.nmi = data[0] & 0x80;
  const std::uint64_t limit = 100'000;
  const CpuStop stop = cpu_run(cpu, *memory, limit);
  if (stop == CpuStop::none && cpu.cycles < limit) __builtin_trap();
  if (cpu.cycles > limit + 7) __builtin_trap();
  return 0;
}
