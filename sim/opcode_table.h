// Private to sim/: the NMOS 6502 opcode table, laid out as the usual 16 x 16 opcode matrix,
// row $n0 holding opcodes $n0 to $nF. "---" marks an undocumented opcode; `opp` marks an
// indexed read that takes one more cycle when it crosses a page. Branches take one more
// cycle when taken and another when the target lies on another page.
#pragma once

#include "sim/cpu.h"

namespace opcodes {

using M = AddressMode;
// These short names keep each table row on one line. They are visible throughout the namespace,
// where unqualified `abs` means the absolute mode and hides the C function of that name. `imp`
// also stands for instructions that work on the stack or the program counter, such as BRK, RTS and
// PHA, and `ind` serves a single entry, the JMP at $6C.
inline constexpr M imp = M::implied, acc = M::accumulator, imm = M::immediate, zp = M::zero_page,
                   zpx = M::zero_page_x, zpy = M::zero_page_y, abs = M::absolute,
                   abx = M::absolute_x, aby = M::absolute_y, ind = M::indirect,
                   izx = M::indexed_indirect, izy = M::indirect_indexed, rel = M::relative;
// The table is positional, so every gap in the matrix needs this entry: leaving one out would move
// each later opcode down by one, and the array's end would be filled with empty entries without a
// compile error. It is told from a real instruction by its mode `none` and its count of 0, since
// every real entry takes at least 2 cycles.
inline constexpr OpcodeInfo ___ = {"---", M::none, 0, false};

// An entry whose page-crossing flag is off. Indexed stores and read-modify-write instructions
// belong here because their count is fixed: STA abx ($9D) takes 5 cycles and ASL abx ($1E) takes 7
// whether or not the index crosses a page. Branches are entered here too, with the 2 cycles of a
// branch not taken, so neither their flag nor their count shows the extra cycles.
constexpr OpcodeInfo op(std::string_view name, M mode, int cycles) {
  // The cast is needed because `cycles` is a parameter, not a constant expression, and braces
  // refuse a narrowing from int. The table's counts run from 2 to 7, so nothing is lost.
  return {name, mode, static_cast<std::uint8_t>(cycles), false};
}
// An indexed read with the page-crossing cycle.
constexpr OpcodeInfo opp(std::string_view name, M mode, int cycles) {
  // The count leaves the extra cycle out; the flag only says that it may be due. For LDA abx ($BD,
  // count 4), base $20F0 with X = $05 reads $20F5 in 4 cycles, and with X = $20 reads $2110 in 5.
  // Only `abx`, `aby` and `izy` entries use this.
  return {name, mode, static_cast<std::uint8_t>(cycles), true};
}

// clang-format off
inline constexpr OpcodeInfo opcode_table[256] = {
/* $00 */ op("BRK",imp,7), op("ORA",izx,6), ___,          ___, ___,          op("ORA",zp,3),  op("ASL",zp,5),  ___, op("PHP",imp,3), op("ORA",imm,2),  op("ASL",acc,2), ___, ___,             op("ORA",abs,4),  op("ASL",abs,6), ___,
/* $10 */ op("BPL",rel,2), opp("ORA",izy,5),___,          ___, ___,          op("ORA",zpx,4), op("ASL",zpx,6), ___, op("CLC",imp,2), opp("ORA",aby,4), ___,             ___, ___,             opp("ORA",abx,4), op("ASL",abx,7), ___,
/* $20 */ op("JSR",abs,6), op("AND",izx,6), ___,          ___, op("BIT",zp,3),  op("AND",zp,3),  op("ROL",zp,5),  ___, op("PLP",imp,4), op("AND",imm,2),  op("ROL",acc,2), ___, op("BIT",abs,4), op("AND",abs,4),  op("ROL",abs,6), ___,
/* $30 */ op("BMI",rel,2), opp("AND",izy,5),___,          ___, ___,          op("AND",zpx,4), op("ROL",zpx,6), ___, op("SEC",imp,2), opp("AND",aby,4), ___,             ___, ___,             opp("AND",abx,4), op("ROL",abx,7), ___,
/* $40 */ op("RTI",imp,6), op("EOR",izx,6), ___,          ___, ___,          op("EOR",zp,3),  op("LSR",zp,5),  ___, op("PHA",imp,3), op("EOR",imm,2),  op("LSR",acc,2), ___, op("JMP",abs,3), op("EOR",abs,4),  op("LSR",abs,6), ___,
/* $50 */ op("BVC",rel,2), opp("EOR",izy,5),___,          ___, ___,          op("EOR",zpx,4), op("LSR",zpx,6), ___, op("CLI",imp,2), opp("EOR",aby,4), ___,             ___, ___,             opp("EOR",abx,4), op("LSR",abx,7), ___,
/* $60 */ op("RTS",imp,6), op("ADC",izx,6), ___,          ___, ___,          op("ADC",zp,3),  op("ROR",zp,5),  ___, op("PLA",imp,4), op("ADC",imm,2),  op("ROR",acc,2), ___, op("JMP",ind,5), op("ADC",abs,4),  op("ROR",abs,6), ___,
/* $70 */ op("BVS",rel,2), opp("ADC",izy,5),___,          ___, ___,          op("ADC",zpx,4), op("ROR",zpx,6), ___, op("SEI",imp,2), opp("ADC",aby,4), ___,             ___, ___,             opp("ADC",abx,4), op("ROR",abx,7), ___,
/* $80 */ ___,             op("STA",izx,6), ___,          ___, op("STY",zp,3),  op("STA",zp,3),  op("STX",zp,3),  ___, op("DEY",imp,2), ___,              op("TXA",imp,2), ___, op("STY",abs,4), op("STA",abs,4),  op("STX",abs,4), ___,
/* $90 */ op("BCC",rel,2), op("STA",izy,6), ___,          ___, op("STY",zpx,4), op("STA",zpx,4), op("STX",zpy,4), ___, op("TYA",imp,2), op("STA",aby,5),  op("TXS",imp,2), ___, ___,             op("STA",abx,5),  ___,             ___,
/* $A0 */ op("LDY",imm,2), op("LDA",izx,6), op("LDX",imm,2), ___, op("LDY",zp,3),  op("LDA",zp,3),  op("LDX",zp,3),  ___, op("TAY",imp,2), op("LDA",imm,2),  op("TAX",imp,2), ___, op("LDY",abs,4), op("LDA",abs,4),  op("LDX",abs,4), ___,
/* $B0 */ op("BCS",rel,2), opp("LDA",izy,5),___,          ___, op("LDY",zpx,4), op("LDA",zpx,4), op("LDX",zpy,4), ___, op("CLV",imp,2), opp("LDA",aby,4), op("TSX",imp,2), ___, opp("LDY",abx,4),opp("LDA",abx,4), opp("LDX",aby,4),___,
/* $C0 */ op("CPY",imm,2), op("CMP",izx,6), ___,          ___, op("CPY",zp,3),  op("CMP",zp,3),  op("DEC",zp,5),  ___, op("INY",imp,2), op("CMP",imm,2),  op("DEX",imp,2), ___, op("CPY",abs,4), op("CMP",abs,4),  op("DEC",abs,6), ___,
/* $D0 */ op("BNE",rel,2), opp("CMP",izy,5),___,          ___, ___,          op("CMP",zpx,4), op("DEC",zpx,6), ___, op("CLD",imp,2), opp("CMP",aby,4), ___,             ___, ___,             opp("CMP",abx,4), op("DEC",abx,7), ___,
/* $E0 */ op("CPX",imm,2), op("SBC",izx,6), ___,          ___, op("CPX",zp,3),  op("SBC",zp,3),  op("INC",zp,5),  ___, op("INX",imp,2), op("SBC",imm,2),  op("NOP",imp,2), ___, op("CPX",abs,4), op("SBC",abs,4),  op("INC",abs,6), ___,
/* $F0 */ op("BEQ",rel,2), opp("SBC",izy,5),___,          ___, ___,          op("SBC",zpx,4), op("INC",zpx,6), ___, op("SED",imp,2), opp("SBC",aby,4), ___,             ___, ___,             opp("SBC",abx,4), op("INC",abx,7), ___,
};
// clang-format on

}  // namespace opcodes
