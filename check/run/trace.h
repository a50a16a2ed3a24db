// The trace of a run (--trace): a line for each instruction before it runs, and the words it
// shares with the report's last instructions of a failed run.
//
// A line: the cycles from the program's start (negative before it), the address, the
// instruction's bytes and its disassembly, the registers and the flags (NVDIZC, upper case where
// set), and the label at the address:
//
//          12 $0204  A9 41     LDA #$41     A=00 X=00 Y=00 S=FD P=24 nvdIzc  start
//
// An interrupt taken before the instruction is a line of its own, "(NMI)" or "(IRQ)".
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "check/symbols.h"
#include "sim/cpu.h"
#include "sim/sim.h"

// Writes a line for each instruction before it runs, from the program's start at `origin`
// (cycles from reset), at most `limit` lines, as the machine's tracer.
struct TraceWriter {
  std::FILE* file = nullptr;
  std::uint64_t limit = 0;
  std::uint64_t origin = 0;
  const SymbolTable* symbols = nullptr;
  std::uint64_t lines = 0;
  std::int32_t from = -1;  // --trace-from: nothing is written before the first fetch there
};
void start_trace(Machine& machine, TraceWriter& writer);
// A line of the trace for the instruction at the CPU's PC.
std::string trace_line(const Machine& machine, std::uint64_t origin, const SymbolTable* symbols);
// "A=07 X=00 Y=00 S=FD P=24 nvdIzc".
std::string registers_text(const Cpu& cpu);
// Cycles from an origin, right-aligned in ten places, negative before it.
std::string relative_cycles(std::uint64_t cycles, std::uint64_t origin);
// The instruction at `pc` made of `bytes`: its bytes and its disassembly.
std::string instruction_text(std::uint16_t pc, const std::array<std::uint8_t, 3>& bytes);
