// The NMOS 6502 and the memory it sees.
//
// CPU contract. `cpu_run` executes whole instructions until the cycle count reaches the
// limit or the core stops. Every documented NMOS opcode is implemented with its exact cycle
// count (the extra cycle of an indexed read that crosses a page, of a taken branch and of a
// taken branch to another page included), NMOS flags (decimal ADC and SBC as the NMOS part
// computes them), BRK, IRQ, NMI and the reset sequence, and the JMP ($xxFF) page wrap. An
// undocumented opcode stops the core before it executes, with the opcode and its address;
// so does an opcode fetch from a page the machine marks as no-execute. A JSR fetches its
// target's high byte after its pushes, as the part does. The dummy reads and writes of the
// real part are not performed. A watch address stops the core when a jump, call, return or
// taken branch lands on it, before the instruction there runs (code reached by falling
// through is not caught). A fetch watch address stops the core before any opcode fetch from
// it, however the PC got there (a jump, a fall-through, an interrupt's vector). Both stop
// again at once if the run goes on with the PC still there: clear the watch and step past it.
// A write watch address stops the core after the instruction that writes there, however it
// writes (a store, a read-modify-write, a push, the pushes of a JSR or an interrupt), with the
// instruction's address in stop_address (for an interrupt's pushes, the instruction before it)
// and the byte written in write_watch_value.
// Loop stops: while the memory names the loop heads that its machine looks at
// (Memory::loop_stops), a taken branch back (a negative offset), a JMP to its own address or
// one before it, or a JSR, that lands on one stops the core after it has run, so that the
// machine can skip the loop's waiting (a routine that waits begins with its loop); a run goes
// on from there as if it had not stopped. The core is
// built six times: with no watch, with the fetch watch, or with it and the write watch, each
// with and without the loop stops, so that a run without them costs nothing more.
//
// History. The core keeps the address, the cycle count (before it) and the bytes from the
// address as it fetched them of each of the last 16 instructions it executed, as the
// record of how a run came to its end: an instruction the core stops before is not in it, and
// an interrupt taken shows as the jump to its handler. The bytes are those that ran, whatever
// memory holds there later (a BRK loop's pushes write over the code it ran). It costs two
// stores an instruction (the registers as well would cost the hot loop some 40%:
// bench/cpu_benchmark). A shortcut that skips instructions (a busy-wait loop run in whole
// passes) keeps the history exact by recording what it skips with cpu_history_record, or by
// leaving the last passes to the core.
//
// BRK. The core records the first BRK it meets (CpuBrk), and with `stop_on_brk` stops before
// any BRK as before an undocumented opcode (CpuStop::brk), so that a program that ran into
// memory that holds only zeros, where every byte is a BRK, can be told from one that loops.
//
// Memory contract. 64 KiB of RAM. A machine model marks pages as I/O pages; reads and writes
// of data there go to its handlers, which see the cycle count at the end of the instruction.
// Opcode and operand fetches, the zero page and the stack page always use RAM, so that I/O
// costs ordinary RAM access nothing: a machine maps a ROM, or a range where nothing is
// decoded, as I/O pages whose RAM holds the bytes that an opcode fetch there sees, and whose
// handlers give the data reads and drop the writes. A handler may ask the core to stop after
// the current instruction.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Memory

struct IoHandlers {
  std::uint8_t (*read)(void* context, std::uint16_t address, std::uint64_t cycle) = nullptr;
  void (*write)(void* context, std::uint16_t address, std::uint8_t value,
                std::uint64_t cycle) = nullptr;
  void* context = nullptr;
};

// Copies `size` bytes from `from` to `to` where they differ, a chunk of `chunk` bytes at a time:
// a copy of a machine onto one that differs from it in little (a snapshot put back) costs the
// look and the few chunks that differ.
inline void copy_changed(std::uint8_t* to, const std::uint8_t* from, std::size_t size,
                         std::size_t chunk) {
  for (std::size_t at = 0; at < size; at += chunk) {
    const std::size_t n = std::min(chunk, size - at);
    if (std::memcmp(to + at, from + at, n) != 0) std::memcpy(to + at, from + at, n);
  }
}

struct Memory {
  Memory() = default;
  Memory(const Memory&) = default;
  Memory(Memory&&) = default;
  Memory& operator=(Memory&&) = default;
  // A copy whose RAM takes only the 4 KiB that differ.
  Memory& operator=(const Memory& other) {
    if (this == &other) return *this;
    copy_changed(ram.data(), other.ram.data(), ram.size(), 4096);
    io_page = other.io_page;
    no_execute_page = other.no_execute_page;
    io = other.io;
    stop_requested = other.stop_requested;
    loop_stops = other.loop_stops;
    return *this;
  }

  std::array<std::uint8_t, 0x10000> ram{};
  std::array<std::uint8_t, 256> io_page{};          // nonzero: data accesses go to the handlers
  std::array<std::uint8_t, 256> no_execute_page{};  // nonzero: fetching an opcode stops
  IoHandlers io;
  bool stop_requested = false;  // set by a handler to end cpu_run after this instruction
  // The loop heads that the machine looks at (sim/sim.h), or null for none: a bit an address
  // (8 KiB, bit a & 7 of byte a >> 3), and a taken branch back, a JMP to its own address or
  // one before it, or a JSR, that lands where the bit is 0 stops the core there once it has
  // run (CpuStop::loop).
  const std::uint8_t* loop_stops = nullptr;
};

// Marks pages first..last (inclusive, 2..255) as I/O pages.
void map_io_pages(Memory& memory, int first_page, int last_page);
// Marks pages first..last (inclusive, 2..255) as pages that code may not run from. They become
// I/O pages as well: the machine's handlers decide what their reads and writes do.
void forbid_execution(Memory& memory, int first_page, int last_page);

// ---------------------------------------------------------------------------------------------
// CPU

enum class CpuStop {
  none,                 // the cycle limit was reached
  undocumented_opcode,  // stop_opcode at stop_address was not executed
  requested,            // an I/O handler asked the core to stop
  no_execute,           // the PC entered a page marked no-execute (stop_address)
  watch,                // a jump, call, return or taken branch landed on watch_address
  fetch_watch,          // the next opcode fetch is from fetch_watch_address
  write_watch,          // the instruction at stop_address wrote to write_watch_address
  loop,                 // a branch or jump back, or a call, landed on a loop head (loop_stops)
  brk,                  // a BRK at stop_address was not executed (Cpu::stop_on_brk)
};

inline constexpr std::uint8_t flag_c = 0x01;
inline constexpr std::uint8_t flag_z = 0x02;
inline constexpr std::uint8_t flag_i = 0x04;
inline constexpr std::uint8_t flag_d = 0x08;
inline constexpr std::uint8_t flag_b = 0x10;
inline constexpr std::uint8_t flag_u = 0x20;
inline constexpr std::uint8_t flag_v = 0x40;
inline constexpr std::uint8_t flag_n = 0x80;

// An instruction of the history: its address, the cycle count before it and its bytes as the
// core fetched them (those past its length zero).
struct CpuHistoryEntry {
  std::uint64_t cycles = 0;
  std::uint16_t pc = 0;
  std::array<std::uint8_t, 3> bytes{};
};
inline constexpr unsigned cpu_history_length = 16;
// The ring has room for twice the history: taking back the entry of an instruction the core
// stops before then never loses one of the last 16.
inline constexpr unsigned cpu_history_ring = 2 * cpu_history_length;
inline constexpr std::uint64_t cpu_history_empty = ~std::uint64_t{0};
// A slot of the history's ring: the cycle count before the instruction (cpu_history_empty in
// a slot never written), its address, and the four bytes from there as they were when it ran,
// the opcode in the low byte (cpu_history keeps those of the instruction's length).
struct CpuHistorySlot {
  std::uint64_t cycles = cpu_history_empty;
  std::uint16_t pc = 0;
  std::uint32_t bytes = 0;

  friend bool operator==(const CpuHistorySlot&, const CpuHistorySlot&) = default;
};

// Passes of a loop that a shortcut skipped, kept as one record in place of the history's last
// entries, and written into the ring only when it is read (cpu_history_settle): the
// instructions cpu.instructions counted from `first` to `end` are passes of `length`
// instructions from the cycle `start`, `cycles` each, the instruction i of a pass at `pcs[i]`,
// `starts[i]` cycles into it, with `bytes[i]` from its address.
inline constexpr int cpu_history_run_longest = 16;
struct CpuHistoryRun {
  std::uint64_t first = 0;
  std::uint64_t end = 0;  // first == end: no record
  std::uint64_t start = 0;
  std::uint64_t cycles = 0;
  int length = 0;
  std::array<std::uint16_t, cpu_history_run_longest> pcs{};
  std::array<std::uint8_t, cpu_history_run_longest> starts{};
  std::array<std::uint32_t, cpu_history_run_longest> bytes{};

  friend bool operator==(const CpuHistoryRun&, const CpuHistoryRun&) = default;
};

// The first BRK the core met: where it was, the instruction that ran before it, whether RAM
// there held only zeros (16 bytes from its address, none of them I/O), and where the IRQ vector
// took it (unless the core stopped before it).
struct CpuBrk {
  bool seen = false;
  std::uint16_t address = 0;
  bool after_another = false;  // an instruction of the history ran before it
  std::uint16_t before = 0;
  std::uint8_t before_opcode = 0;
  bool zeros = false;
  bool vectored = false;
  std::uint16_t vector = 0;
  bool vector_zeros = false;

  friend bool operator==(const CpuBrk&, const CpuBrk&) = default;
};
inline constexpr int cpu_zero_run = 16;

struct Cpu {
  std::uint16_t pc = 0;
  std::uint8_t a = 0, x = 0, y = 0, s = 0xFD;
  std::uint8_t p = flag_u | flag_i;  // bits 4 and 5 read as set when pushed by PHP or BRK
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
  bool irq = false;  // the IRQ line, level-triggered, taken when I is clear
  bool nmi = false;  // the NMI line; its rising edge is taken once
  bool nmi_previous = false;
  std::int32_t watch_address = -1;        // -1: none
  std::int32_t fetch_watch_address = -1;  // -1: none
  std::int32_t write_watch_address = -1;  // -1: none
  std::uint8_t write_watch_value = 0;     // the byte that the watched write wrote
  // The history: a ring of a slot an instruction.
  std::array<CpuHistorySlot, cpu_history_ring> history{};
  unsigned history_next = 0;  // where the next entry goes
  CpuHistoryRun history_run;  // passes skipped, not yet in the ring
  bool stop_on_brk = false;   // stop before a BRK (CpuStop::brk)
  CpuBrk first_brk;
  CpuStop stop = CpuStop::none;
  std::uint16_t stop_address = 0;
  std::uint8_t stop_opcode = 0;

  friend bool operator==(const Cpu&, const Cpu&) = default;
};

// The reset sequence: 7 cycles, S lowered by 3 without writes, I set, PC from $FFFC.
void cpu_reset(Cpu& cpu, Memory& memory);
// Runs until cpu.cycles >= cycle_limit or the core stops; returns why it returned.
CpuStop cpu_run(Cpu& cpu, Memory& memory, std::uint64_t cycle_limit);
// Runs one instruction (or takes one pending interrupt).
CpuStop cpu_step(Cpu& cpu, Memory& memory);

// The bytes of the instruction at `pc` as `memory` holds them, as the history keeps them.
std::uint32_t cpu_instruction_bytes(const Memory& memory, std::uint16_t pc);
// Adds an instruction to the history, as the core would have recorded it, with its bytes as
// `memory` holds them (cpu_history_bytes).
void cpu_history_record(Cpu& cpu, const Memory& memory, std::uint16_t pc, std::uint64_t cycles);
// The four bytes from `pc` as `memory` holds them (wrapping past $FFFF), the first in the low
// byte: one load where they do not wrap. The history keeps as many as the instruction's length
// (cpu_instruction_bytes).
inline std::uint32_t cpu_history_bytes(const Memory& memory, std::uint16_t pc) {
  std::uint32_t bytes = 0;
  if (std::endian::native == std::endian::little && pc <= 0xFFFC) [[likely]] {
    std::memcpy(&bytes, memory.ram.data() + pc, 4);
    return bytes;
  }
  for (int i = 3; i >= 0; --i) bytes = bytes << 8 | memory.ram[static_cast<std::uint16_t>(pc + i)];
  return bytes;
}
// Writes the record of skipped passes into the ring, those of its entries that the ring still
// holds once `more` entries have come after it (0: now); the ring holds every entry then.
void cpu_history_settle(Cpu& cpu, unsigned more = 0);
// The history, oldest first: at most `entries.size()` of the last entries; returns how many.
std::size_t cpu_history(const Cpu& cpu, std::span<CpuHistoryEntry> entries);

// The opcode table: mnemonic, addressing mode and base cycle count of each opcode.
enum class AddressMode {
  none,  // an undocumented opcode
  implied,
  accumulator,
  immediate,
  zero_page,
  zero_page_x,
  zero_page_y,
  absolute,
  absolute_x,
  absolute_y,
  indirect,
  indexed_indirect,  // (zp,X)
  indirect_indexed,  // (zp),Y
  relative,
};

struct OpcodeInfo {
  std::string_view mnemonic;
  AddressMode mode;
  std::uint8_t cycles;  // without the page-crossing and branch-taken cycles
  bool page_penalty;    // an indexed read that crosses a page takes one cycle more
};

const OpcodeInfo& opcode_info(std::uint8_t opcode);
// The instruction's length in bytes, 1 to 3.
constexpr int instruction_length(AddressMode mode) {
  switch (mode) {
    case AddressMode::none:
    case AddressMode::implied:
    case AddressMode::accumulator: return 1;
    case AddressMode::absolute:
    case AddressMode::absolute_x:
    case AddressMode::absolute_y:
    case AddressMode::indirect: return 3;
    default: return 2;
  }
}
// The instruction at `address` whose bytes are `bytes` (as many as its length) in ca65's
// syntax: "LDA #$0C", "STA $0300,X", "JMP ($FFFE)", "BNE $0205" (a branch gives its target),
// "ASL A", "---" for an undocumented opcode (sim/disassemble.cpp).
std::string disassemble(std::uint16_t address, std::span<const std::uint8_t, 3> bytes);
