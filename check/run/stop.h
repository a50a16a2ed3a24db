// Why a program stopped, and the BRK it ran into, in the report's words.
#pragma once

#include <string>

#include "check/inspect/inspect.h"
#include "sim/cpu.h"
#include "sim/sim.h"

// Why the core stopped: an undocumented opcode (in the stand-in ROM: which routine of the real
// ROM the program called, if it is one the report knows), a BRK under --stop-on-brk, code run
// where nothing is decoded or in an empty BASIC socket, a read of a vector (a jump through it
// restarts the machine; during the load, the index hole that came before a track's bytes were
// read), a jump to the ROM's reset entry (a cc65 program's main that returned).
std::string stop_reason(const Machine& machine, const ImageSummary& summary);
// The first BRK of the core's record, as the report names it ("" when there was none): "BRK at
// $0204, then the IRQ vector's $01C0, where RAM holds only zeros", and the jump that led to it
// into memory of zeros.
std::string describe_brk(const CpuBrk& brk);
