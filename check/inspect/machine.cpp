// The machine's files judged by their size (check/inspect/machine.h).
#include "check/inspect/machine.h"

#include "screen/screen.h"
#include "sim/rom.h"
#include "sim/sim.h"

// Judges a ROM file by its byte count alone and a machine choice by the options it combines. Each
// check returns an empty string for acceptance and otherwise the whole message, so callers test
// for emptiness. Any option other than --rom and --basic is judged as a character ROM.
std::string machine_file_fault(std::string_view option, const std::string& name, std::size_t size) {
  const std::string is = "; '" + name + "' is ";
  const std::string bytes = std::to_string(size) + " bytes";
  if (option == "--rom") {
    if (size >= rom_dump_smallest && size <= rom_dump_largest) return {};
    return "--rom needs a ROM dump of 256 to 4096 bytes" + is +
           (size > rom_dump_largest ? std::string("larger") : bytes);
  }
  // A file of exactly 4194304 bytes still has its size named; one byte more gives the general
  // wording.
  const std::string size_text = size > machine_file_largest ? "larger than 4 MiB" : bytes;
  if (option == "--basic") {
    if (size == basic_rom_size) return {};
    return "--basic needs a dump of the 8192 bytes at $A000-$BFFF" + is + size_text;
  }
  if (size == character_rom_bytes) return {};
  return "--chargen needs a character ROM dump of 2048 bytes" + is + size_text;
}

std::string machine_choice_fault(const MachineChoice& choice) {
  const bool serial = choice.kind_given && choice.kind == MachineKind::serial;
  const bool osi400 = choice.kind_given && choice.kind == MachineKind::osi400;
  if (!choice.basic.empty() && serial) {
    return "--basic: the serial-console system has no BASIC ROM socket";
  }
  if (!choice.basic.empty() && osi400) return "--basic: the OSI 400 has no BASIC ROM socket";
  // RAM starts at $0000, so 40 KiB ends at $9FFF, just below the BASIC ROM.
  if (!choice.basic.empty() && choice.ram_kib > ram_kib_with_basic) {
    return "--ram is at most 40 KiB with --basic: the BASIC ROM is at $A000-$BFFF";
  }
  return {};
}
