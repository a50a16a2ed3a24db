// The emulated machine that boots an image: an NMOS 6502, its memory with I/O pages, and the
// OSI disk system (drive, PIA and ACIA) that the loader on track 0 talks to.
//
// CPU contract. `cpu_run` executes whole instructions until the cycle count reaches the
// limit or the core stops. Every documented NMOS opcode is implemented with its exact cycle
// count (the extra cycle of an indexed read that crosses a page, of a taken branch and of a
// taken branch to another page included), NMOS flags (decimal ADC and SBC as the NMOS part
// computes them), BRK, IRQ, NMI and the reset sequence, and the JMP ($xxFF) page wrap. An
// undocumented opcode stops the core before it executes, with the opcode and its address;
// so does an opcode fetch from a page the machine marks as no-execute.
// The dummy reads and writes of the real part are not performed.
//
// Memory contract. 64 KiB of RAM. A machine model marks pages as I/O pages; reads and writes
// of data there go to its handlers, which see the cycle count at the end of the instruction.
// Opcode and operand fetches, the zero page and the stack page always use RAM, so that I/O
// costs ordinary RAM access nothing. A handler may ask the core to stop after the current
// instruction.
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

// ---------------------------------------------------------------------------------------------
// The OSI disk system: a 6502 at 1 MHz with RAM, a floppy drive behind a 6821 PIA and a 6850
// ACIA, as the boot loader on track 0 uses them. The machine's ROM is not emulated.
//
//   $C000  PIA port A: bit 7 reads 0 while the index hole passes, 1 otherwise; bit 0 (drive
//          ready) reads 0, bit 1 (head on track 0) reads 0 on track 0; the rest read 1.
//   $C002  PIA port B, drive control: a rising edge of bit 3 steps the head one track, towards
//          higher tracks when bit 2 is 0; never below track 0 or past the last track. Other
//          bits are kept and read back but change nothing. Starts at $FF.
//   $C010  ACIA control (write $03: master reset) and status (bit 0: a byte has arrived since
//          the data register was last read or the ACIA reset; bit 1: transmitter empty).
//   $C011  ACIA data: the byte that arrived last; reading it clears status bit 0. A byte not
//          read before the next one arrives is lost. Until its first master reset the ACIA
//          receives nothing.
//   $D000-$D3FF  video RAM, plain RAM (32 lines of 32 characters).
//   $DF00-$DFFF  keyboard: reads $FF (no key pressed), writes are ignored.
//   $F800-$FFFF  nothing: a read there (such as a jump through a vector) or an opcode fetch
//          from there stops the core; writes are lost.
//
// The disk turns: each revolution is the index pulse (index_cycles) followed by the track's
// bytes, one every cycles_per_byte; byte k of a revolution has arrived once its frame is over,
// (k + 1) * cycles_per_byte after the pulse. Revolution 0 begins at cycle 0. The byte read
// from the ACIA is taken from the track under the head when it is read.

struct DiskTiming {
  int cycles_per_byte;  // 88 for 5.25-inch disks (125 kbit/s), 44 for 8-inch (250 kbit/s)
  int index_cycles;     // length of the index pulse
};

struct OsiDiskSystem {
  const std::uint8_t* image = nullptr;
  int tracks = 0;
  int track_length = 0;
  DiskTiming timing{};
  std::uint64_t revolution_cycles = 0;

  int head = 0;
  std::uint8_t port_b = 0xFF;
  std::uint64_t last_step_cycle = 0;
  int steps = 0;

  bool acia_on = false;
  std::int64_t acia_taken = -1;  // sequence number of the last byte read, or of the reset

  // What stopped the core, for the machine's owner.
  int stop_on_drive_control = -1;  // a port B value whose write asks the core to stop
  bool drive_control_stop = false;
  bool nothing_read = false;  // a read from $F800-$FFFF
  std::uint16_t nothing_read_address = 0;
  std::uint64_t nothing_read_cycle = 0;
  int lost_writes = 0;  // writes to $F800-$FFFF
};

struct OsiMachine {
  Memory memory;
  Cpu cpu;
  OsiDiskSystem disk;
};

inline constexpr std::uint16_t video_ram_start = 0xD000;
inline constexpr int video_columns = 32;
inline constexpr int video_lines = 32;

// Sets up the machine with `image` (tracks * track_length bytes, kept by the caller) in the
// drive, the head on track 0, RAM zero and video RAM cleared to spaces.
void osi_machine_init(OsiMachine& machine, const std::uint8_t* image, int tracks, int track_length,
                      DiskTiming timing);
// True while the index hole passes the sensor at `cycle`.
bool osi_index_hole(const OsiDiskSystem& disk, std::uint64_t cycle);
