// The machine's ROM: Vellacor's stand-in (sim/standin_rom.s, kept here as its bytes) or a dump
// of the real one that the machine's owner gives.
//
// The stand-in holds, at the real ROMs' addresses: the reset routine (stack, the serial port's
// ACIA set as the real ROM sets it: $03 then $11 at $F000 on the C1P, $03 then $B1 at $FC00 on
// the C2/C4; clear screen, then the disk boot as the D command runs it), the disk boot, the
// keyboard routine at $FD00, the data bytes that disk software is known to read ($FE01 non-zero; on
// the C1P $FFE0-$FFE2 = $65 $17 $00) and the vectors (NMI $0130, IRQ $01C0). Every other byte is
// $02, an opcode the 6502 does not execute, so a call into a routine the stand-in lacks stops the
// core there.
//
//   C1P    $FC00-$FFFF  $FC00 D command, $FC0C disk boot, $FD00 keyboard (its tables at
//                       $FE10), $FF00 reset
//   C2/C4  $FD00-$FFFF  $FD00 keyboard (its tables at $FE10), $FF00 disk boot, $FFA0 reset
//   serial $FD00-$FFFF  $FD00 console input, $FD0A console output, $FF00 disk boot, $FFA0
//                       reset: the H/D/M prompt on the console, D boots
//   400    $FE00-$FFFF  $FE02 reset: the D/M prompt on the screen, D from the ASCII keyboard
//                       boots; $FF00 disk boot
//
// For a machine with a BASIC ROM the C1P's and the C2/C4's stand-ins also hold what BASIC
// calls: reset copies the vectors at $FEF0-$FEF9 to $0218-$0221 (input $FD00, output $BF2D,
// CTRL-C, LOAD and SAVE an RTS at $FEFA) before it clears the screen, and $FFEB, $FFEE, $FFF1,
// $FFF4 and $FFF7 jump through them. Without BASIC they are $02 as the rest, and the boot is
// the same, cycle for cycle, as with BASIC less the 10 vectors' copy.
//
// A ROM dump is 256 bytes to 4 KiB and ends at $FFFF.
#pragma once

#include <cstdint>
#include <span>

std::span<const std::uint8_t> standin_rom_c1p(bool basic = false);   // 1024 bytes from $FC00
std::span<const std::uint8_t> standin_rom_c2c4(bool basic = false);  // 768 bytes from $FD00
std::span<const std::uint8_t> standin_rom_serial();                  // 768 bytes from $FD00
std::span<const std::uint8_t> standin_rom_osi400();                  // 512 bytes from $FE00

inline constexpr std::size_t rom_dump_smallest = 256;
inline constexpr std::size_t rom_dump_largest = 4096;
