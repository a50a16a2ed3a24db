// Machines for the tests of the emulated machines' maps and parts.
#pragma once

#include <cstdint>
#include <memory>

#include "sim/sim.h"

// A machine of `config` (its model set) with a blank disk of its drive's size in drive A:
// 5.25-inch on the C1P, 8-inch on the others.
std::unique_ptr<Machine> machine_with_blank_disk(const MachineConfig& config);

// A read or a write of `address` as the CPU makes it: a device sees it at the machine's cycle,
// with the side effects a read of it has.
std::uint8_t peek(Machine& machine, std::uint16_t address);
void poke(Machine& machine, std::uint16_t address, std::uint8_t value);
