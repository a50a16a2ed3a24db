// The OS65D directory track and the disk label.
#include <gtest/gtest.h>

#include "tests/support/image_support.h"

namespace {

// Checks the directory track of a built disk image, first as the bare template and then with a
// label written over its entries. labelled() builds an image around a one-byte program, which ends
// well before the directory track, and entry() lifts one eight-byte slot out of that track as an
// Entry, whose equality covers the name and both track bytes at once. The LabelLines cases sweep
// label lengths over both disk sizes. The last test lets a program run onto the directory track
// and compares what is left with a label-only build.
struct Entry {
  std::string name;
  int first;
  int last;
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << '"' << e.name << "\" " << e.first << ' ' << e.last;
}

// Entry 31 occupies offsets 255 to 262, five framing bytes fill 263 to 267, and entry 32 resumes
// at 268. Entry 63 ends at 523, right before the closing "GS".
int entry_offset(int k) {
  return k < 32 ? 7 + 8 * k : 268 + 8 * (k - 32);
}

// The name keeps its padding, so expected names must be exactly six characters; the two track
// bytes are returned raw, with no BCD conversion.
Entry entry(const Built& built, int k) {
  const std::uint8_t* at = built.track(built.geometry->directory_track) + entry_offset(k);
  return Entry{std::string(at, at + 6), at[6], at[7]};
}

Built labelled(DiskFormat format, const std::string& label) {
  return build(format, 0x0200, {0x60}, -1, label);
}

// Neighbouring six-letter slices differ (ABCDEF, then GHIJKL), so a slice written to the wrong
// slot shows up; the pattern realigns only after 13 entries, at 78 letters.
std::string label_of_length(std::size_t n) {
  std::string label;
  for (std::size_t i = 0; i < n; ++i) label.push_back(static_cast<char>('A' + i % 26));
  return label;
}

TEST(DirectoryTrack, IsTheTemplateWithoutALabel) {
  for (DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    const Built built = labelled(format, "");
    const int t = built.geometry->directory_track;
    const std::uint8_t number = format == DiskFormat::five_inch ? 0x12 : 0x08;
    EXPECT_EQ(built.bytes(t, 0, 7), (Bytes{'C', 'W', number, 'X', 0x76, 0x01, 0x01}));
    EXPECT_EQ(built.bytes(t, 263, 268), (Bytes{'G', 'S', 0x76, 0x02, 0x01}));
    EXPECT_EQ(built.bytes(t, 524, 526), (Bytes{'G', 'S'}));
    EXPECT_EQ(entry(built, 0), (Entry{"VELL  ", 1, 1}));
    EXPECT_EQ(entry(built, 1), (Entry{"ACOR  ", 2, 2}));
    EXPECT_EQ(entry(built, 2), (Entry{"IS NOT", 3, 3}));
    EXPECT_EQ(entry(built, 3), (Entry{"OS65D ", 4, 0x39}));
    for (int k = 4; k < 64; ++k) EXPECT_EQ(entry(built, k), (Entry{"######", 0, 0})) << k;
    EXPECT_TRUE(all_zero(built.track(t) + 526, built.track(t + 1)));
  }
}

TEST(DiskLabel, ShortLabelClearsTheRestOfTheDefault) {
  const Built built = labelled(DiskFormat::five_inch, "GAMES");
  EXPECT_EQ(entry(built, 0), (Entry{"GAMES ", 1, 1}));
  EXPECT_EQ(entry(built, 1), (Entry{"      ", 2, 2}));
  EXPECT_EQ(entry(built, 2), (Entry{"      ", 3, 3}));
  // The template's entry 3 runs from 4 to 0x39, so a label must rewrite the track bytes here as
  // well as blank the name.
  EXPECT_EQ(entry(built, 3), (Entry{"      ", 4, 4}));
  EXPECT_EQ(entry(built, 4), (Entry{"######", 5, 5}));
  EXPECT_EQ(entry(built, 5), (Entry{"######", 0, 0}));
}

TEST(DiskLabel, LowerCaseAndOtherBytesStayAsGiven) {
  const Built built = labelled(DiskFormat::five_inch, "my disk\xC1");
  EXPECT_EQ(entry(built, 0), (Entry{"my dis", 1, 1}));
  EXPECT_EQ(entry(built, 1), (Entry{"k\xC1    ", 2, 2}));
}

// A label of `length` characters fills `filled` entries; the loop stops at entry `stop`, whose
// name stays free and whose track bytes become `stop_tracks`.
struct LabelCase {
  DiskFormat format;
  std::size_t length;
  int filled;
  // At least 4, since the template's four named entries are overwritten even by a one-character
  // label; 64 means that no entry is left free.
  int stop;
  int stop_tracks;
};
void PrintTo(const LabelCase& c, std::ostream* os) {
  *os << (c.format == DiskFormat::five_inch ? "5.25in " : "8in ") << c.length << " characters";
}
class LabelLines : public testing::TestWithParam<LabelCase> {};

TEST_P(LabelLines, FillEntriesAndStopAtTheNextFreeOne) {
  const LabelCase& c = GetParam();
  const std::string label = label_of_length(c.length);
  const Built built = labelled(c.format, label);
  const int modulus = built.geometry->tracks;
  for (int k = 0; k < c.filled; ++k) {
    std::string name = label.substr(static_cast<std::size_t>(k) * 6, 6);
    // The last slice may be short: 7 characters leave "G" for entry 1, which the disk holds padded
    // with spaces.
    name.resize(6, ' ');
    EXPECT_EQ(entry(built, k), (Entry{name, (k + 1) % modulus, (k + 1) % modulus})) << k;
  }
  for (int k = c.filled; k < 4; ++k) {
    EXPECT_EQ(entry(built, k), (Entry{"      ", k + 1, k + 1})) << k;
  }
  if (c.stop < 64) {
    EXPECT_EQ(entry(built, c.stop), (Entry{"######", c.stop_tracks, c.stop_tracks}));
    for (int k = c.stop + 1; k < 64; ++k) EXPECT_EQ(entry(built, k), (Entry{"######", 0, 0})) << k;
  }
  // The sector framing between and after the entries is never touched.
  const int t = built.geometry->directory_track;
  EXPECT_EQ(built.bytes(t, 263, 268), (Bytes{'G', 'S', 0x76, 0x02, 0x01}));
  EXPECT_EQ(built.bytes(t, 524, 526), (Bytes{'G', 'S'}));
}

constexpr DiskFormat five = DiskFormat::five_inch;
constexpr DiskFormat eight = DiskFormat::eight_inch;
// The lengths sit on edges: 6 and 7 around one full entry, 24 and 30 around the template's four
// names, 186 and 192 around the framing gap, 234 where track 40 wraps to 0 on a 40-track disk, and
// 384 for all 64 entries.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelLines,
    testing::Values(LabelCase{five, 1, 1, 4, 5}, LabelCase{five, 6, 1, 4, 5},
                    LabelCase{five, 7, 2, 4, 5}, LabelCase{five, 24, 4, 4, 5},
                    LabelCase{five, 30, 5, 5, 6}, LabelCase{five, 186, 31, 31, 32},
                    LabelCase{five, 192, 32, 32, 33}, LabelCase{five, 234, 39, 39, 0},
                    LabelCase{eight, 234, 39, 39, 40}, LabelCase{five, 378, 63, 63, 24},
                    LabelCase{eight, 378, 63, 63, 64}, LabelCase{five, 384, 64, 64, 0},
                    LabelCase{eight, 384, 64, 64, 0}));

TEST(DiskLabel, SixtyFourLinesTakeTheModulusOfEachDiskSize) {
  const Built five_built = labelled(five, label_of_length(384));
  EXPECT_EQ(entry(five_built, 39).first, 0);
  EXPECT_EQ(entry(five_built, 63).first, 24);
  const Built eight_built = labelled(eight, label_of_length(384));
  EXPECT_EQ(entry(eight_built, 39).first, 40);
  EXPECT_EQ(entry(eight_built, 63).first, 64);
}

TEST(DirectoryTrack, ProgramOverTheDirectoryKeepsTheTemplatesLaterBytes) {
  const Built label_only = labelled(five, "GAMES");
  // The last program track lands on track 12 with 100 bytes.
  const Built last_piece = build(five, 0x0300, program_bytes(22595), -1, "GAMES");
  // Tracks 1 to 11 take 11 * 2045 = 22495 bytes; the other 100 fill offsets 10 to 109 of track 12,
  // so the directory survives from 110.
  EXPECT_EQ(last_piece.bytes(12, 110, 526), label_only.bytes(12, 110, 526));
  EXPECT_EQ(last_piece.bytes(12, 0, 10),
            (Bytes{'C', 'W', 0x12, 'X', 0x76, 0x01, 8, 1, 0x5A, 0xDF}));
  // The terminating track lands on track 12: the directory stays from offset 10 on.
  const Built terminating = build(five, 0x0300, program_bytes(22495), 0xABCD, "GAMES");
  EXPECT_EQ(terminating.bytes(12, 10, 526), label_only.bytes(12, 10, 526));
  EXPECT_EQ(terminating.bytes(12, 0, 3), (Bytes{0xAB, 0xCD, 0x00}));
  // A full program track there leaves nothing of it.
  const Bytes program = program_bytes(12 * 2045);
  const Built full = build(five, 0x0300, program);
  EXPECT_EQ(full.bytes(12, 10, 2055), Bytes(program.begin() + 11 * 2045, program.end()));
  EXPECT_TRUE(all_zero(full.track(12) + 2055, full.track(13)));
}

}  // namespace
