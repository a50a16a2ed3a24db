// Naming the image after the input file.
#include <gtest/gtest.h>

#include "cli/cli.h"

namespace {

struct NameCase {
  std::string input;
  std::string output;
};
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << '"' << c.input << '"';
}
class OutputName : public testing::TestWithParam<NameCase> {};

TEST_P(OutputName, IsDerivedFromTheInput) {
  EXPECT_EQ(derive_output_name(GetParam().input), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputName,
    testing::Values(NameCase{"prog.bin", "prog.65d"}, NameCase{"prog.c", "prog.65d"},
                    NameCase{"prog.", "prog.65d"}, NameCase{"prog", "prog.65d"},
                    NameCase{"game.bas2", "game.bas2.65d"}, NameCase{"prog.65d", "prog.65d"},
                    // The extension is looked for in the file's own name, after the last
                    // separator, and a dot that begins the name is part of it.
                    NameCase{"old.d/x", "old.d/x.65d"}, NameCase{"dir.x/prog", "dir.x/prog.65d"},
                    NameCase{"d.a/b", "d.a/b.65d"}, NameCase{"d/b.x", "d/b.65d"},
                    NameCase{"d/.x", "d/.x.65d"}, NameCase{".x", ".x.65d"},
                    NameCase{"..x", "..x.65d"}, NameCase{".x.y", ".x.65d"},
                    NameCase{"a.b", "a.65d"}, NameCase{"ab", "ab.65d"}, NameCase{"a", "a.65d"},
                    NameCase{".", "..65d"}, NameCase{".bin", ".bin.65d"},
                    NameCase{"x.tar.gz", "x.tar.65d"}, NameCase{"", ".65d"}));

TEST(OutputName, LongPathsAreCutToFitTheBuffer) {
  // 8191 characters are kept; the name and its terminator must fit in 8192.
  const std::string long_name(9000, 'p');
  const std::string derived = derive_output_name(long_name);
  EXPECT_EQ(derived, std::string(8187, 'p') + ".65d");

  // A dot within the last four of the 8191 kept characters is still found.
  const std::string dotted = std::string(8188, 'q') + ".bin" + "ignored";
  EXPECT_EQ(derive_output_name(dotted), std::string(8187, 'q') + ".65d");

  const std::string short_enough = std::string(8000, 'r') + ".bin";
  EXPECT_EQ(derive_output_name(short_enough), std::string(8000, 'r') + ".65d");
}

}  // namespace
