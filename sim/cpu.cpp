// The NMOS 6502 core.
//
// The hot loop keeps the registers and flags in locals: N and Z live as the last result
// (`flag_nz_n` for bit 7, `flag_nz_z` zero when Z is set), C and V as 0 or 1, so that most
// instructions set their flags with plain stores. The base cycle count comes from the opcode
// table at dispatch; the page-crossing and branch cycles are added where they arise.
#include "sim/cpu.h"

#include <algorithm>

#include "sim/opcode_table.h"

namespace {

constexpr std::array<std::uint8_t, 256> make_base_cycles() {
  std::array<std::uint8_t, 256> cycles{};
  for (int i = 0; i < 256; ++i)
    cycles[static_cast<std::size_t>(i)] = opcodes::opcode_table[i].cycles;
  return cycles;
}
constexpr std::array<std::uint8_t, 256> base_cycles = make_base_cycles();

// For the hot loop, one load an opcode: the mask of the history's bytes that are the
// instruction's own (one, two or three) in the low half, the base cycle count above it.
constexpr std::array<std::uint64_t, 256> make_fetch_table() {
  std::array<std::uint64_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const int length = instruction_length(opcodes::opcode_table[i].mode);
    const std::uint64_t mask = length == 1 ? 0xFF : length == 2 ? 0xFFFF : 0xFFFFFF;
    table[static_cast<std::size_t>(i)] = mask | std::uint64_t{opcodes::opcode_table[i].cycles}
                                                    << 32;
  }
  return table;
}
constexpr std::array<std::uint64_t, 256> fetch_table = make_fetch_table();

constexpr std::uint8_t no_execute_fill = 0x02;  // undocumented on the NMOS part
constexpr std::uint16_t nmi_vector = 0xFFFA;
constexpr std::uint16_t reset_vector = 0xFFFC;
constexpr std::uint16_t irq_vector = 0xFFFE;
constexpr std::uint64_t history_empty = cpu_history_empty;

}  // namespace

const OpcodeInfo& opcode_info(std::uint8_t opcode) {
  return opcodes::opcode_table[opcode];
}

void map_io_pages(Memory& memory, int first_page, int last_page) {
  for (int page = first_page; page <= last_page; ++page) {
    memory.io_page[static_cast<std::size_t>(page)] = 1;
  }
}

// The hot loop tests no page on each fetch: a forbidden page holds an undocumented opcode in
// every byte and is an I/O page, so that no data write reaches its RAM; fetching from it stops
// the core in the undocumented-opcode path, which tells the two apart.
void forbid_execution(Memory& memory, int first_page, int last_page) {
  map_io_pages(memory, first_page, last_page);
  for (int page = first_page; page <= last_page; ++page) {
    memory.no_execute_page[static_cast<std::size_t>(page)] = 1;
    std::fill_n(memory.ram.begin() + page * 256, 256, no_execute_fill);
  }
}

void cpu_reset(Cpu& cpu, Memory& memory) {
  cpu.s = static_cast<std::uint8_t>(cpu.s - 3);
  cpu.p |= flag_i | flag_u;
  cpu.cycles += 7;
  // The vector is read as data, through the I/O handlers where the machine maps its page.
  const auto vector_byte = [&](std::uint16_t address) -> std::uint8_t {
    return memory.io_page[address >> 8] ? memory.io.read(memory.io.context, address, cpu.cycles)
                                        : memory.ram[address];
  };
  cpu.pc =
      static_cast<std::uint16_t>(vector_byte(reset_vector) | vector_byte(reset_vector + 1) << 8);
  cpu.stop = CpuStop::none;
}

CpuStop cpu_step(Cpu& cpu, Memory& memory) {
  return cpu_run(cpu, memory, cpu.cycles + 1);
}

std::uint32_t cpu_instruction_bytes(const Memory& memory, std::uint16_t pc) {
  return cpu_history_bytes(memory, pc) & static_cast<std::uint32_t>(fetch_table[memory.ram[pc]]);
}

void cpu_history_record(Cpu& cpu, const Memory& memory, std::uint16_t pc, std::uint64_t cycles) {
  const unsigned slot = cpu.history_next++ % cpu_history_ring;
  cpu.history[slot] = {cycles, pc, cpu_history_bytes(memory, pc)};
  cpu.history_next %= cpu_history_ring;
}

namespace {

// cpu_history_settle on a ring whose next slot is `next`, after `position` instructions.
void settle_run(CpuHistoryRun& run, CpuHistorySlot* history, unsigned next, std::uint64_t position,
                unsigned more) {
  if (run.first == run.end) return;
  // The entries of the record that the ring holds after `more` entries to come: the last 32 of
  // all, those from position + more - 32 on.
  const std::uint64_t held = position + more;
  std::uint64_t from = held > cpu_history_ring ? held - cpu_history_ring : 0;
  from = std::max(from, run.first);
  const auto length = static_cast<std::uint64_t>(run.length);
  for (std::uint64_t q = from; q < run.end; ++q) {
    const std::uint64_t j = q - run.first;
    const auto i = static_cast<std::size_t>(j % length);
    const unsigned slot = static_cast<unsigned>(
        (next + cpu_history_ring - (position - q) % cpu_history_ring) % cpu_history_ring);
    history[slot] = {run.start + j / length * run.cycles + run.starts[i], run.pcs[i], run.bytes[i]};
  }
  run = CpuHistoryRun{};
}

}  // namespace

void cpu_history_settle(Cpu& cpu, unsigned more) {
  settle_run(cpu.history_run, cpu.history.data(), cpu.history_next, cpu.instructions, more);
}

std::size_t cpu_history(const Cpu& unsettled, std::span<CpuHistoryEntry> entries) {
  Cpu cpu = unsettled;
  cpu_history_settle(cpu);
  std::size_t count = 0;
  unsigned slots[cpu_history_length];
  // Newest first, back to the first slot never written or the span's size.
  for (unsigned i = 1; i <= cpu_history_length && count < entries.size(); ++i) {
    const unsigned slot = (cpu.history_next + cpu_history_ring - i) % cpu_history_ring;
    if (cpu.history[slot].cycles == history_empty) break;
    slots[count++] = slot;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const CpuHistorySlot& slot = cpu.history[slots[count - 1 - i]];
    // The bytes of the instruction's own length.
    const std::uint32_t bytes =
        slot.bytes & static_cast<std::uint32_t>(fetch_table[slot.bytes & 0xFF]);
    entries[i] = {slot.cycles,
                  slot.pc,
                  {static_cast<std::uint8_t>(bytes), static_cast<std::uint8_t>(bytes >> 8),
                   static_cast<std::uint8_t>(bytes >> 16)}};
  }
  return count;
}

namespace {

// True when the `cpu_zero_run` bytes from `address` are RAM that holds zeros.
bool only_zeros(const Memory& memory, std::uint16_t address) {
  for (int i = 0; i < cpu_zero_run; ++i) {
    const auto at = static_cast<std::uint16_t>(address + i);
    if (memory.io_page[at >> 8] || memory.ram[at] != 0) return false;
  }
  return true;
}

// The first BRK: where it is and what ran before it (the entry before its own, in `history`).
[[gnu::noinline]] void note_first_brk(Cpu& cpu, const Memory& memory, std::uint16_t pc,
                                      const CpuHistorySlot* history, unsigned history_next) {
  CpuBrk& brk = cpu.first_brk;
  brk.seen = true;
  brk.address = pc;
  const unsigned before = (history_next + cpu_history_ring - 2) % cpu_history_ring;
  brk.after_another = history[before].cycles != history_empty;
  if (brk.after_another) {
    brk.before = history[before].pc;
    brk.before_opcode = static_cast<std::uint8_t>(history[before].bytes);
  }
  brk.zeros = only_zeros(memory, pc);
}

[[gnu::noinline]] void note_brk_vector(Cpu& cpu, const Memory& memory, std::uint16_t target) {
  cpu.first_brk.vectored = true;
  cpu.first_brk.vector = target;
  cpu.first_brk.vector_zeros = only_zeros(memory, target);
}

// The watches a build of the core looks for: none, the fetch watch, or both it and the write
// watch (which costs every store a compare).
enum class Watches { none, fetches, fetches_and_writes };

// The whole core; `watches` builds it with the opcode-fetch watch, and with the write watch,
// and `stop_at_loops` with the stops at loop heads (Memory::loop_stops), so that a run without
// them pays nothing for them.
template <Watches watches, bool stop_at_loops>
[[gnu::flatten]] CpuStop run_core(Cpu& cpu, Memory& memory, std::uint64_t cycle_limit) {
  constexpr bool watch_fetches = watches != Watches::none;
  constexpr bool watch_writes = watches == Watches::fetches_and_writes;
  std::uint8_t* const ram = memory.ram.data();
  const std::uint8_t* const loop_stops = memory.loop_stops;
  const std::uint8_t* const io_page = memory.io_page.data();
  const std::uint8_t* const no_execute_page = memory.no_execute_page.data();

  std::uint16_t pc = cpu.pc;
  std::uint8_t a = cpu.a, x = cpu.x, y = cpu.y, s = cpu.s;
  std::uint8_t flag_nz_n = cpu.p, flag_nz_z = static_cast<std::uint8_t>(~cpu.p & flag_z);
  unsigned c = cpu.p & flag_c, v = (cpu.p >> 6) & 1;
  bool decimal = cpu.p & flag_d, interrupt_disable = cpu.p & flag_i;
  std::uint64_t cycles = cpu.cycles;
  std::uint64_t instructions = cpu.instructions;
  std::uint64_t limit = cycle_limit;
  CpuStop stop = CpuStop::none;
  const std::int32_t watch = cpu.watch_address;
  const std::int32_t fetch_watch = cpu.fetch_watch_address;
  const std::int32_t write_watch = cpu.write_watch_address;
  // The history's next slot as a byte offset into the ring, which wraps by a mask.
  CpuHistorySlot* const history = cpu.history.data();
  auto* const ring = reinterpret_cast<unsigned char*>(history);
  constexpr unsigned ring_bytes = cpu_history_ring * sizeof(CpuHistorySlot);
  static_assert(std::has_single_bit(ring_bytes));
  unsigned ring_at = cpu.history_next % cpu_history_ring * sizeof(CpuHistorySlot);
  const auto slot_at = [&](unsigned offset) -> CpuHistorySlot& {
    return *reinterpret_cast<CpuHistorySlot*>(ring + (offset & (ring_bytes - 1)));
  };
  const bool stop_on_brk = cpu.stop_on_brk;
  memory.stop_requested = false;

  const auto pack_flags = [&](std::uint8_t b) -> std::uint8_t {
    return static_cast<std::uint8_t>((flag_nz_n & flag_n) | (v << 6) | flag_u | b |
                                     (decimal ? flag_d : 0) | (interrupt_disable ? flag_i : 0) |
                                     (flag_nz_z == 0 ? flag_z : 0) | c);
  };
  const auto unpack_flags = [&](std::uint8_t p) {
    flag_nz_n = p;
    flag_nz_z = static_cast<std::uint8_t>(~p & flag_z);
    c = p & flag_c;
    v = (p >> 6) & 1;
    decimal = p & flag_d;
    interrupt_disable = p & flag_i;
  };
  // The interrupt lines need looking at only when a line is active and something may have
  // changed: at the start, after an I/O access, and after CLI, PLP and RTI, each of which ends
  // the inner loop (limit 0) to have them looked at before the next instruction.
  bool interrupt_lines = cpu.irq || cpu.nmi != cpu.nmi_previous;
  const auto look_at_lines = [&] {
    if (cpu.irq || cpu.nmi != cpu.nmi_previous) limit = 0;
  };

  // Data accesses: RAM unless the page is an I/O page.
  // A handler may ask for a stop or change the interrupt lines: either ends the inner loop.
  const auto io_read = [&](std::uint16_t address) -> std::uint8_t {
    const std::uint8_t value = memory.io.read(memory.io.context, address, cycles);
    if (memory.stop_requested || cpu.irq || cpu.nmi != cpu.nmi_previous) limit = 0;
    return value;
  };
  const auto io_write = [&](std::uint16_t address, std::uint8_t value) {
    memory.io.write(memory.io.context, address, value, cycles);
    if (memory.stop_requested || cpu.irq || cpu.nmi != cpu.nmi_previous) limit = 0;
  };
  const auto read = [&](std::uint16_t address) -> std::uint8_t {
    if (io_page[address >> 8]) [[unlikely]]
      return io_read(address);
    return ram[address];
  };
  // A write to the write watch's address stops the core once the instruction has run.
  const auto watched = [&]([[maybe_unused]] std::uint16_t address,
                           [[maybe_unused]] std::uint8_t value) {
    if constexpr (watch_writes) {
      if (address == write_watch) [[unlikely]] {
        stop = CpuStop::write_watch;
        limit = 0;
        cpu.write_watch_value = value;
      }
    }
  };
  const auto write = [&](std::uint16_t address, std::uint8_t value) {
    watched(address, value);
    if (io_page[address >> 8]) [[unlikely]] {
      io_write(address, value);
      return;
    }
    ram[address] = value;
  };
  // A store to the zero page or the stack, which are always RAM.
  const auto store = [&](std::uint16_t address, std::uint8_t value) {
    watched(address, value);
    ram[address] = value;
  };
  const auto push = [&](std::uint8_t value) {
    store(static_cast<std::uint16_t>(0x100 + s--), value);
  };
  const auto pull = [&]() -> std::uint8_t { return ram[0x100 + ++s]; };

  // Operand fetches and effective addresses; each advances pc past the instruction.
  const auto byte1 = [&]() -> std::uint8_t { return ram[static_cast<std::uint16_t>(pc + 1)]; };
  const auto word1 = [&]() -> std::uint16_t {
    return static_cast<std::uint16_t>(ram[static_cast<std::uint16_t>(pc + 1)] |
                                      ram[static_cast<std::uint16_t>(pc + 2)] << 8);
  };
  const auto zero_page = [&]() -> std::uint16_t {
    const std::uint16_t address = byte1();
    pc += 2;
    return address;
  };
  const auto zero_page_indexed = [&](std::uint8_t index) -> std::uint16_t {
    const std::uint16_t address = static_cast<std::uint8_t>(byte1() + index);
    pc += 2;
    return address;
  };
  const auto absolute = [&]() -> std::uint16_t {
    const std::uint16_t address = word1();
    pc += 3;
    return address;
  };
  // Indexed absolute; a read that crosses a page costs a cycle.
  const auto absolute_indexed = [&](std::uint8_t index, bool reading) -> std::uint16_t {
    const std::uint16_t base = word1();
    const auto address = static_cast<std::uint16_t>(base + index);
    if (reading) cycles += ((base & 0xFF) + index) >> 8;
    pc += 3;
    return address;
  };
  const auto indexed_indirect = [&]() -> std::uint16_t {
    const auto pointer = static_cast<std::uint8_t>(byte1() + x);
    pc += 2;
    return static_cast<std::uint16_t>(ram[pointer] | ram[static_cast<std::uint8_t>(pointer + 1)]
                                                         << 8);
  };
  const auto indirect_indexed = [&](bool reading) -> std::uint16_t {
    const std::uint8_t pointer = byte1();
    const auto base =
        static_cast<std::uint16_t>(ram[pointer] | ram[static_cast<std::uint8_t>(pointer + 1)] << 8);
    if (reading) cycles += ((base & 0xFF) + y) >> 8;
    pc += 2;
    return static_cast<std::uint16_t>(base + y);
  };
  const auto immediate = [&]() -> std::uint8_t {
    const std::uint8_t value = byte1();
    pc += 2;
    return value;
  };

  // A control transfer that lands on the watch address stops the core before it runs there.
  const auto landed = [&]() {
    if (pc == watch) [[unlikely]] {
      stop = CpuStop::watch;
      limit = 0;
    }
  };
  // A taken branch or a jump back to a loop head that the machine looks at stops the core
  // there, once it has run (and unless the watch stopped it).
  const auto looped = [&]() {
    if (!((loop_stops[pc >> 3] >> (pc & 7)) & 1) && stop == CpuStop::none) [[unlikely]] {
      stop = CpuStop::loop;
      limit = 0;
    }
  };
  const auto set_nz = [&](std::uint8_t value) { flag_nz_n = flag_nz_z = value; };
  const auto adc = [&](std::uint8_t m) {
    const unsigned binary = a + m + c;
    if (!decimal) {
      v = (~(a ^ m) & (a ^ binary) & 0x80) >> 7;
      c = binary >> 8;
      a = static_cast<std::uint8_t>(binary);
      set_nz(a);
      return;
    }
    // NMOS decimal mode: Z from the binary sum, N and V from the sum after the low digit's
    // adjustment, C from the sum after the high digit's.
    unsigned low = (a & 0x0F) + (m & 0x0F) + c;
    if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
    unsigned sum = (a & 0xF0) + (m & 0xF0) + low;
    flag_nz_n = static_cast<std::uint8_t>(sum);
    flag_nz_z = static_cast<std::uint8_t>(binary);
    v = (~(a ^ m) & (a ^ sum) & 0x80) >> 7;
    if (sum >= 0xA0) sum += 0x60;
    c = sum >= 0x100;
    a = static_cast<std::uint8_t>(sum);
  };
  const auto sbc = [&](std::uint8_t m) {
    const unsigned binary = a + (m ^ 0xFF) + c;
    const std::uint8_t result = static_cast<std::uint8_t>(binary);
    v = ((a ^ m) & (a ^ binary) & 0x80) >> 7;
    if (decimal) {
      // NMOS decimal mode: the flags are those of the binary subtraction.
      int low = (a & 0x0F) - (m & 0x0F) + static_cast<int>(c) - 1;
      if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
      int difference = (a & 0xF0) - (m & 0xF0) + low;
      if (difference < 0) difference -= 0x60;
      c = binary >> 8;
      set_nz(result);
      a = static_cast<std::uint8_t>(difference);
      return;
    }
    c = binary >> 8;
    a = result;
    set_nz(a);
  };
  const auto compare = [&](std::uint8_t reg, std::uint8_t m) {
    c = reg >= m;
    set_nz(static_cast<std::uint8_t>(reg - m));
  };
  const auto bit = [&](std::uint8_t m) {
    flag_nz_n = m;
    flag_nz_z = a & m;
    v = (m >> 6) & 1;
  };
  const auto asl = [&](std::uint8_t m) -> std::uint8_t {
    c = m >> 7;
    m = static_cast<std::uint8_t>(m << 1);
    set_nz(m);
    return m;
  };
  const auto lsr = [&](std::uint8_t m) -> std::uint8_t {
    c = m & 1;
    m >>= 1;
    set_nz(m);
    return m;
  };
  const auto rol = [&](std::uint8_t m) -> std::uint8_t {
    const unsigned in = c;
    c = m >> 7;
    m = static_cast<std::uint8_t>(m << 1 | in);
    set_nz(m);
    return m;
  };
  const auto ror = [&](std::uint8_t m) -> std::uint8_t {
    const unsigned in = c;
    c = m & 1;
    m = static_cast<std::uint8_t>(m >> 1 | in << 7);
    set_nz(m);
    return m;
  };
  const auto inc = [&](std::uint8_t m) -> std::uint8_t {
    set_nz(++m);
    return m;
  };
  const auto dec = [&](std::uint8_t m) -> std::uint8_t {
    set_nz(--m);
    return m;
  };
  const auto branch = [&](bool taken) {
    const auto offset = static_cast<std::int8_t>(byte1());
    pc += 2;
    if (taken) {
      const auto target = static_cast<std::uint16_t>(pc + offset);
      cycles += 1 + ((target ^ pc) >> 8 != 0);
      pc = target;
      landed();
      if constexpr (stop_at_loops) {
        if (offset < 0) looped();
      }
    }
  };
  // Read-modify-write on memory; the zero page is always RAM.
  const auto modify = [&](std::uint16_t address, auto operation) {
    write(address, operation(read(address)));
  };
  const auto modify_ram = [&](std::uint16_t address, auto operation) {
    store(address, operation(ram[address]));
  };
  const auto interrupt = [&](std::uint16_t vector, std::uint16_t return_address, std::uint8_t b) {
    push(static_cast<std::uint8_t>(return_address >> 8));
    push(static_cast<std::uint8_t>(return_address));
    push(pack_flags(b));
    interrupt_disable = true;
    pc = static_cast<std::uint16_t>(read(vector) | read(static_cast<std::uint16_t>(vector + 1))
                                                       << 8);
  };

  while (cycles < cycle_limit) {
    if (interrupt_lines) [[unlikely]] {
      interrupt_lines = false;
      const bool nmi_edge = cpu.nmi && !cpu.nmi_previous;
      cpu.nmi_previous = cpu.nmi;
      if (nmi_edge || (cpu.irq && !interrupt_disable)) {
        cycles += 7;
        interrupt(nmi_edge ? nmi_vector : irq_vector, pc, 0);
        continue;
      }
    }
    limit = cycle_limit;
    while (cycles < limit) {
      if constexpr (watch_fetches) {
        if (pc == fetch_watch) [[unlikely]] {
          stop = CpuStop::fetch_watch;
          break;
        }
      }
      const std::uint8_t opcode = ram[pc];
      // Two stores an instruction: the history's cycle count above the PC, and the bytes there.
      // Three stores an instruction: the history's cycle count, PC and bytes.
      CpuHistorySlot& entry = slot_at(ring_at);
      entry.cycles = cycles;
      entry.pc = pc;
      entry.bytes = cpu_history_bytes(memory, pc);
      ring_at = (ring_at + sizeof(CpuHistorySlot)) & (ring_bytes - 1);
      cycles += base_cycles[opcode];
      ++instructions;
      // clang-format off
    switch (opcode) {
      // Loads and stores
      case 0xA9: a = immediate(); set_nz(a); break;
      case 0xA5: a = ram[zero_page()]; set_nz(a); break;
      case 0xB5: a = ram[zero_page_indexed(x)]; set_nz(a); break;
      case 0xAD: a = read(absolute()); set_nz(a); break;
      case 0xBD: a = read(absolute_indexed(x, true)); set_nz(a); break;
      case 0xB9: a = read(absolute_indexed(y, true)); set_nz(a); break;
      case 0xA1: a = read(indexed_indirect()); set_nz(a); break;
      case 0xB1: a = read(indirect_indexed(true)); set_nz(a); break;
      case 0xA2: x = immediate(); set_nz(x); break;
      case 0xA6: x = ram[zero_page()]; set_nz(x); break;
      case 0xB6: x = ram[zero_page_indexed(y)]; set_nz(x); break;
      case 0xAE: x = read(absolute()); set_nz(x); break;
      case 0xBE: x = read(absolute_indexed(y, true)); set_nz(x); break;
      case 0xA0: y = immediate(); set_nz(y); break;
      case 0xA4: y = ram[zero_page()]; set_nz(y); break;
      case 0xB4: y = ram[zero_page_indexed(x)]; set_nz(y); break;
      case 0xAC: y = read(absolute()); set_nz(y); break;
      case 0xBC: y = read(absolute_indexed(x, true)); set_nz(y); break;
      case 0x85: store(zero_page(), a); break;
      case 0x95: store(zero_page_indexed(x), a); break;
      case 0x8D: write(absolute(), a); break;
      case 0x9D: write(absolute_indexed(x, false), a); break;
      case 0x99: write(absolute_indexed(y, false), a); break;
      case 0x81: write(indexed_indirect(), a); break;
      case 0x91: write(indirect_indexed(false), a); break;
      case 0x86: store(zero_page(), x); break;
      case 0x96: store(zero_page_indexed(y), x); break;
      case 0x8E: write(absolute(), x); break;
      case 0x84: store(zero_page(), y); break;
      case 0x94: store(zero_page_indexed(x), y); break;
      case 0x8C: write(absolute(), y); break;

      // Transfers and the stack
      case 0xAA: x = a; set_nz(x); pc += 1; break;
      case 0xA8: y = a; set_nz(y); pc += 1; break;
      case 0x8A: a = x; set_nz(a); pc += 1; break;
      case 0x98: a = y; set_nz(a); pc += 1; break;
      case 0xBA: x = s; set_nz(x); pc += 1; break;
      case 0x9A: s = x; pc += 1; break;
      case 0x48: push(a); pc += 1; break;
      case 0x68: a = pull(); set_nz(a); pc += 1; break;
      case 0x08: push(pack_flags(flag_b)); pc += 1; break;
      case 0x28: unpack_flags(pull()); look_at_lines(); pc += 1; break;

      // Logic and arithmetic
      case 0x09: a |= immediate(); set_nz(a); break;
      case 0x05: a |= ram[zero_page()]; set_nz(a); break;
      case 0x15: a |= ram[zero_page_indexed(x)]; set_nz(a); break;
      case 0x0D: a |= read(absolute()); set_nz(a); break;
      case 0x1D: a |= read(absolute_indexed(x, true)); set_nz(a); break;
      case 0x19: a |= read(absolute_indexed(y, true)); set_nz(a); break;
      case 0x01: a |= read(indexed_indirect()); set_nz(a); break;
      case 0x11: a |= read(indirect_indexed(true)); set_nz(a); break;
      case 0x29: a &= immediate(); set_nz(a); break;
      case 0x25: a &= ram[zero_page()]; set_nz(a); break;
      case 0x35: a &= ram[zero_page_indexed(x)]; set_nz(a); break;
      case 0x2D: a &= read(absolute()); set_nz(a); break;
      case 0x3D: a &= read(absolute_indexed(x, true)); set_nz(a); break;
      case 0x39: a &= read(absolute_indexed(y, true)); set_nz(a); break;
      case 0x21: a &= read(indexed_indirect()); set_nz(a); break;
      case 0x31: a &= read(indirect_indexed(true)); set_nz(a); break;
      case 0x49: a ^= immediate(); set_nz(a); break;
      case 0x45: a ^= ram[zero_page()]; set_nz(a); break;
      case 0x55: a ^= ram[zero_page_indexed(x)]; set_nz(a); break;
      case 0x4D: a ^= read(absolute()); set_nz(a); break;
      case 0x5D: a ^= read(absolute_indexed(x, true)); set_nz(a); break;
      case 0x59: a ^= read(absolute_indexed(y, true)); set_nz(a); break;
      case 0x41: a ^= read(indexed_indirect()); set_nz(a); break;
      case 0x51: a ^= read(indirect_indexed(true)); set_nz(a); break;
      case 0x69: adc(immediate()); break;
      case 0x65: adc(ram[zero_page()]); break;
      case 0x75: adc(ram[zero_page_indexed(x)]); break;
      case 0x6D: adc(read(absolute())); break;
      case 0x7D: adc(read(absolute_indexed(x, true))); break;
      case 0x79: adc(read(absolute_indexed(y, true))); break;
      case 0x61: adc(read(indexed_indirect())); break;
      case 0x71: adc(read(indirect_indexed(true))); break;
      case 0xE9: sbc(immediate()); break;
      case 0xE5: sbc(ram[zero_page()]); break;
      case 0xF5: sbc(ram[zero_page_indexed(x)]); break;
      case 0xED: sbc(read(absolute())); break;
      case 0xFD: sbc(read(absolute_indexed(x, true))); break;
      case 0xF9: sbc(read(absolute_indexed(y, true))); break;
      case 0xE1: sbc(read(indexed_indirect())); break;
      case 0xF1: sbc(read(indirect_indexed(true))); break;
      case 0xC9: compare(a, immediate()); break;
      case 0xC5: compare(a, ram[zero_page()]); break;
      case 0xD5: compare(a, ram[zero_page_indexed(x)]); break;
      case 0xCD: compare(a, read(absolute())); break;
      case 0xDD: compare(a, read(absolute_indexed(x, true))); break;
      case 0xD9: compare(a, read(absolute_indexed(y, true))); break;
      case 0xC1: compare(a, read(indexed_indirect())); break;
      case 0xD1: compare(a, read(indirect_indexed(true))); break;
      case 0xE0: compare(x, immediate()); break;
      case 0xE4: compare(x, ram[zero_page()]); break;
      case 0xEC: compare(x, read(absolute())); break;
      case 0xC0: compare(y, immediate()); break;
      case 0xC4: compare(y, ram[zero_page()]); break;
      case 0xCC: compare(y, read(absolute())); break;
      case 0x24: bit(ram[zero_page()]); break;
      case 0x2C: bit(read(absolute())); break;

      // Shifts, rotates, increments and decrements
      case 0x0A: a = asl(a); pc += 1; break;
      case 0x06: modify_ram(zero_page(), asl); break;
      case 0x16: modify_ram(zero_page_indexed(x), asl); break;
      case 0x0E: modify(absolute(), asl); break;
      case 0x1E: modify(absolute_indexed(x, false), asl); break;
      case 0x4A: a = lsr(a); pc += 1; break;
      case 0x46: modify_ram(zero_page(), lsr); break;
      case 0x56: modify_ram(zero_page_indexed(x), lsr); break;
      case 0x4E: modify(absolute(), lsr); break;
      case 0x5E: modify(absolute_indexed(x, false), lsr); break;
      case 0x2A: a = rol(a); pc += 1; break;
      case 0x26: modify_ram(zero_page(), rol); break;
      case 0x36: modify_ram(zero_page_indexed(x), rol); break;
      case 0x2E: modify(absolute(), rol); break;
      case 0x3E: modify(absolute_indexed(x, false), rol); break;
      case 0x6A: a = ror(a); pc += 1; break;
      case 0x66: modify_ram(zero_page(), ror); break;
      case 0x76: modify_ram(zero_page_indexed(x), ror); break;
      case 0x6E: modify(absolute(), ror); break;
      case 0x7E: modify(absolute_indexed(x, false), ror); break;
      case 0xE6: modify_ram(zero_page(), inc); break;
      case 0xF6: modify_ram(zero_page_indexed(x), inc); break;
      case 0xEE: modify(absolute(), inc); break;
      case 0xFE: modify(absolute_indexed(x, false), inc); break;
      case 0xC6: modify_ram(zero_page(), dec); break;
      case 0xD6: modify_ram(zero_page_indexed(x), dec); break;
      case 0xCE: modify(absolute(), dec); break;
      case 0xDE: modify(absolute_indexed(x, false), dec); break;
      case 0xE8: set_nz(++x); pc += 1; break;
      case 0xC8: set_nz(++y); pc += 1; break;
      case 0xCA: set_nz(--x); pc += 1; break;
      case 0x88: set_nz(--y); pc += 1; break;

      // Flags
      case 0x18: c = 0; pc += 1; break;
      case 0x38: c = 1; pc += 1; break;
      case 0x58: interrupt_disable = false; look_at_lines(); pc += 1; break;
      case 0x78: interrupt_disable = true; pc += 1; break;
      case 0xD8: decimal = false; pc += 1; break;
      case 0xF8: decimal = true; pc += 1; break;
      case 0xB8: v = 0; pc += 1; break;
      case 0xEA: pc += 1; break;

      // Branches
      case 0x10: branch(!(flag_nz_n & flag_n)); break;
      case 0x30: branch(flag_nz_n & flag_n); break;
      case 0x50: branch(!v); break;
      case 0x70: branch(v); break;
      case 0x90: branch(!c); break;
      case 0xB0: branch(c); break;
      case 0xD0: branch(flag_nz_z != 0); break;
      case 0xF0: branch(flag_nz_z == 0); break;

      // Jumps, calls and interrupts
      case 0x4C:
        if constexpr (stop_at_loops) {
          const std::uint16_t target = word1();
          const bool back = target <= pc;
          pc = target;
          landed();
          if (back) looped();
        } else {
          pc = word1();
          landed();
        }
        break;
      case 0x6C: {
        // The pointer's high byte comes from the same page: JMP ($10FF) reads $10FF and $1000.
        const std::uint16_t pointer = word1();
        const auto high_at =
            static_cast<std::uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
        pc = static_cast<std::uint16_t>(read(pointer) | read(high_at) << 8);
        landed();
        break;
      }
      case 0x20: {
        // The part fetches the target's low byte, pushes the return address, and only then
        // fetches the high byte: a JSR whose pushes land on its own operand (code in the
        // stack page) jumps with the byte just pushed.
        const std::uint8_t target_low = byte1();
        const auto return_address = static_cast<std::uint16_t>(pc + 2);
        push(static_cast<std::uint8_t>(return_address >> 8));
        push(static_cast<std::uint8_t>(return_address));
        pc = static_cast<std::uint16_t>(target_low | ram[return_address] << 8);
        landed();
        if constexpr (stop_at_loops) looped();  // a routine that waits begins with its loop
        break;
      }
      case 0x60: {
        const std::uint8_t low = pull();
        pc = static_cast<std::uint16_t>((low | pull() << 8) + 1);
        landed();
        break;
      }
      case 0x40: {
        unpack_flags(pull());
        const std::uint8_t low = pull();
        pc = static_cast<std::uint16_t>(low | pull() << 8);
        look_at_lines();
        landed();
        break;
      }
      case 0x00: {
        const bool first = !cpu.first_brk.seen;
        if (first) [[unlikely]] {
          // The instruction before it may be in a record of skipped passes.
          const unsigned next = ring_at / static_cast<unsigned>(sizeof(CpuHistorySlot));
          settle_run(cpu.history_run, history, next, instructions, 0);
          note_first_brk(cpu, memory, pc, history, next);
        }
        if (stop_on_brk) [[unlikely]] {
          // Stopped before it, as before an undocumented opcode.
          cycles -= base_cycles[opcode];
          --instructions;
          settle_run(cpu.history_run, history,
                     ring_at / static_cast<unsigned>(sizeof(CpuHistorySlot)), instructions + 1, 0);
          ring_at = (ring_at - sizeof(CpuHistorySlot)) & (ring_bytes - 1);
          slot_at(ring_at) = CpuHistorySlot{};
          stop = CpuStop::brk;
          cpu.stop_address = pc;
          cpu.stop_opcode = opcode;
          limit = 0;
          break;
        }
        interrupt(irq_vector, static_cast<std::uint16_t>(pc + 2), flag_b);
        if (first) [[unlikely]] note_brk_vector(cpu, memory, pc);
        break;
      }

      case 0x02: case 0x03: case 0x04: case 0x07: case 0x0B: case 0x0C: case 0x0F: case 0x12: case 0x13: case 0x14:
      case 0x17: case 0x1A: case 0x1B: case 0x1C: case 0x1F: case 0x22: case 0x23: case 0x27: case 0x2B: case 0x2F:
      case 0x32: case 0x33: case 0x34: case 0x37: case 0x3A: case 0x3B: case 0x3C: case 0x3F: case 0x42: case 0x43:
      case 0x44: case 0x47: case 0x4B: case 0x4F: case 0x52: case 0x53: case 0x54: case 0x57: case 0x5A: case 0x5B:
      case 0x5C: case 0x5F: case 0x62: case 0x63: case 0x64: case 0x67: case 0x6B: case 0x6F: case 0x72: case 0x73:
      case 0x74: case 0x77: case 0x7A: case 0x7B: case 0x7C: case 0x7F: case 0x80: case 0x82: case 0x83: case 0x87:
      case 0x89: case 0x8B: case 0x8F: case 0x92: case 0x93: case 0x97: case 0x9B: case 0x9C: case 0x9E: case 0x9F:
      case 0xA3: case 0xA7: case 0xAB: case 0xAF: case 0xB2: case 0xB3: case 0xB7: case 0xBB: case 0xBF: case 0xC2:
      case 0xC3: case 0xC7: case 0xCB: case 0xCF: case 0xD2: case 0xD3: case 0xD4: case 0xD7: case 0xDA: case 0xDB:
      case 0xDC: case 0xDF: case 0xE2: case 0xE3: case 0xE7: case 0xEB: case 0xEF: case 0xF2: case 0xF3: case 0xF4:
      case 0xF7: case 0xFA: case 0xFB: case 0xFC: case 0xFF:
        // Undocumented: stop before it, with the opcode's own cycles not counted.
        cycles -= base_cycles[opcode];
        --instructions;
        // Skipped passes go into the ring first: the entry taken back is the newest.
        settle_run(cpu.history_run, history,
                   ring_at / static_cast<unsigned>(sizeof(CpuHistorySlot)), instructions + 1, 0);
        ring_at = (ring_at - sizeof(CpuHistorySlot)) & (ring_bytes - 1);
        slot_at(ring_at) = CpuHistorySlot{};
        stop = no_execute_page[pc >> 8] ? CpuStop::no_execute : CpuStop::undocumented_opcode;
        cpu.stop_address = pc;
        cpu.stop_opcode = opcode;
        limit = 0;
        break;
      default: __builtin_unreachable();  // every opcode has its case: no range check
    }
      // clang-format on
    }
    // The inner loop ended early: for a stop, or to look at the interrupt lines.
    if (stop != CpuStop::none || memory.stop_requested) break;
    interrupt_lines = true;
  }
  // A watch that was hit wins; the machine's own reason stays in memory.stop_requested.
  if (stop == CpuStop::none && memory.stop_requested) stop = CpuStop::requested;
  // The write watch's instruction is the last that the history holds (for an interrupt's
  // pushes, the one before it).
  if constexpr (watch_writes) {
    if (stop == CpuStop::write_watch) {
      cpu.stop_address = slot_at(ring_at - sizeof(CpuHistorySlot)).pc;
    }
  }

  cpu.pc = pc;
  cpu.a = a;
  cpu.x = x;
  cpu.y = y;
  cpu.s = s;
  cpu.p = pack_flags(0);
  cpu.cycles = cycles;
  cpu.instructions = instructions;
  cpu.history_next = ring_at / static_cast<unsigned>(sizeof(CpuHistorySlot));
  cpu.stop = stop;
  return stop;
}

}  // namespace

CpuStop cpu_run(Cpu& cpu, Memory& memory, std::uint64_t cycle_limit) {
  const bool loops = memory.loop_stops != nullptr;
  if (cpu.write_watch_address >= 0) {
    return loops ? run_core<Watches::fetches_and_writes, true>(cpu, memory, cycle_limit)
                 : run_core<Watches::fetches_and_writes, false>(cpu, memory, cycle_limit);
  }
  if (cpu.fetch_watch_address >= 0) {
    return loops ? run_core<Watches::fetches, true>(cpu, memory, cycle_limit)
                 : run_core<Watches::fetches, false>(cpu, memory, cycle_limit);
  }
  return loops ? run_core<Watches::none, true>(cpu, memory, cycle_limit)
               : run_core<Watches::none, false>(cpu, memory, cycle_limit);
}
