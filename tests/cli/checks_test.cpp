// vellacor's checks that need no file, as the command line and the page use them: the address
// texts and their warnings, the label and its warning, and the program's size.
#include "cli/checks.h"

#include <gtest/gtest.h>

namespace {

TEST(BuildChecks, AddressTextsReadAsTheBuilderReadsThemWithTheirWarnings) {
  struct Case {
    const char* text;
    int value;
    bool plain;
  };
  const Case cases[] = {{"0200", 0x0200, true}, {"fFfF", 0xFFFF, true},   {"2", 2, true},
                        {"0x200", 0, false},    {"12345", 0x1234, false}, {"ZZ", 0, false},
                        {"", 0, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(read_hex_address(c.text), c.value) << c.text;
    EXPECT_EQ(is_plain_address(c.text), c.plain) << c.text;
  }
  EXPECT_EQ(address_warning("-l0x200", "load", 0),
            "Vellacor: warning: '-l0x200' read as load address $0000\r\n");
  EXPECT_EQ(address_warning("-eZZ", "execution", 0),
            "Vellacor: warning: '-eZZ' read as execution address $0000\r\n");
}

TEST(BuildChecks, TheLabelKeepsItsFirst384CharactersWithAWarning) {
  std::size_t given = 0;
  EXPECT_EQ(read_label_text("\"MY DISK\" and more", given), "MY DISK");
  EXPECT_EQ(given, 7u);
  EXPECT_EQ(label_warning(given), "");
  const std::string long_label(400, 'X');
  EXPECT_EQ(read_label_text(long_label.c_str(), given), std::string(384, 'X'));
  EXPECT_EQ(given, 400u);
  EXPECT_EQ(label_warning(given),
            "Vellacor: warning: the label has 400 characters; its first 384 (64 lines of six) are "
            "kept\r\n");
  // Wide characters are cut to their low 8 bits; one whose low 8 bits are 0 ends the label.
  EXPECT_EQ(read_label_text(L"A\u0142B\u0100C", given), std::string("A\x42"
                                                                    "B"));
}

TEST(BuildChecks, TheProgramMustFitTheDiskAndHoldAByte) {
  for (const DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    const DiskGeometry& geometry = geometry_of(format);
    EXPECT_EQ(program_size_error(geometry.largest_input, geometry), "");
    EXPECT_EQ(program_size_error(1, geometry), "");
    EXPECT_EQ(program_size_error(geometry.largest_input + 1, geometry),
              "Vellacor: input file is too big for floppy image!\r\n");
    EXPECT_EQ(program_size_error(0, geometry), "Vellacor: input file is empty!\r\n");
  }
}

}  // namespace
