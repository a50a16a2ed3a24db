// The machine's files judged by their size, and the machine choice as a whole, with the
// checker's messages (check/inspect/machine.h); the command line's use of them is tested with
// the tool (vellacor_check_e2e_test.cpp).
#include <gtest/gtest.h>

#include "check/inspect/machine.h"

namespace {

TEST(MachineFiles, EachFileMustBeOfItsSize) {
  struct Case {
    const char* option;
    std::size_t size;
    // Empty when the size is accepted; otherwise the whole message, compared exactly.
    std::string fault;
  };
  // One byte past the largest size that is still reported by its count: from here on the --basic
  // and --chargen messages say "larger than 4 MiB", while --rom says "larger" as soon as 4097.
  const std::size_t huge = machine_file_largest + 1;
  const Case cases[] = {
      {"--rom", 256, ""},
      {"--rom", 4096, ""},
      {"--rom", 255, "--rom needs a ROM dump of 256 to 4096 bytes; 'f' is 255 bytes"},
      {"--rom", 4097, "--rom needs a ROM dump of 256 to 4096 bytes; 'f' is larger"},
      {"--basic", 8192, ""},
      {"--basic", 8191, "--basic needs a dump of the 8192 bytes at $A000-$BFFF; 'f' is 8191 bytes"},
      {"--basic", huge,
       "--basic needs a dump of the 8192 bytes at $A000-$BFFF; 'f' is larger than 4 MiB"},
      {"--chargen", 2048, ""},
      {"--chargen", 0, "--chargen needs a character ROM dump of 2048 bytes; 'f' is 0 bytes"},
      {"--chargen", huge,
       "--chargen needs a character ROM dump of 2048 bytes; 'f' is larger than 4 MiB"},
  };
  for (const Case& c : cases) {
    // The option and size are streamed because all rows share this check, and they tell which one
    // failed.
    EXPECT_EQ(machine_file_fault(c.option, "f", c.size), c.fault) << c.option << " " << c.size;
  }
}

// One choice is changed step by step, so each check depends on the fields set before it.
TEST(MachineFiles, ABasicRomNeedsItsSocketAndRoomBelowIt) {
  MachineChoice choice;
  choice.basic.assign(8192, 0);
  EXPECT_EQ(machine_choice_fault(choice), "");
  choice.kind_given = true;
  choice.kind = MachineKind::serial;
  EXPECT_EQ(machine_choice_fault(choice),
            "--basic: the serial-console system has no BASIC ROM socket");
  choice.kind = MachineKind::osi400;
  EXPECT_EQ(machine_choice_fault(choice), "--basic: the OSI 400 has no BASIC ROM socket");
  choice.kind = MachineKind::c2c4;
  // 40 KiB ends at $9FFF, just below the ROM; 41 KiB would reach $A3FF and overlap it.
  choice.ram_kib = 41;
  EXPECT_EQ(machine_choice_fault(choice),
            "--ram is at most 40 KiB with --basic: the BASIC ROM is at $A000-$BFFF");
  // With no BASIC bytes the same 41 KiB passes, so the limit comes from the ROM and not from the
  // machine.
  choice.basic.clear();
  EXPECT_EQ(machine_choice_fault(choice), "");
}

}  // namespace
