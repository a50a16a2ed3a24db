// Why a program stopped (check/run/stop.h).
#include "check/run/stop.h"

#include <array>
#include <cstdint>
#include <vector>

#include "check/text.h"
#include "sim/drive.h"

namespace {

// The entry points of the real monitor ROMs that the stand-in lacks, so that a program that
// calls one is told what it called (the C1P's SYN600 and the 505's ROM listings).
struct RomEntry {
  MachineKind machine;
  std::uint16_t address;
  const char* what;
};
constexpr RomEntry real_rom_entries[] = {
    {MachineKind::c1p, 0xFCB1, "output to the serial port"},
    {MachineKind::c1p, 0xFE00, "monitor"},
    {MachineKind::c1p, 0xFE80, "input from the serial port"},
    {MachineKind::c1p, 0xFFEB, "input vector, through $0218"},
    {MachineKind::c1p, 0xFFEE, "output vector, through $021A"},
    {MachineKind::c1p, 0xFFF1, "CTRL-C check, through $021C"},
    {MachineKind::c1p, 0xFFF4, "LOAD vector, through $021E"},
    {MachineKind::c1p, 0xFFF7, "SAVE vector, through $0220"},
    {MachineKind::c2c4, 0xFE00, "monitor"},
};

}  // namespace

std::string stop_reason(const Machine& machine, const ImageSummary& summary) {
  const Cpu& cpu = machine.cpu;
  if (cpu.stop == CpuStop::undocumented_opcode) {
    if (machine.standin_rom && cpu.stop_address >= machine.rom_start) {
      std::string real;
      for (const RomEntry& entry : real_rom_entries) {
        if (entry.machine == machine.model->kind && entry.address == cpu.stop_address) {
          real = std::string("the real ") + machine.model->name + " ROM's " + entry.what + "; ";
        }
      }
      return "execution reached " + hex_address(cpu.stop_address) +
             " in the stand-in ROM, which has no routine there (" + real +
             "give the machine's own ROM with --rom)";
    }
    return "undocumented opcode " + hex_byte(cpu.stop_opcode) + " at " +
           hex_address(cpu.stop_address);
  }
  if (cpu.stop == CpuStop::watch) {
    // The run's watch is on the ROM's reset entry (check/run/program.cpp).
    return "it returned to the ROM's reset at " + hex_address(cpu.pc) +
           " (as a cc65 program does when main returns), which would clear the screen and boot "
           "again: the screen is as the program left it";
  }
  if (cpu.stop == CpuStop::brk) {
    // --stop-on-brk: the core recorded the first BRK as it stopped before it.
    const std::string brk = describe_brk(cpu.first_brk);
    return cpu.first_brk.address == cpu.stop_address ? brk
                                                     : "BRK at " + hex_address(cpu.stop_address);
  }
  if (cpu.stop == CpuStop::no_execute) {
    if (machine.pages[cpu.stop_address >> 8] == PageKind::basic_socket) {
      return "execution entered " + hex_address(cpu.stop_address) +
             ", in the empty BASIC ROM socket at $A000-$BFFF (give the machine's BASIC ROM "
             "with --basic)";
    }
    return "execution entered " + hex_address(cpu.stop_address) + ", where nothing is decoded";
  }
  if (machine.vector_read) {
    const Drive& drive = machine.drives[0];
    const int position = drive_position(drive, drive_bit_at(drive, cpu.cycles));
    const bool at_index = position < drive.geometry.index_bits + 100;
    if ((machine.vector_read_address & 0xFFFE) == 0xFFFC && at_index && drive.head > 0 &&
        drive.head <= static_cast<int>(summary.tracks_read.size())) {
      return "the index hole came before track " + std::to_string(drive.head) +
             "'s bytes were all read (the loader jumps through the reset vector)";
    }
    return "a read of the vector at " + hex_address(machine.vector_read_address) +
           ": a jump through it restarts the machine";
  }
  return "the core stopped";
}

std::string describe_brk(const CpuBrk& brk) {
  if (!brk.seen) return {};
  // Reached by a jump (or a branch, a return) rather than by running on from the instruction
  // before: into memory that holds only zeros, every byte a BRK, that is the fault to name.
  const auto ran_on = static_cast<std::uint16_t>(
      brk.before + instruction_length(opcode_info(brk.before_opcode).mode));
  std::string text;
  if (brk.after_another && brk.zeros && ran_on != brk.address) {
    text = "a jump from " + hex_address(brk.before) + " to " + hex_address(brk.address) +
           ", where RAM holds only zeros: ";
  }
  text += "BRK at " + hex_address(brk.address);
  if (brk.vectored) {
    text += ", then the IRQ vector's " + hex_address(brk.vector);
    if (brk.vector_zeros) text += ", where RAM holds only zeros";
  }
  return text;
}
