// The trace of a run (check/run/trace.h).
#include "check/run/trace.h"

#include <cinttypes>

namespace {

std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Flags as six letters, upper case where set: N V D I Z C.
std::string flag_letters(std::uint8_t p) {
  const char* letters = "NVDIZC";
  const std::uint8_t bits[] = {flag_n, flag_v, flag_d, flag_i, flag_z, flag_c};
  std::string text;
  for (int i = 0; i < 6; ++i) {
    text += (p & bits[i]) ? letters[i] : static_cast<char>(letters[i] - 'A' + 'a');
  }
  return text;
}

bool write_trace_line(void* context, const Machine& machine) {
  auto& writer = *static_cast<TraceWriter*>(context);
  if (writer.from >= 0) {
    // --trace-from: nothing until the first fetch there.
    if (machine.cpu.pc != writer.from) return true;
    writer.from = -1;
  }
  if (writer.lines >= writer.limit) return false;
  const std::string line = trace_line(machine, writer.origin, writer.symbols);
  std::fputs(line.c_str(), writer.file);
  std::fputc('\n', writer.file);
  ++writer.lines;
  return true;
}

}  // namespace

std::string registers_text(const Cpu& cpu) {
  return format("A=%02X X=%02X Y=%02X S=%02X P=%02X ", cpu.a, cpu.x, cpu.y, cpu.s, cpu.p) +
         flag_letters(cpu.p);
}

// Cycles from an origin, negative before it.
std::string relative_cycles(std::uint64_t cycles, std::uint64_t origin) {
  if (cycles >= origin) return format("%10" PRIu64, cycles - origin);
  char number[32];
  std::snprintf(number, sizeof number, "-%" PRIu64, origin - cycles);
  return format("%10s", number);
}

// The instruction at `pc` made of `bytes`: its bytes and its disassembly.
std::string instruction_text(std::uint16_t pc, const std::array<std::uint8_t, 3>& bytes) {
  const int length = instruction_length(opcode_info(bytes[0]).mode);
  std::string shown;
  for (int i = 0; i < length; ++i) shown += format(i == 0 ? "%02X" : " %02X", bytes[i]);
  return format("$%04X  %-8s  %-11s", pc, shown.c_str(), disassemble(pc, bytes).c_str());
}

void start_trace(Machine& machine, TraceWriter& writer) {
  machine.tracer = MachineTracer{write_trace_line, &writer};
}

std::string trace_line(const Machine& machine, std::uint64_t origin, const SymbolTable* symbols) {
  const Cpu& cpu = machine.cpu;
  // An interrupt taken before the instruction at the PC.
  const bool nmi = cpu.nmi && !cpu.nmi_previous;
  const bool irq = cpu.irq && !(cpu.p & flag_i);
  std::string line = relative_cycles(cpu.cycles, origin) + " ";
  if (nmi || irq) {
    line += format("$%04X  %-8s  %-11s", cpu.pc, "", nmi ? "(NMI)" : "(IRQ)");
  } else {
    const auto& ram = machine.memory.ram;
    line += instruction_text(cpu.pc, {ram[cpu.pc], ram[static_cast<std::uint16_t>(cpu.pc + 1)],
                                      ram[static_cast<std::uint16_t>(cpu.pc + 2)]});
  }
  line += "  " + registers_text(cpu);
  const std::string name = symbols != nullptr ? address_name(*symbols, cpu.pc) : std::string();
  if (!name.empty()) line += "  " + name;
  return line;
}
