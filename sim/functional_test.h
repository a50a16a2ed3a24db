// Running Klaus Dormann's 6502 functional test image: a 64 KiB memory image that starts at
// $0400 and ends in a jump or branch to itself, at $3469 when every test passed and at the
// failing test otherwise.
#pragma once

#include <string>

#include "sim/cpu.h"

inline constexpr std::uint16_t functional_test_start = 0x0400;
inline constexpr std::uint16_t functional_test_success = 0x3469;

struct TrapResult {
  bool trapped;           // the CPU stopped in an instruction that goes to itself
  std::uint16_t address;  // where
  CpuStop stop;           // set when the core stopped for another reason
};

// Loads `image` (65536 bytes) and runs it from $0400 with interrupts disabled, until the CPU
// sits in a trap or `cycle_budget` cycles have passed. The success address is caught at its
// first opcode fetch, before it executes, so that `cpu.cycles` and `cpu.instructions` are then
// exactly the cost of the whole test; a failing test's trap is found within 2^20 cycles.
// `fetch_watch` arms the core's fetch watch there (for measuring what it costs).
TrapResult run_functional_test(Cpu& cpu, Memory& memory, const std::string& image,
                               std::uint64_t cycle_budget, std::int32_t fetch_watch = -1);
