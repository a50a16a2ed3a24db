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
// through is not caught).
//
// Memory contract. 64 KiB of RAM. A machine model marks pages as I/O pages; reads and writes
// of data there go to its handlers, which see the cycle count at the end of the instruction.
// Opcode and operand fetches, the zero page and the stack page always use RAM, so that I/O
// costs ordinary RAM access nothing: a machine maps a ROM, or a range where nothing is
// decoded, as I/O pages whose RAM holds the bytes that an opcode fetch there sees, and whose
// handlers give the data reads and drop the writes. A handler may ask the core to stop after
// the current instruction.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// ---------------------------------------------------------------------------------------------
// Memory

struct IoHandlers {
  std::uint8_t (*read)(void* context, std::uint16_t address, std::uint64_t cycle) = nullptr;
  void (*write)(void* context, std::uint16_t address, std::uint8_t value,
                std::uint64_t cycle) = nullptr;
  void* context = nullptr;
};

struct Memory {
  std::array<std::uint8_t, 0x10000> ram{};
  std::array<std::uint8_t, 256> io_page{};          // nonzero: data accesses go to the handlers
  std::array<std::uint8_t, 256> no_execute_page{};  // nonzero: fetching an opcode stops
  IoHandlers io;
  bool stop_requested = false;  // set by a handler to end cpu_run after this instruction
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
};

inline constexpr std::uint8_t flag_c = 0x01;
inline constexpr std::uint8_t flag_z = 0x02;
inline constexpr std::uint8_t flag_i = 0x04;
inline constexpr std::uint8_t flag_d = 0x08;
inline constexpr std::uint8_t flag_b = 0x10;
inline constexpr std::uint8_t flag_u = 0x20;
inline constexpr std::uint8_t flag_v = 0x40;
inline constexpr std::uint8_t flag_n = 0x80;

struct Cpu {
  std::uint16_t pc = 0;
  std::uint8_t a = 0, x = 0, y = 0, s = 0xFD;
  std::uint8_t p = flag_u | flag_i;  // bits 4 and 5 read as set when pushed by PHP or BRK
  std::uint64_t cycles = 0;
  std::uint64_t instructions = 0;
  bool irq = false;  // the IRQ line, level-triggered, taken when I is clear
  bool nmi = false;  // the NMI line; its rising edge is taken once
  bool nmi_previous = false;
  std::int32_t watch_address = -1;  // -1: none
  CpuStop stop = CpuStop::none;
  std::uint16_t stop_address = 0;
  std::uint8_t stop_opcode = 0;
};

// The reset sequence: 7 cycles, S lowered by 3 without writes, I set, PC from $FFFC.
void cpu_reset(Cpu& cpu, Memory& memory);
// Runs until cpu.cycles >= cycle_limit or the core stops; returns why it returned.
CpuStop cpu_run(Cpu& cpu, Memory& memory, std::uint64_t cycle_limit);
// Runs one instruction (or takes one pending interrupt).
CpuStop cpu_step(Cpu& cpu, Memory& memory);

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
int instruction_length(AddressMode mode);
