/*
 * Sets up a machine on a blank disk and reaches its memory through the same page map that
 * separates devices from RAM.
 */
#include "tests/support/machine_support.h"

std::unique_ptr<Machine> machine_with_blank_disk(const MachineConfig& config) {
  auto machine = std::make_unique<Machine>();
  const DriveGeometry& geometry =
      config.model->kind == MachineKind::c1p ? five_inch_drive : eight_inch_drive;
  machine_init(*machine, config, medium_blank(geometry.tracks, geometry.bits_per_revolution),
               geometry);
  return machine;
}

std::uint8_t peek(Machine& machine, std::uint16_t address) {
  return machine.memory.io_page[address >> 8]
             ? machine.memory.io.read(machine.memory.io.context, address, machine.cpu.cycles)
             : machine.memory.ram[address];
}

void poke(Machine& machine, std::uint16_t address, std::uint8_t value) {
  // The high byte picks one of 256 pages: 0xFC00 looks up entry 0xFC. A device page goes to the
  // handler with the current cycle count, and RAM is left untouched.
  if (machine.memory.io_page[address >> 8]) {
    machine.memory.io.write(machine.memory.io.context, address, value, machine.cpu.cycles);
  } else {
    machine.memory.ram[address] = value;
  }
}
