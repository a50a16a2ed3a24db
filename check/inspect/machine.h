// The files that a machine is made with, as vellacor-check takes them, judged by their size: a
// dump of the machine's ROM (--rom), of its BASIC ROM (--basic) and of its character ROM
// (--chargen), and the machine that the choice makes as a whole. Sizes in, the checker's
// messages out: nothing here opens a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "session/session.h"

// The largest ROM file whose size a message names: a larger one is "larger than 4 MiB".
inline constexpr std::size_t machine_file_largest = 4 * 1024 * 1024;

// "" when a file of `size` bytes can be `option` ("--rom", "--basic" or "--chargen"); else what
// is wrong, naming the file as `name`: "--rom needs a ROM dump of 256 to 4096 bytes; 'x.rom' is
// 100 bytes", "... is larger" (a ROM dump past 4096 bytes), "--basic needs a dump of the 8192
// bytes at $A000-$BFFF; 'b' is larger than 4 MiB", "--chargen needs a character ROM dump of
// 2048 bytes; 'c' is 10 bytes".
std::string machine_file_fault(std::string_view option, const std::string& name, std::size_t size);

// "" when the choice makes a machine; else why not: "--basic: the serial-console system has no
// BASIC ROM socket", "--basic: the OSI 400 has no BASIC ROM socket", "--ram is at most 40 KiB
// with --basic: the BASIC ROM is at $A000-$BFFF".
std::string machine_choice_fault(const MachineChoice& choice);
