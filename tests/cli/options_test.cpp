// Reading the command line: a table of argument lists and what each gives.
#include <gtest/gtest.h>

#include <optional>

#include "cli/cli.h"
#include "tests/support/test_support.h"

namespace {

// Runs argument lists through parse_command_line with a captured console, then compares the
// status, the settings and both output streams exactly. Two parameterized suites split the
// outcomes by final_status: CommandLineEnds expects it to be set, so the program stops there, and
// CommandLineSettings expects it unset, so the settings are ready for a build. Both go through
// parse(), which gathers the result and the console text in this struct. Plain tests after them
// check the hex reading and the usage text on their own.
struct Parsed {
  ParsedCommandLine result;
  std::string out;
  std::string err;
};

// The pointers refer to the caller's strings, so the arguments must outlive the call. No program
// name goes in front: the first pointer is the first real argument.
Parsed parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  CapturedConsole console;
  // The texts start empty and are filled in afterwards, so that they hold what the parser printed
  // while it ran.
  Parsed parsed{parse_command_line(pointers, console.console()), "", ""};
  parsed.out = console.out();
  parsed.err = console.err();
  return parsed;
}

// A command line that ends the program at once, with the exit status and the exact text expected
// on each stream.
struct EndingCase {
  std::vector<std::string> arguments;
  int status;
  std::string out;
  std::string err;
};

// Puts a space before each argument and keeps at most its first 20 characters, so a row whose
// label has 384 characters shows only "-n" and 18 of them in the test's name line.
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    text += ' ';
    text.append(argument, 0, 20);
  }
  return text;
}
// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of its
// type; without it a failing row would be shown as raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) {
  *os << "vellacor" << joined(c.arguments);
}

class CommandLineEnds : public testing::TestWithParam<EndingCase> {};

TEST_P(CommandLineEnds, WithItsMessageAndStatus) {
  const Parsed parsed = parse(GetParam().arguments);
  // Stops the test here when there is no status, since the next line dereferences the optional.
  ASSERT_TRUE(parsed.result.final_status.has_value());
  EXPECT_EQ(*parsed.result.final_status, GetParam().status);
  EXPECT_EQ(parsed.out, GetParam().out);
  EXPECT_EQ(parsed.err, GetParam().err);
}

// An option that can't be read ends the parse at once: "-l" with its address in the next argument
// is unknown, and "2000" is never taken as its value. Otherwise a missing load address is an error
// with status 1, even when "-e2000" gives an execution address. With a load address but no input
// file, the usage is printed with status 0; in the last row "-s1000" supplies that address.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineEnds,
    testing::Values(EndingCase{{}, 1, "", load_required},
                    EndingCase{{"-x"}, 1, usage_text, " Unknown argument:-x\r\n"},
                    EndingCase{{"-l"}, 1, usage_text, " Unknown argument:-l\r\n"},
                    EndingCase{{"-l200", "-e"}, 1, usage_text, " Unknown argument:-e\r\n"},
                    EndingCase{{"-"}, 1, usage_text, " Unknown argument:-\r\n"},
                    EndingCase{{"-oo", "-l200"}, 1, usage_text, " Unknown argument:-oo\r\n"},
                    EndingCase{{"-5x"}, 1, usage_text, " Unknown argument:-5x\r\n"},
                    EndingCase{{"-l", "2000", "in.bin"}, 1, usage_text, " Unknown argument:-l\r\n"},
                    EndingCase{{"-e2000", "in.bin"}, 1, "", load_required},
                    EndingCase{{"-8", "-o"}, 1, "", load_required},
                    EndingCase{{"in.bin"}, 1, "", load_required},
                    EndingCase{{"-l200"}, 0, usage_text, ""},
                    EndingCase{{"-v", "-V", "-s1000", "-O", "-nX"}, 0, usage_text, ""}));

// A command line that leads to a build, with the settings it must give. Rows leave out err, the
// last field, when no warning is expected.
struct SettingsCase {
  std::vector<std::string> arguments;
  DiskFormat format;
  bool overwrite;
  int load;
  int exec;
  std::string label;
  std::string input;
  // Holds nullopt when no argument follows the input, which differs from an output path that was
  // given.
  std::optional<std::string> output;
  std::string err = "";  // the warnings for texts that are not what they are read as
};

void PrintTo(const SettingsCase& c, std::ostream* os) {
  *os << "vellacor" << joined(c.arguments);
}

class CommandLineSettings : public testing::TestWithParam<SettingsCase> {};

// Warnings don't end the parse: a row with text in err must still have no final status and must
// fill in the settings.
TEST_P(CommandLineSettings, FillTheRecord) {
  const SettingsCase& expected = GetParam();
  const Parsed parsed = parse(expected.arguments);
  ASSERT_FALSE(parsed.result.final_status.has_value()) << parsed.err;
  EXPECT_EQ(parsed.out, "");
  EXPECT_EQ(parsed.err, expected.err);
  const BuildSettings& s = parsed.result.settings;
  EXPECT_EQ(s.image.format, expected.format);
  EXPECT_EQ(s.overwrite, expected.overwrite);
  EXPECT_EQ(s.image.load_address, expected.load);
  EXPECT_EQ(s.image.exec_address, expected.exec);
  EXPECT_EQ(s.image.label, expected.label);
  EXPECT_EQ(s.input_path, expected.input);
  EXPECT_EQ(s.output_path, expected.output);
}

constexpr DiskFormat five = DiskFormat::five_inch;
constexpr DiskFormat eight = DiskFormat::eight_inch;
// As long as a label may be, so adding "TAIL" to it gives 388 characters and the warning.
const std::string label_384(384, 'Q');

// A repeated option takes its last value, and the execution address follows the final load address
// unless -e gives one, in either order: "-e1234 -l0200" keeps $1234. Addresses stop at the first
// character that is no hex digit or after four digits, so "0x2000" reads as 0 and "12345" as
// $1234, each with a warning. A closing quote ends the label, so "TAIL" after it is neither kept
// nor counted, and no warning comes. Options after the input have no effect: "-8" after "out"
// leaves the format at five.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineSettings,
    testing::Values(
        SettingsCase{{"-l0300", "p.bin"}, five, false, 0x300, 0x300, "", "p.bin", std::nullopt},
        SettingsCase{{"-l2000", "-l3000", "in.bin"},
                     five,
                     false,
                     0x3000,
                     0x3000,
                     "",
                     "in.bin",
                     std::nullopt},
        SettingsCase{{"-8", "-5", "-L200", "a"}, five, false, 0x200, 0x200, "", "a", std::nullopt},
        SettingsCase{{"-5", "-8", "-S200", "a"}, eight, false, 0x200, 0x200, "", "a", std::nullopt},
        SettingsCase{{"-lZZ", "a"},
                     five,
                     false,
                     0,
                     0,
                     "",
                     "a",
                     std::nullopt,
                     "Vellacor: warning: '-lZZ' read as load address $0000\r\n"},
        SettingsCase{{"-l12345", "-E2a0g", "a"},
                     five,
                     false,
                     0x1234,
                     0x2A0,
                     "",
                     "a",
                     std::nullopt,
                     "Vellacor: warning: '-l12345' read as load address $1234\r\n"
                     "Vellacor: warning: '-E2a0g' read as execution address $02A0\r\n"},
        SettingsCase{{"-l0x2000", "a"},
                     five,
                     false,
                     0,
                     0,
                     "",
                     "a",
                     std::nullopt,
                     "Vellacor: warning: '-l0x2000' read as load address $0000\r\n"},
        SettingsCase{{"-l$2000", "a"},
                     five,
                     false,
                     0,
                     0,
                     "",
                     "a",
                     std::nullopt,
                     "Vellacor: warning: '-l$2000' read as load address $0000\r\n"},
        SettingsCase{{"-lffff", "-eFfFf", "a"}, five, false, 0xFFFF, 0xFFFF, "", "a", std::nullopt},
        SettingsCase{{"-e1234", "-l0200", "a"}, five, false, 0x200, 0x1234, "", "a", std::nullopt},
        // Arguments after the input: the next one is the output, whatever its form.
        SettingsCase{{"-l2000", "in.bin", "-o"}, five, false, 0x2000, 0x2000, "", "in.bin", "-o"},
        SettingsCase{{"-O", "-l1", "in", "out", "-8", "more"}, five, true, 1, 1, "", "in", "out"},
        SettingsCase{{"-l1", "in", ""}, five, false, 1, 1, "", "in", ""},
        SettingsCase{{"-l1", "-n\"AB\"", "in"}, five, false, 1, 1, "AB", "in", std::nullopt},
        SettingsCase{{"-l1", "-NAB\"CD", "in"}, five, false, 1, 1, "AB", "in", std::nullopt},
        SettingsCase{
            {"-l1", "-ngames disk", "in"}, five, false, 1, 1, "games disk", "in", std::nullopt},
        SettingsCase{{"-l1", "-nFIRST", "-nX", "in"}, five, false, 1, 1, "X", "in", std::nullopt},
        SettingsCase{{"-l1", "-nFIRST", "-n", "in"}, five, false, 1, 1, "", "in", std::nullopt},
        SettingsCase{{"-l1", "-n\"", "in"}, five, false, 1, 1, "", "in", std::nullopt},
        SettingsCase{{"-l1", "-n" + label_384 + "TAIL", "in"},
                     five,
                     false,
                     1,
                     1,
                     label_384,
                     "in",
                     std::nullopt,
                     "Vellacor: warning: the label has 388 characters; its first 384 (64 lines "
                     "of six) are kept\r\n"},
        SettingsCase{{"-l1", "-n\"" + label_384 + "\"TAIL", "in"},
                     five,
                     false,
                     1,
                     1,
                     label_384,
                     "in",
                     std::nullopt},
        SettingsCase{
            {"-l1", "-n\xC4\xFF", "in"}, five, false, 1, 1, "\xC4\xFF", "in", std::nullopt}));

// A fifth digit is dropped rather than shifted in, so "12345" gives 0x1234 and the result never
// exceeds 0xFFFF. Text with no leading digit gives 0, the same as a real zero address.
TEST(HexAddress, ReadsUpToFourLeadingDigits) {
  EXPECT_EQ(parse_hex_address("0300"), 0x0300);
  EXPECT_EQ(parse_hex_address("12345"), 0x1234);
  EXPECT_EQ(parse_hex_address("2a0g"), 0x02A0);
  EXPECT_EQ(parse_hex_address("aBcD"), 0xABCD);
  EXPECT_EQ(parse_hex_address("xyz"), 0);
  EXPECT_EQ(parse_hex_address(""), 0);
  EXPECT_EQ(parse_hex_address("9:"), 9) << "':' follows '9' but is no digit";
  EXPECT_EQ(parse_hex_address("F@"), 0xF) << "'@' precedes 'A' but is no digit";
}

TEST(HexAddress, DigitValues) {
  const char* digits = "0123456789ABCDEF";
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(hex_digit_value(digits[i]), i);
    // Lowercasing leaves 0 to 9 as they are, so this line adds a new check only for a to f.
    EXPECT_EQ(hex_digit_value(static_cast<char>(std::tolower(digits[i]))), i);
  }
}

// The rows above that expect usage_text rely on the same constant, so a change to the usage must
// be made there too.
TEST(Usage, IsTheNineTexts) {
  CapturedConsole console;
  print_usage(console.console().out);
  EXPECT_EQ(console.out(), usage_text);
}

}  // namespace
