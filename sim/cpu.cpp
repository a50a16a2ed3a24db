// The NMOS 6502 core.
//
// The hot loop keeps the registers and flags in locals for the whole run (run_core says how),
// dispatches through a table of labels where the compiler allows it, and takes each
// instruction's operands from the four bytes it loads for the history. Each opcode's code adds
// its base cycle count, a constant; the page-crossing and branch cycles are added where they
// arise. (bench/bare_core and bench/compute_cost.sh measure it: some 29 host instructions an
// instruction with GCC, 40 with the switch; Clang's register allocation does worse with both.)
#include "sim/cpu.h"

#include <algorithm>
#include <atomic>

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

void memory_store(Memory& memory, std::uint16_t address, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) {
    memory.ram[address] = byte;
    memory.written[address >> 8] = 1;
    ++address;
  }
}

void memory_copy_written(Memory& to, const Memory& from) {
  constexpr std::size_t page = 256;
  for (std::size_t p = 0; p < to.written.size(); p += 8) {
    std::uint64_t marks = 0, theirs = 0;
    std::memcpy(&marks, to.written.data() + p, sizeof marks);
    std::memcpy(&theirs, from.written.data() + p, sizeof theirs);
    marks |= theirs;
    if (p == 0) marks |= 0xFFFF;  // the zero page and the stack
    if (marks == 0) continue;
    for (std::size_t q = p; q < p + 8; ++q) {
      if (q < 2 || to.written[q] || from.written[q]) {
        std::memcpy(to.ram.data() + q * page, from.ram.data() + q * page, page);
      }
    }
  }
}

void memory_pair(Memory& copy, Memory& original) {
  static std::atomic<std::uint64_t> lineages{0};
  const std::uint64_t lineage = ++lineages;
  for (Memory* memory : {&copy, &original}) {
    memory->written = {};
    memory->lineage = lineage;
  }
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
  cpu_history_settle(cpu);
  const unsigned slot = cpu.history_next++ % cpu_history_ring;
  cpu.history[slot] = {cycles, pc, cpu_history_bytes(memory, pc)};
  cpu.history_next %= cpu_history_ring;
}

namespace {

// Writes a record into a ring whose next slot is `next`, after `position` instructions: those
// of its entries that the ring still holds once `more` entries have come after it (0: now).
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
  run.first = run.end = 0;
}

// Every record into the ring, now.
[[gnu::noinline]] void settle_runs(std::array<CpuHistoryRun, cpu_history_runs>& runs,
                                   CpuHistorySlot* history, unsigned next, std::uint64_t position) {
  for (CpuHistoryRun& run : runs) settle_run(run, history, next, position, 0);
}

}  // namespace

void cpu_history_settle(Cpu& cpu) {
  settle_runs(cpu.history_runs, cpu.history.data(), cpu.history_next, cpu.instructions);
}

CpuHistoryRun& cpu_history_add_run(Cpu& cpu, std::uint64_t count) {
  // The ring holds, after them, the entries from here on of the last 32.
  const std::uint64_t held = cpu.instructions + count;
  const std::uint64_t from = held > cpu_history_ring ? held - cpu_history_ring : 0;
  CpuHistoryRun* free = nullptr;
  CpuHistoryRun* oldest = nullptr;
  for (CpuHistoryRun& run : cpu.history_runs) {
    if (run.first != run.end && run.end <= from) run.first = run.end = 0;
    if (run.first == run.end) {
      free = &run;
    } else if (oldest == nullptr || run.first < oldest->first) {
      oldest = &run;
    }
  }
  if (free != nullptr) return *free;
  const auto more = static_cast<unsigned>(std::min<std::uint64_t>(count, cpu_history_ring));
  settle_run(*oldest, cpu.history.data(), cpu.history_next, cpu.instructions, more);
  return *oldest;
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

// The dispatch, the one place where the compiler matters. GCC and Clang jump from the end of
// each instruction's code straight to the next one's through a table of the labels' addresses
// (a jump of its own after each instruction, which the host predicts better than one shared
// jump, and no range check); other compilers, and a build with VELLACOR_CORE_SWITCH (the page's,
// for WebAssembly, which has no computed jump, and the tests', to run the core both ways), run a
// switch in a loop. CORE_OP(code) begins an opcode's code, CORE_UNDOCUMENTED the code of every
// opcode the part does not document, and CORE_NEXT() goes on to the next instruction
// (CORE_FETCH, then its code).
// clang-format off
#if (defined(__GNUC__) || defined(__clang__)) && !defined(VELLACOR_CORE_SWITCH)
#define CORE_THREADED 1
#define CORE_OP(code) op_##code: cycles += base_cycles[code];
#define CORE_UNDOCUMENTED op_undocumented:
#define CORE_SWITCH_BEGIN
#define CORE_SWITCH_END
#define CORE_NEXT() do { CORE_FETCH(); goto* labels[opcode]; } while (false)
#define CORE_LABELS_BEGIN \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpedantic\"")
#define CORE_LABELS_END _Pragma("GCC diagnostic pop")
#else
#define CORE_THREADED 0
#define CORE_OP(code) case code: cycles += base_cycles[code];
#define CORE_UNDOCUMENTED default:
#define CORE_SWITCH_BEGIN switch (opcode) {
#define CORE_SWITCH_END }
#define CORE_NEXT() goto next
#define CORE_LABELS_BEGIN
#define CORE_LABELS_END
#endif
// clang-format on

// Before each instruction: the end of a stretch (the cycle bound, below), the four bytes from
// the PC (which give the opcode and the operands, and wrap the PC past $FFFF), the fetch
// watch, the history's slot (the cycle count, the PC and those bytes), then the opcode.
#define CORE_FETCH()                                                             \
  do {                                                                           \
    if (cycles >= bound) [[unlikely]]                                            \
      goto stretch;                                                              \
    if (std::endian::native == std::endian::little && pc <= 0xFFFC) [[likely]] { \
      std::memcpy(&bytes, ram + pc, 4);                                          \
    } else {                                                                     \
      pc &= 0xFFFF;                                                              \
      bytes = cpu_history_bytes(memory, static_cast<std::uint16_t>(pc));         \
    }                                                                            \
    if constexpr (watch_fetches) {                                               \
      if (static_cast<std::int32_t>(pc) == fetch_watch) [[unlikely]] {           \
        stop = CpuStop::fetch_watch;                                             \
        goto done;                                                               \
      }                                                                          \
    }                                                                            \
    CpuHistorySlot& slot = slot_at(ring_at);                                     \
    slot.cycles = cycles;                                                        \
    slot.pc = static_cast<std::uint16_t>(pc);                                    \
    slot.bytes = bytes;                                                          \
    ring_at += sizeof(CpuHistorySlot);                                           \
    opcode = static_cast<std::uint8_t>(bytes);                                   \
  } while (false)

// The whole core; `watches` builds it with the opcode-fetch watch, and with the write watch,
// and `stop_at_loops` with the stops at loop heads (Memory::loop_stops), so that a run without
// them pays nothing for them.
//
// The registers and flags live in locals for the whole run: N and Z as one value `nz` (Z set
// when its low byte is 0, N when bit 7 or bit 15 is set: bit 15 carries N where it is not the
// low byte's bit 7, after BIT, a decimal ADC and PLP), C and V as 0 or 1. The run goes in
// stretches, each to the cycle limit unless it ends at once (bound 0) for a stop or the
// interrupt lines; between stretches the core looks at the stops, the limit and the lines. The
// instructions run are counted by the history's slots written, at the end. (The helpers are
// lambdas that never call one another: a lambda that holds another's address keeps every local
// it reaches in memory, and the core ran a third slower so.)
template <Watches watches, bool stop_at_loops>
[[gnu::flatten]] CpuStop run_core(Cpu& cpu, Memory& memory, std::uint64_t cycle_limit) {
  constexpr bool watch_fetches = watches != Watches::none;
  constexpr bool watch_writes = watches == Watches::fetches_and_writes;
  std::uint8_t* const ram = memory.ram.data();
  const std::uint8_t* const loop_stops = memory.loop_stops;
  const std::uint8_t* const io_page = memory.io_page.data();
  std::uint8_t* const written = memory.written.data();

  // The PC may run past $FFFF by an instruction's length; the next fetch wraps it.
  unsigned pc = cpu.pc;
  std::uint8_t a = cpu.a, x = cpu.x, y = cpu.y, s = cpu.s;
  unsigned nz = 0, c = 0, v = 0;
  bool decimal = false, interrupt_disable = false;
  std::uint64_t cycles = cpu.cycles;
  std::uint64_t instructions = cpu.instructions;
  std::uint64_t bound = 0;  // the stretch ends before an instruction at this cycle or later
  CpuStop stop = CpuStop::none;
  const std::int32_t watch = cpu.watch_address;
  const std::int32_t fetch_watch = cpu.fetch_watch_address;
  const std::int32_t write_watch = cpu.write_watch_address;
  const bool stop_on_brk = cpu.stop_on_brk;
  // The history's ring: the next slot at byte offset `ring_at`, which counts on and wraps by a
  // mask where it is used; the instructions run are the slots written since `ring_start`.
  CpuHistorySlot* const history = cpu.history.data();
  constexpr unsigned ring_bytes = cpu_history_ring * sizeof(CpuHistorySlot);
  static_assert(std::has_single_bit(ring_bytes));
  std::uint64_t ring_start = cpu.history_next % cpu_history_ring * sizeof(CpuHistorySlot);
  std::uint64_t ring_at = ring_start;
  const auto slot_at = [history](std::uint64_t offset) -> CpuHistorySlot& {
    return *reinterpret_cast<CpuHistorySlot*>(reinterpret_cast<unsigned char*>(history) +
                                              (offset & (ring_bytes - 1)));
  };
  const auto ring_index = [](std::uint64_t offset) {
    return static_cast<unsigned>(offset / sizeof(CpuHistorySlot) % cpu_history_ring);
  };
  // The instructions run: those counted before the stretch of slots from `ring_start`, and
  // those slots.
#define CORE_RUN_SO_FAR() (instructions + (ring_at - ring_start) / sizeof(CpuHistorySlot))
  std::uint32_t bytes = 0;  // the four bytes from the PC, the opcode in the low byte
  std::uint8_t opcode = 0;
  memory.stop_requested = false;
  // The interrupt lines need looking at only when a line is active and something may have
  // changed: at the start, after an I/O access, and after CLI, PLP and RTI, each of which ends
  // the stretch to have them looked at before the next instruction.
  bool lines = cpu.irq || cpu.nmi != cpu.nmi_previous;

  // The helpers below are lambdas that touch only the core's locals, never one another, so
  // that once inlined nothing holds the locals' addresses and they stay in registers; the
  // instructions' code calls them in turn.
  const auto pack_flags = [&](std::uint8_t b) -> std::uint8_t {
    return static_cast<std::uint8_t>(((nz & 0x8080) != 0 ? flag_n : 0) | (v << 6) | flag_u | b |
                                     (decimal ? flag_d : 0) | (interrupt_disable ? flag_i : 0) |
                                     ((nz & 0xFF) == 0 ? flag_z : 0) | c);
  };
  const auto unpack_flags = [&](std::uint8_t p) {
    nz = ((p & flag_z) ? 0u : 1u) | static_cast<unsigned>(p & flag_n) << 8;
    c = p & flag_c;
    v = (p >> 6) & 1;
    decimal = p & flag_d;
    interrupt_disable = p & flag_i;
  };
  unpack_flags(cpu.p);
  const auto look_at_lines = [&] {
    if (cpu.irq || cpu.nmi != cpu.nmi_previous) {
      lines = true;
      bound = 0;
    }
  };

  // Data accesses: RAM unless the page is an I/O page. A handler may ask for a stop or change
  // the interrupt lines: either ends the stretch. A write to the write watch's address stops
  // the core once the instruction has run.
  const auto read = [&](std::uint16_t address) -> std::uint8_t {
    if (io_page[address >> 8]) [[unlikely]] {
      const std::uint8_t value = memory.io.read(memory.io.context, address, cycles);
      if (memory.stop_requested || cpu.irq || cpu.nmi != cpu.nmi_previous) {
        lines = true;
        bound = 0;
      }
      return value;
    }
    return ram[address];
  };
  const auto write = [&](std::uint16_t address, std::uint8_t value) {
    if constexpr (watch_writes) {
      if (address == write_watch) [[unlikely]] {
        stop = CpuStop::write_watch;
        bound = 0;
        cpu.write_watch_value = value;
      }
    }
    if (io_page[address >> 8]) [[unlikely]] {
      memory.io.write(memory.io.context, address, value, cycles);
      if (memory.stop_requested || cpu.irq || cpu.nmi != cpu.nmi_previous) {
        lines = true;
        bound = 0;
      }
      return;
    }
    ram[address] = value;
    written[address >> 8] = 1;
  };
  // A store to the zero page or the stack, which are always RAM.
  const auto store = [&](std::uint16_t address, std::uint8_t value) {
    if constexpr (watch_writes) {
      if (address == write_watch) [[unlikely]] {
        stop = CpuStop::write_watch;
        bound = 0;
        cpu.write_watch_value = value;
      }
    }
    ram[address] = value;
  };
  const auto pull = [&]() -> std::uint8_t { return ram[0x100 + ++s]; };

  // Operands, from the bytes the history slot holds, and effective addresses; each advances pc
  // past the instruction.
  const auto zero_page = [&]() -> std::uint16_t {
    pc += 2;
    return static_cast<std::uint8_t>(bytes >> 8);
  };
  const auto zero_page_indexed = [&](std::uint8_t index) -> std::uint16_t {
    pc += 2;
    return static_cast<std::uint8_t>((bytes >> 8) + index);
  };
  const auto absolute = [&]() -> std::uint16_t {
    pc += 3;
    return static_cast<std::uint16_t>(bytes >> 8);
  };
  // Indexed absolute; a read that crosses a page costs a cycle.
  const auto absolute_indexed = [&](std::uint8_t index, bool reading) -> std::uint16_t {
    const auto base = static_cast<std::uint16_t>(bytes >> 8);
    if (reading) cycles += ((base & 0xFF) + index) >> 8;
    pc += 3;
    return static_cast<std::uint16_t>(base + index);
  };
  const auto indexed_indirect = [&]() -> std::uint16_t {
    const auto pointer = static_cast<std::uint8_t>((bytes >> 8) + x);
    pc += 2;
    return static_cast<std::uint16_t>(ram[pointer] | ram[static_cast<std::uint8_t>(pointer + 1)]
                                                         << 8);
  };
  const auto indirect_indexed = [&](bool reading) -> std::uint16_t {
    const auto pointer = static_cast<std::uint8_t>(bytes >> 8);
    const auto base =
        static_cast<std::uint16_t>(ram[pointer] | ram[static_cast<std::uint8_t>(pointer + 1)] << 8);
    if (reading) cycles += ((base & 0xFF) + y) >> 8;
    pc += 2;
    return static_cast<std::uint16_t>(base + y);
  };
  const auto immediate = [&]() -> std::uint8_t {
    pc += 2;
    return static_cast<std::uint8_t>(bytes >> 8);
  };

  // A control transfer that lands on the watch address stops the core before it runs there; a
  // taken branch or a jump back, or a call, that lands on a loop head that the machine looks at
  // stops the core there, once it has run (and unless the watch stopped it). `back`: the
  // transfer may land on a loop head.
  const auto landed = [&](bool back) {
    if (static_cast<std::int32_t>(pc) == watch) [[unlikely]] {
      stop = CpuStop::watch;
      bound = 0;
    }
    if constexpr (stop_at_loops) {
      if (back && !((loop_stops[pc >> 3] >> (pc & 7)) & 1) && stop == CpuStop::none) [[unlikely]] {
        stop = CpuStop::loop;
        bound = 0;
      }
    }
  };
  const auto branch = [&](bool taken) {
    const auto offset = static_cast<std::int8_t>(bytes >> 8);
    pc += 2;
    if (taken) {
      pc &= 0xFFFF;
      const auto target = static_cast<std::uint16_t>(pc + offset);
      cycles += 1 + ((target ^ pc) >> 8 != 0);
      pc = target;
      if (static_cast<std::int32_t>(pc) == watch) [[unlikely]] {
        stop = CpuStop::watch;
        bound = 0;
      }
      if constexpr (stop_at_loops) {
        if (offset < 0 && !((loop_stops[pc >> 3] >> (pc & 7)) & 1) && stop == CpuStop::none)
            [[unlikely]] {
          stop = CpuStop::loop;
          bound = 0;
        }
      }
    }
  };
  const auto adc = [&](std::uint8_t m) {
    const unsigned binary = a + m + c;
    if (!decimal) [[likely]] {
      v = (~(a ^ m) & (a ^ binary) & 0x80) >> 7;
      c = binary >> 8;
      a = static_cast<std::uint8_t>(binary);
      nz = a;
      return;
    }
    // NMOS decimal mode: Z from the binary sum, N and V from the sum after the low digit's
    // adjustment, C from the sum after the high digit's.
    unsigned low = (a & 0x0F) + (m & 0x0F) + c;
    if (low >= 0x0A) low = ((low + 0x06) & 0x0F) + 0x10;
    unsigned sum = (a & 0xF0) + (m & 0xF0) + low;
    nz = ((binary & 0xFF) != 0 ? 1u : 0u) | (sum & 0x80) << 8;
    v = (~(a ^ m) & (a ^ sum) & 0x80) >> 7;
    if (sum >= 0xA0) sum += 0x60;
    c = sum >= 0x100;
    a = static_cast<std::uint8_t>(sum);
  };
  const auto sbc = [&](std::uint8_t m) {
    const unsigned borrow_in = c;
    const unsigned binary = a + (m ^ 0xFF) + borrow_in;
    const std::uint8_t result = static_cast<std::uint8_t>(binary);
    v = ((a ^ m) & (a ^ binary) & 0x80) >> 7;
    c = binary >> 8;
    nz = result;
    if (decimal) [[unlikely]] {
      // NMOS decimal mode: the flags are those of the binary subtraction.
      int low = (a & 0x0F) - (m & 0x0F) + static_cast<int>(borrow_in) - 1;
      if (low < 0) low = ((low - 0x06) & 0x0F) - 0x10;
      int difference = (a & 0xF0) - (m & 0xF0) + low;
      if (difference < 0) difference -= 0x60;
      a = static_cast<std::uint8_t>(difference);
      return;
    }
    a = result;
  };
  const auto compare = [&](std::uint8_t reg, std::uint8_t m) {
    c = reg >= m;
    nz = static_cast<std::uint8_t>(reg - m);
  };
  const auto bit = [&](std::uint8_t m) {
    nz = (a & m) | (m & 0x80u) << 8;
    v = (m >> 6) & 1;
  };
  const auto asl = [&](std::uint8_t m) -> std::uint8_t {
    c = m >> 7;
    m = static_cast<std::uint8_t>(m << 1);
    nz = m;
    return m;
  };
  const auto lsr = [&](std::uint8_t m) -> std::uint8_t {
    c = m & 1;
    m >>= 1;
    nz = m;
    return m;
  };
  const auto rol = [&](std::uint8_t m) -> std::uint8_t {
    const unsigned in = c;
    c = m >> 7;
    m = static_cast<std::uint8_t>(m << 1 | in);
    nz = m;
    return m;
  };
  const auto ror = [&](std::uint8_t m) -> std::uint8_t {
    const unsigned in = c;
    c = m & 1;
    m = static_cast<std::uint8_t>(m >> 1 | in << 7);
    nz = m;
    return m;
  };
  const auto inc = [&](std::uint8_t m) -> std::uint8_t {
    nz = ++m;
    return m;
  };
  const auto dec = [&](std::uint8_t m) -> std::uint8_t {
    nz = --m;
    return m;
  };
  const auto negative = [&] { return (nz & 0x8080) != 0; };
  const auto zero = [&] { return (nz & 0xFF) == 0; };
  // The stack's pushes, and the interrupt sequence (in the instructions' code as statements:
  // they go through the store and the read above).
#define CORE_PUSH(value) store(static_cast<std::uint16_t>(0x100 + s--), (value))
#define CORE_INTERRUPT(vector, return_address, b)                                               \
  do {                                                                                          \
    CORE_PUSH(static_cast<std::uint8_t>((return_address) >> 8));                                \
    CORE_PUSH(static_cast<std::uint8_t>(return_address));                                       \
    CORE_PUSH(pack_flags(b));                                                                   \
    interrupt_disable = true;                                                                   \
    const std::uint8_t vector_low = read(vector);                                               \
    pc = static_cast<std::uint16_t>(vector_low | read(static_cast<std::uint16_t>((vector) + 1)) \
                                                     << 8);                                     \
  } while (false)
  // Read-modify-write on memory (the zero page is always RAM).
#define CORE_MODIFY(address_expression, operation) \
  do {                                             \
    const std::uint16_t at = (address_expression); \
    write(at, operation(read(at)));                \
  } while (false)
#define CORE_MODIFY_RAM(address_expression, operation) \
  do {                                                 \
    const std::uint16_t at = (address_expression);     \
    store(at, operation(ram[at]));                     \
  } while (false)
  // An instruction the core stops before (an undocumented opcode, a BRK it stops at): its slot
  // is taken back, once a record of skipped passes before it is in the ring.
#define CORE_TAKE_BACK()                                                            \
  do {                                                                              \
    settle_runs(cpu.history_runs, history, ring_index(ring_at), CORE_RUN_SO_FAR()); \
    ring_at -= sizeof(CpuHistorySlot);                                              \
    slot_at(ring_at) = CpuHistorySlot{};                                            \
    cpu.stop_address = static_cast<std::uint16_t>(pc);                              \
    cpu.stop_opcode = ram[pc];                                                      \
  } while (false)

#if CORE_THREADED
  CORE_LABELS_BEGIN
#define L(code) &&op_##code
#define U &&op_undocumented
  static const void* const labels[256] = {
      L(0x00), L(0x01), U,       U, U,       L(0x05), L(0x06), U, L(0x08), L(0x09), L(0x0A), U,
      U,       L(0x0D), L(0x0E), U, L(0x10), L(0x11), U,       U, U,       L(0x15), L(0x16), U,
      L(0x18), L(0x19), U,       U, U,       L(0x1D), L(0x1E), U, L(0x20), L(0x21), U,       U,
      L(0x24), L(0x25), L(0x26), U, L(0x28), L(0x29), L(0x2A), U, L(0x2C), L(0x2D), L(0x2E), U,
      L(0x30), L(0x31), U,       U, U,       L(0x35), L(0x36), U, L(0x38), L(0x39), U,       U,
      U,       L(0x3D), L(0x3E), U, L(0x40), L(0x41), U,       U, U,       L(0x45), L(0x46), U,
      L(0x48), L(0x49), L(0x4A), U, L(0x4C), L(0x4D), L(0x4E), U, L(0x50), L(0x51), U,       U,
      U,       L(0x55), L(0x56), U, L(0x58), L(0x59), U,       U, U,       L(0x5D), L(0x5E), U,
      L(0x60), L(0x61), U,       U, U,       L(0x65), L(0x66), U, L(0x68), L(0x69), L(0x6A), U,
      L(0x6C), L(0x6D), L(0x6E), U, L(0x70), L(0x71), U,       U, U,       L(0x75), L(0x76), U,
      L(0x78), L(0x79), U,       U, U,       L(0x7D), L(0x7E), U, U,       L(0x81), U,       U,
      L(0x84), L(0x85), L(0x86), U, L(0x88), U,       L(0x8A), U, L(0x8C), L(0x8D), L(0x8E), U,
      L(0x90), L(0x91), U,       U, L(0x94), L(0x95), L(0x96), U, L(0x98), L(0x99), L(0x9A), U,
      U,       L(0x9D), U,       U, L(0xA0), L(0xA1), L(0xA2), U, L(0xA4), L(0xA5), L(0xA6), U,
      L(0xA8), L(0xA9), L(0xAA), U, L(0xAC), L(0xAD), L(0xAE), U, L(0xB0), L(0xB1), U,       U,
      L(0xB4), L(0xB5), L(0xB6), U, L(0xB8), L(0xB9), L(0xBA), U, L(0xBC), L(0xBD), L(0xBE), U,
      L(0xC0), L(0xC1), U,       U, L(0xC4), L(0xC5), L(0xC6), U, L(0xC8), L(0xC9), L(0xCA), U,
      L(0xCC), L(0xCD), L(0xCE), U, L(0xD0), L(0xD1), U,       U, U,       L(0xD5), L(0xD6), U,
      L(0xD8), L(0xD9), U,       U, U,       L(0xDD), L(0xDE), U, L(0xE0), L(0xE1), U,       U,
      L(0xE4), L(0xE5), L(0xE6), U, L(0xE8), L(0xE9), L(0xEA), U, L(0xEC), L(0xED), L(0xEE), U,
      L(0xF0), L(0xF1), U,       U, U,       L(0xF5), L(0xF6), U, L(0xF8), L(0xF9), U,       U,
      U,       L(0xFD), L(0xFE), U,
  };
#undef L
#undef U
  CORE_LABELS_END
#endif

  goto stretch;

#if !CORE_THREADED
next:
  CORE_FETCH();
#endif
  // clang-format off
  CORE_LABELS_BEGIN
  CORE_SWITCH_BEGIN
  // Loads and stores
  CORE_OP(0xA9) a = immediate(); nz = a; CORE_NEXT();
  CORE_OP(0xA5) a = ram[zero_page()]; nz = a; CORE_NEXT();
  CORE_OP(0xB5) a = ram[zero_page_indexed(x)]; nz = a; CORE_NEXT();
  CORE_OP(0xAD) a = read(absolute()); nz = a; CORE_NEXT();
  CORE_OP(0xBD) a = read(absolute_indexed(x, true)); nz = a; CORE_NEXT();
  CORE_OP(0xB9) a = read(absolute_indexed(y, true)); nz = a; CORE_NEXT();
  CORE_OP(0xA1) a = read(indexed_indirect()); nz = a; CORE_NEXT();
  CORE_OP(0xB1) a = read(indirect_indexed(true)); nz = a; CORE_NEXT();
  CORE_OP(0xA2) x = immediate(); nz = x; CORE_NEXT();
  CORE_OP(0xA6) x = ram[zero_page()]; nz = x; CORE_NEXT();
  CORE_OP(0xB6) x = ram[zero_page_indexed(y)]; nz = x; CORE_NEXT();
  CORE_OP(0xAE) x = read(absolute()); nz = x; CORE_NEXT();
  CORE_OP(0xBE) x = read(absolute_indexed(y, true)); nz = x; CORE_NEXT();
  CORE_OP(0xA0) y = immediate(); nz = y; CORE_NEXT();
  CORE_OP(0xA4) y = ram[zero_page()]; nz = y; CORE_NEXT();
  CORE_OP(0xB4) y = ram[zero_page_indexed(x)]; nz = y; CORE_NEXT();
  CORE_OP(0xAC) y = read(absolute()); nz = y; CORE_NEXT();
  CORE_OP(0xBC) y = read(absolute_indexed(x, true)); nz = y; CORE_NEXT();
  CORE_OP(0x85) store(zero_page(), a); CORE_NEXT();
  CORE_OP(0x95) store(zero_page_indexed(x), a); CORE_NEXT();
  CORE_OP(0x8D) write(absolute(), a); CORE_NEXT();
  CORE_OP(0x9D) write(absolute_indexed(x, false), a); CORE_NEXT();
  CORE_OP(0x99) write(absolute_indexed(y, false), a); CORE_NEXT();
  CORE_OP(0x81) write(indexed_indirect(), a); CORE_NEXT();
  CORE_OP(0x91) write(indirect_indexed(false), a); CORE_NEXT();
  CORE_OP(0x86) store(zero_page(), x); CORE_NEXT();
  CORE_OP(0x96) store(zero_page_indexed(y), x); CORE_NEXT();
  CORE_OP(0x8E) write(absolute(), x); CORE_NEXT();
  CORE_OP(0x84) store(zero_page(), y); CORE_NEXT();
  CORE_OP(0x94) store(zero_page_indexed(x), y); CORE_NEXT();
  CORE_OP(0x8C) write(absolute(), y); CORE_NEXT();

  // Transfers and the stack
  CORE_OP(0xAA) x = a; nz = x; pc += 1; CORE_NEXT();
  CORE_OP(0xA8) y = a; nz = y; pc += 1; CORE_NEXT();
  CORE_OP(0x8A) a = x; nz = a; pc += 1; CORE_NEXT();
  CORE_OP(0x98) a = y; nz = a; pc += 1; CORE_NEXT();
  CORE_OP(0xBA) x = s; nz = x; pc += 1; CORE_NEXT();
  CORE_OP(0x9A) s = x; pc += 1; CORE_NEXT();
  CORE_OP(0x48) CORE_PUSH(a); pc += 1; CORE_NEXT();
  CORE_OP(0x68) a = pull(); nz = a; pc += 1; CORE_NEXT();
  CORE_OP(0x08) CORE_PUSH(pack_flags(flag_b)); pc += 1; CORE_NEXT();
  CORE_OP(0x28) unpack_flags(pull()); look_at_lines(); pc += 1; CORE_NEXT();

  // Logic and arithmetic
  CORE_OP(0x09) a |= immediate(); nz = a; CORE_NEXT();
  CORE_OP(0x05) a |= ram[zero_page()]; nz = a; CORE_NEXT();
  CORE_OP(0x15) a |= ram[zero_page_indexed(x)]; nz = a; CORE_NEXT();
  CORE_OP(0x0D) a |= read(absolute()); nz = a; CORE_NEXT();
  CORE_OP(0x1D) a |= read(absolute_indexed(x, true)); nz = a; CORE_NEXT();
  CORE_OP(0x19) a |= read(absolute_indexed(y, true)); nz = a; CORE_NEXT();
  CORE_OP(0x01) a |= read(indexed_indirect()); nz = a; CORE_NEXT();
  CORE_OP(0x11) a |= read(indirect_indexed(true)); nz = a; CORE_NEXT();
  CORE_OP(0x29) a &= immediate(); nz = a; CORE_NEXT();
  CORE_OP(0x25) a &= ram[zero_page()]; nz = a; CORE_NEXT();
  CORE_OP(0x35) a &= ram[zero_page_indexed(x)]; nz = a; CORE_NEXT();
  CORE_OP(0x2D) a &= read(absolute()); nz = a; CORE_NEXT();
  CORE_OP(0x3D) a &= read(absolute_indexed(x, true)); nz = a; CORE_NEXT();
  CORE_OP(0x39) a &= read(absolute_indexed(y, true)); nz = a; CORE_NEXT();
  CORE_OP(0x21) a &= read(indexed_indirect()); nz = a; CORE_NEXT();
  CORE_OP(0x31) a &= read(indirect_indexed(true)); nz = a; CORE_NEXT();
  CORE_OP(0x49) a ^= immediate(); nz = a; CORE_NEXT();
  CORE_OP(0x45) a ^= ram[zero_page()]; nz = a; CORE_NEXT();
  CORE_OP(0x55) a ^= ram[zero_page_indexed(x)]; nz = a; CORE_NEXT();
  CORE_OP(0x4D) a ^= read(absolute()); nz = a; CORE_NEXT();
  CORE_OP(0x5D) a ^= read(absolute_indexed(x, true)); nz = a; CORE_NEXT();
  CORE_OP(0x59) a ^= read(absolute_indexed(y, true)); nz = a; CORE_NEXT();
  CORE_OP(0x41) a ^= read(indexed_indirect()); nz = a; CORE_NEXT();
  CORE_OP(0x51) a ^= read(indirect_indexed(true)); nz = a; CORE_NEXT();
  CORE_OP(0x69) adc(immediate()); CORE_NEXT();
  CORE_OP(0x65) adc(ram[zero_page()]); CORE_NEXT();
  CORE_OP(0x75) adc(ram[zero_page_indexed(x)]); CORE_NEXT();
  CORE_OP(0x6D) adc(read(absolute())); CORE_NEXT();
  CORE_OP(0x7D) adc(read(absolute_indexed(x, true))); CORE_NEXT();
  CORE_OP(0x79) adc(read(absolute_indexed(y, true))); CORE_NEXT();
  CORE_OP(0x61) adc(read(indexed_indirect())); CORE_NEXT();
  CORE_OP(0x71) adc(read(indirect_indexed(true))); CORE_NEXT();
  CORE_OP(0xE9) sbc(immediate()); CORE_NEXT();
  CORE_OP(0xE5) sbc(ram[zero_page()]); CORE_NEXT();
  CORE_OP(0xF5) sbc(ram[zero_page_indexed(x)]); CORE_NEXT();
  CORE_OP(0xED) sbc(read(absolute())); CORE_NEXT();
  CORE_OP(0xFD) sbc(read(absolute_indexed(x, true))); CORE_NEXT();
  CORE_OP(0xF9) sbc(read(absolute_indexed(y, true))); CORE_NEXT();
  CORE_OP(0xE1) sbc(read(indexed_indirect())); CORE_NEXT();
  CORE_OP(0xF1) sbc(read(indirect_indexed(true))); CORE_NEXT();
  CORE_OP(0xC9) compare(a, immediate()); CORE_NEXT();
  CORE_OP(0xC5) compare(a, ram[zero_page()]); CORE_NEXT();
  CORE_OP(0xD5) compare(a, ram[zero_page_indexed(x)]); CORE_NEXT();
  CORE_OP(0xCD) compare(a, read(absolute())); CORE_NEXT();
  CORE_OP(0xDD) compare(a, read(absolute_indexed(x, true))); CORE_NEXT();
  CORE_OP(0xD9) compare(a, read(absolute_indexed(y, true))); CORE_NEXT();
  CORE_OP(0xC1) compare(a, read(indexed_indirect())); CORE_NEXT();
  CORE_OP(0xD1) compare(a, read(indirect_indexed(true))); CORE_NEXT();
  CORE_OP(0xE0) compare(x, immediate()); CORE_NEXT();
  CORE_OP(0xE4) compare(x, ram[zero_page()]); CORE_NEXT();
  CORE_OP(0xEC) compare(x, read(absolute())); CORE_NEXT();
  CORE_OP(0xC0) compare(y, immediate()); CORE_NEXT();
  CORE_OP(0xC4) compare(y, ram[zero_page()]); CORE_NEXT();
  CORE_OP(0xCC) compare(y, read(absolute())); CORE_NEXT();
  CORE_OP(0x24) bit(ram[zero_page()]); CORE_NEXT();
  CORE_OP(0x2C) bit(read(absolute())); CORE_NEXT();

  // Shifts, rotates, increments and decrements
  CORE_OP(0x0A) a = asl(a); pc += 1; CORE_NEXT();
  CORE_OP(0x06) CORE_MODIFY_RAM(zero_page(), asl); CORE_NEXT();
  CORE_OP(0x16) CORE_MODIFY_RAM(zero_page_indexed(x), asl); CORE_NEXT();
  CORE_OP(0x0E) CORE_MODIFY(absolute(), asl); CORE_NEXT();
  CORE_OP(0x1E) CORE_MODIFY(absolute_indexed(x, false), asl); CORE_NEXT();
  CORE_OP(0x4A) a = lsr(a); pc += 1; CORE_NEXT();
  CORE_OP(0x46) CORE_MODIFY_RAM(zero_page(), lsr); CORE_NEXT();
  CORE_OP(0x56) CORE_MODIFY_RAM(zero_page_indexed(x), lsr); CORE_NEXT();
  CORE_OP(0x4E) CORE_MODIFY(absolute(), lsr); CORE_NEXT();
  CORE_OP(0x5E) CORE_MODIFY(absolute_indexed(x, false), lsr); CORE_NEXT();
  CORE_OP(0x2A) a = rol(a); pc += 1; CORE_NEXT();
  CORE_OP(0x26) CORE_MODIFY_RAM(zero_page(), rol); CORE_NEXT();
  CORE_OP(0x36) CORE_MODIFY_RAM(zero_page_indexed(x), rol); CORE_NEXT();
  CORE_OP(0x2E) CORE_MODIFY(absolute(), rol); CORE_NEXT();
  CORE_OP(0x3E) CORE_MODIFY(absolute_indexed(x, false), rol); CORE_NEXT();
  CORE_OP(0x6A) a = ror(a); pc += 1; CORE_NEXT();
  CORE_OP(0x66) CORE_MODIFY_RAM(zero_page(), ror); CORE_NEXT();
  CORE_OP(0x76) CORE_MODIFY_RAM(zero_page_indexed(x), ror); CORE_NEXT();
  CORE_OP(0x6E) CORE_MODIFY(absolute(), ror); CORE_NEXT();
  CORE_OP(0x7E) CORE_MODIFY(absolute_indexed(x, false), ror); CORE_NEXT();
  CORE_OP(0xE6) CORE_MODIFY_RAM(zero_page(), inc); CORE_NEXT();
  CORE_OP(0xF6) CORE_MODIFY_RAM(zero_page_indexed(x), inc); CORE_NEXT();
  CORE_OP(0xEE) CORE_MODIFY(absolute(), inc); CORE_NEXT();
  CORE_OP(0xFE) CORE_MODIFY(absolute_indexed(x, false), inc); CORE_NEXT();
  CORE_OP(0xC6) CORE_MODIFY_RAM(zero_page(), dec); CORE_NEXT();
  CORE_OP(0xD6) CORE_MODIFY_RAM(zero_page_indexed(x), dec); CORE_NEXT();
  CORE_OP(0xCE) CORE_MODIFY(absolute(), dec); CORE_NEXT();
  CORE_OP(0xDE) CORE_MODIFY(absolute_indexed(x, false), dec); CORE_NEXT();
  CORE_OP(0xE8) nz = ++x; pc += 1; CORE_NEXT();
  CORE_OP(0xC8) nz = ++y; pc += 1; CORE_NEXT();
  CORE_OP(0xCA) nz = --x; pc += 1; CORE_NEXT();
  CORE_OP(0x88) nz = --y; pc += 1; CORE_NEXT();

  // Flags
  CORE_OP(0x18) c = 0; pc += 1; CORE_NEXT();
  CORE_OP(0x38) c = 1; pc += 1; CORE_NEXT();
  CORE_OP(0x58) interrupt_disable = false; look_at_lines(); pc += 1; CORE_NEXT();
  CORE_OP(0x78) interrupt_disable = true; pc += 1; CORE_NEXT();
  CORE_OP(0xD8) decimal = false; pc += 1; CORE_NEXT();
  CORE_OP(0xF8) decimal = true; pc += 1; CORE_NEXT();
  CORE_OP(0xB8) v = 0; pc += 1; CORE_NEXT();
  CORE_OP(0xEA) pc += 1; CORE_NEXT();

  // Branches
  CORE_OP(0x10) branch(!negative()); CORE_NEXT();
  CORE_OP(0x30) branch(negative()); CORE_NEXT();
  CORE_OP(0x50) branch(!v); CORE_NEXT();
  CORE_OP(0x70) branch(v); CORE_NEXT();
  CORE_OP(0x90) branch(!c); CORE_NEXT();
  CORE_OP(0xB0) branch(c); CORE_NEXT();
  CORE_OP(0xD0) branch(!zero()); CORE_NEXT();
  CORE_OP(0xF0) branch(zero()); CORE_NEXT();

  // Jumps, calls and interrupts
  CORE_OP(0x4C) {
    const auto target = static_cast<std::uint16_t>(bytes >> 8);
    const bool back = target <= pc;
    pc = target;
    landed(back);
    CORE_NEXT();
  }
  CORE_OP(0x6C) {
    // The pointer's high byte comes from the same page: JMP ($10FF) reads $10FF and $1000.
    const auto pointer = static_cast<std::uint16_t>(bytes >> 8);
    const auto high_at = static_cast<std::uint16_t>((pointer & 0xFF00) | ((pointer + 1) & 0xFF));
    const std::uint8_t low = read(pointer);
    pc = static_cast<std::uint16_t>(low | read(high_at) << 8);
    landed(false);
    CORE_NEXT();
  }
  CORE_OP(0x20) {
    // The part fetches the target's low byte, pushes the return address, and only then
    // fetches the high byte: a JSR whose pushes land on its own operand (code in the stack
    // page) jumps with the byte just pushed.
    const auto target_low = static_cast<std::uint8_t>(bytes >> 8);
    const auto return_address = static_cast<std::uint16_t>(pc + 2);
    CORE_PUSH(static_cast<std::uint8_t>(return_address >> 8));
    CORE_PUSH(static_cast<std::uint8_t>(return_address));
    pc = static_cast<std::uint16_t>(target_low | ram[return_address] << 8);
    landed(true);  // a routine that waits begins with its loop
    CORE_NEXT();
  }
  CORE_OP(0x60) {
    const std::uint8_t low = pull();
    pc = static_cast<std::uint16_t>((low | pull() << 8) + 1);
    landed(false);
    CORE_NEXT();
  }
  CORE_OP(0x40) {
    unpack_flags(pull());
    const std::uint8_t low = pull();
    pc = static_cast<std::uint16_t>(low | pull() << 8);
    look_at_lines();
    landed(false);
    CORE_NEXT();
  }
  CORE_OP(0x00) {
    const bool first = !cpu.first_brk.seen;
    if (first) [[unlikely]] {
      // The instruction before it may be in a record of skipped passes.
      settle_runs(cpu.history_runs, history, ring_index(ring_at), CORE_RUN_SO_FAR());
      note_first_brk(cpu, memory, static_cast<std::uint16_t>(pc), history, ring_index(ring_at));
    }
    if (stop_on_brk) [[unlikely]] {
      // Stopped before it, as before an undocumented opcode.
      cycles -= base_cycles[0x00];
      CORE_TAKE_BACK();
      stop = CpuStop::brk;
      goto done;
    }
    CORE_INTERRUPT(irq_vector, static_cast<std::uint16_t>(pc + 2), flag_b);
    if (first) [[unlikely]] note_brk_vector(cpu, memory, static_cast<std::uint16_t>(pc));
    CORE_NEXT();
  }

  CORE_UNDOCUMENTED {
    // Undocumented: stop before it, with its cycles not counted (the table gives them as 0).
    CORE_TAKE_BACK();
    stop = memory.no_execute_page[pc >> 8] ? CpuStop::no_execute : CpuStop::undocumented_opcode;
    goto done;
  }
  CORE_SWITCH_END
  CORE_LABELS_END
  // clang-format on

  // Between stretches: the instructions of the last one counted, the ring wrapped, then the
  // stops, the cycle limit and the interrupt lines looked at.
stretch:
  pc &= 0xFFFF;
  if constexpr (stop_at_loops) {
    // At a loop head the machine's handler, if it has one, looks at the loop with the CPU as it
    // stands, and the run goes on from the CPU as it leaves it.
    if (stop == CpuStop::loop && memory.loop_handler.handle != nullptr) {
      cpu.pc = static_cast<std::uint16_t>(pc);
      cpu.a = a;
      cpu.x = x;
      cpu.y = y;
      cpu.s = s;
      cpu.p = pack_flags(0);
      cpu.cycles = cycles;
      cpu.instructions = CORE_RUN_SO_FAR();
      cpu.history_next = ring_index(ring_at);
      stop = memory.loop_handler.handle(memory.loop_handler.context, cpu, cycle_limit);
      pc = cpu.pc;
      a = cpu.a;
      x = cpu.x;
      y = cpu.y;
      s = cpu.s;
      unpack_flags(cpu.p);
      cycles = cpu.cycles;
      instructions = cpu.instructions;
      ring_start = ring_at = cpu.history_next % cpu_history_ring * sizeof(CpuHistorySlot);
      lines = cpu.irq || cpu.nmi != cpu.nmi_previous;
    }
  }
  if (stop != CpuStop::none || memory.stop_requested) goto done;
  if (cycles >= cycle_limit) goto done;
  if (lines) [[unlikely]] {
    lines = false;
    const bool nmi_edge = cpu.nmi && !cpu.nmi_previous;
    cpu.nmi_previous = cpu.nmi;
    if (nmi_edge || (cpu.irq && !interrupt_disable)) {
      cycles += 7;
      CORE_INTERRUPT(nmi_edge ? nmi_vector : irq_vector, pc, 0);
      goto stretch;
    }
  }
  bound = cycle_limit;
#if CORE_THREADED
  CORE_LABELS_BEGIN
  CORE_NEXT();
  CORE_LABELS_END
#else
  goto next;
#endif

done:
  // A watch that was hit wins; the machine's own reason stays in memory.stop_requested.
  if (stop == CpuStop::none && memory.stop_requested) stop = CpuStop::requested;
  // The write watch's instruction is the last that the history holds (for an interrupt's
  // pushes, the one before it).
  if constexpr (watch_writes) {
    if (stop == CpuStop::write_watch)
      cpu.stop_address = slot_at(ring_at - sizeof(CpuHistorySlot)).pc;
  }

  cpu.pc = static_cast<std::uint16_t>(pc & 0xFFFF);
  cpu.a = a;
  cpu.x = x;
  cpu.y = y;
  cpu.s = s;
  cpu.p = pack_flags(0);
  cpu.cycles = cycles;
  cpu.instructions = CORE_RUN_SO_FAR();
  cpu.history_next = ring_index(ring_at);
  cpu.stop = stop;
  return stop;
}

#undef CORE_FETCH
#undef CORE_RUN_SO_FAR
#undef CORE_PUSH
#undef CORE_INTERRUPT
#undef CORE_MODIFY
#undef CORE_MODIFY_RAM
#undef CORE_TAKE_BACK
#undef CORE_NEXT
#undef CORE_OP
#undef CORE_UNDOCUMENTED
#undef CORE_SWITCH_BEGIN
#undef CORE_SWITCH_END
#undef CORE_LABELS_BEGIN
#undef CORE_LABELS_END
#undef CORE_THREADED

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
