// The disassembler: an instruction's bytes as ca65 would take them back, from the opcode table.
#include <cstdio>

#include "sim/cpu.h"

// All three bytes are read whatever the mode, so the caller must supply them even for a one-byte
// instruction; those past its length never reach the text. The longest operands, such as "
// ($FFFF)", take nine characters with the terminator, so `operand` has room to spare.
std::string disassemble(std::uint16_t address, std::span<const std::uint8_t, 3> bytes) {
  const OpcodeInfo& info = opcode_info(bytes[0]);
  const unsigned byte = bytes[1];
  const unsigned word = bytes[1] | static_cast<unsigned>(bytes[2]) << 8;
  char operand[16] = "";
  switch (info.mode) {
    case AddressMode::none:
    case AddressMode::implied: break;
    case AddressMode::accumulator: std::snprintf(operand, sizeof operand, " A"); break;
    case AddressMode::immediate: std::snprintf(operand, sizeof operand, " #$%02X", byte); break;
    case AddressMode::zero_page: std::snprintf(operand, sizeof operand, " $%02X", byte); break;
    case AddressMode::zero_page_x: std::snprintf(operand, sizeof operand, " $%02X,X", byte); break;
    case AddressMode::zero_page_y: std::snprintf(operand, sizeof operand, " $%02X,Y", byte); break;
    case AddressMode::absolute: std::snprintf(operand, sizeof operand, " $%04X", word); break;
    case AddressMode::absolute_x: std::snprintf(operand, sizeof operand, " $%04X,X", word); break;
    case AddressMode::absolute_y: std::snprintf(operand, sizeof operand, " $%04X,Y", word); break;
    case AddressMode::indirect: std::snprintf(operand, sizeof operand, " ($%04X)", word); break;
    case AddressMode::indexed_indirect:
      std::snprintf(operand, sizeof operand, " ($%02X,X)", byte);
      break;
    case AddressMode::indirect_indexed:
      std::snprintf(operand, sizeof operand, " ($%02X),Y", byte);
      break;
    case AddressMode::relative: {
      // The offset is signed and counts from the next instruction, two bytes on: D0 FE at $0205
      // gives $0205 + 2 - 2, a branch to itself. The cast to 16 bits wraps as the PC does, so an
      // offset of $20 at $FFF0 gives $0012.
      const auto target =
          static_cast<std::uint16_t>(address + 2 + static_cast<std::int8_t>(bytes[1]));
      std::snprintf(operand, sizeof operand, " $%04X", target);
      break;
    }
  }
  return std::string(info.mnemonic) + operand;
}
