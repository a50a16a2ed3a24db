// The OS65D file format: tracks, directory, kinds of file, BASIC's LIST and tokenizer, the
// workspace a put lays out and the check's faults, against OS65D 3.2's own disk where it is
// there and against disks made here.
#include "os65d/os65d.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/image_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path system_disk_path = testdata_path("os65d/os65d-3.2-c1p.65d");

#define NEED_SYSTEM_DISK()                              \
  if (!fs::exists(system_disk_path)) {                  \
    GTEST_SKIP() << testdata_missing(system_disk_path); \
  }

Os65dDisk system_disk() {
  Os65dDisk disk;
  EXPECT_TRUE(disk_from_raw(read_file(system_disk_path), disk));
  return disk;
}

Os65dDisk blank(DiskFormat format) {
  Os65dDisk disk;
  format_disk(disk, format, "");
  return disk;
}

FileName name_of(const std::string& text) {
  FileName name;
  std::string reason;
  EXPECT_TRUE(parse_file_name(text, name, reason)) << text << ": " << reason;
  return name;
}

FileInfo file_named(const Os65dDisk& disk, const std::string& text) {
  const Directory directory = read_directory(disk);
  const int slot = find_file(directory, name_of(text));
  for (const DirectoryEntry& entry : directory.files) {
    if (entry.slot == slot) return read_file(disk, entry);
  }
  ADD_FAILURE() << "no file " << text;
  return {};
}

TEST(Os65dDirectory, ReadsTheSystemDisk) {
  NEED_SYSTEM_DISK();
  const Directory directory = read_directory(system_disk());
  ASSERT_TRUE(directory.found);
  EXPECT_FALSE(directory.vellacor);
  EXPECT_EQ(directory.label_lines, 0);
  EXPECT_EQ(directory.free_entries, 49);
  ASSERT_EQ(directory.files.size(), 15u);
  EXPECT_EQ(name_text(directory.files[0].name), "OS65D3");
  EXPECT_EQ(directory.files[0].first, 0);
  EXPECT_EQ(directory.files[0].last, 12);
  EXPECT_EQ(name_text(directory.files[14].name), "COPIER");
  EXPECT_EQ(directory.files[14].first, 33);
  EXPECT_EQ(directory.files[14].last, 34);
  EXPECT_EQ(track_runs_text(free_tracks(system_disk(), directory, -1)), "35-39");
}

// Every file of the system disk reads, as the kind its bytes show.
TEST(Os65dFiles, EveryFileOfTheSystemDiskHasItsKind) {
  NEED_SYSTEM_DISK();
  const Os65dDisk disk = system_disk();
  struct Case {
    const char* name;
    FileKind kind;
    unsigned start, end;
  };
  const Case cases[] = {
      {"OS65D3", FileKind::system, 0x2200, 0x2A00}, {"BEXEC*", FileKind::basic, 0x327F, 0x33FD},
      {"CHANGE", FileKind::basic, 0x327F, 0x3BDB},  {"CREATE", FileKind::basic, 0x3A91, 0x4403},
      {"DELETE", FileKind::basic, 0x327F, 0x355F},  {"DIR", FileKind::basic, 0x327F, 0x35C6},
      {"DIRSRT", FileKind::basic, 0x327F, 0x39AE},  {"RANLST", FileKind::basic, 0x3A7F, 0x3C54},
      {"RENAME", FileKind::basic, 0x327F, 0x3584},  {"SECDIR", FileKind::basic, 0x327F, 0x3409},
      {"SEQLST", FileKind::basic, 0x3A7F, 0x3BF1},  {"TRACE", FileKind::basic, 0x327F, 0x34B0},
      {"ZERO", FileKind::basic, 0x3A91, 0x4010},    {"ASAMPL", FileKind::assembler, 0x327E, 0x337E},
      {"COPIER", FileKind::basic, 0x3D83, 0x3DD8},
  };
  for (const Case& c : cases) {
    const FileInfo info = file_named(disk, c.name);
    EXPECT_TRUE(info.fault.empty()) << c.name << ": " << info.fault;
    EXPECT_EQ(info.kind, c.kind) << c.name;
    EXPECT_EQ(info.start, c.start) << c.name;
    EXPECT_EQ(info.end, c.end & 0xFFFF) << c.name;
  }
  // Track 0's boot header and its 8 pages, then twelve tracks of sectors (the directory
  // track's four one-page sectors among them).
  // tracks 1-5, 7, 8 and 10 of eight pages; 6 of 1 + 1 + 5; 9 of 5; 11 of 4; 12 of 1 + 1 + 1 + 1.
  EXPECT_EQ(file_named(disk, "OS65D3").bytes.size(),
            2051u + 8 * 2048 + 7 * 256 + 5 * 256 + 4 * 256 + 4 * 256);
}

// OS65D's keyword table is on the disk's system tracks, LIST and NEW locked there.
TEST(Os65dBasic, TheDisksKeywordTableIsOs65d3s) {
  NEED_SYSTEM_DISK();
  KeywordTable table;
  ASSERT_TRUE(keywords_on_disk(system_disk(), table));
  EXPECT_EQ(table.words, builtin_keywords().words);
  EXPECT_EQ(table.source, "the keyword table on track 2");
  EXPECT_FALSE(keywords_on_disk(blank(DiskFormat::five_inch), table));
}

// The tokenizer turns every line of every BASIC file of the system disk, as LIST prints it,
// back into the bytes OS65D's own BASIC stored: a test of both against BASIC itself.
TEST(Os65dBasic, EveryListedLineOfTheSystemDiskTokenizesAsBasicStoredIt) {
  NEED_SYSTEM_DISK();
  const Os65dDisk disk = system_disk();
  const Directory directory = read_directory(disk);
  int lines = 0;
  for (const DirectoryEntry& entry : directory.files) {
    const FileInfo info = read_file(disk, entry);
    if (info.kind != FileKind::basic) continue;
    std::string text, reason;
    ASSERT_TRUE(list_basic(info, builtin_keywords(), text, reason)) << reason;
    unsigned at = info.start;
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t end = text.find("\r\n", from);
      const std::string line = text.substr(from, end - from);
      from = end + 2;
      const std::size_t offset = at - workspace_base;
      const unsigned link = info.bytes[offset] | info.bytes[offset + 1] << 8;
      const auto stored_end =
          std::find(info.bytes.begin() + offset + 4, info.bytes.end(), std::uint8_t{0});
      const Bytes stored(info.bytes.begin() + offset + 4, stored_end);
      const std::size_t space = line.find(' ', 1);
      EXPECT_EQ(crunch_line(line.substr(space + 1), builtin_keywords()), stored)
          << name_text(entry.name) << ": " << line;
      at = link;
      ++lines;
    }
  }
  EXPECT_EQ(lines, 476);
}

TEST(Os65dBasic, CrunchesAsBasicDoes) {
  const KeywordTable& table = builtin_keywords();
  struct Case {
    const char* text;
    Bytes bytes;
  };
  const Case cases[] = {
      {"PRINT \"HI\"", {0x97, ' ', '"', 'H', 'I', '"'}},
      {"?5", {0x97, '5'}},  // ? is PRINT
      {"A$=\"?PRINT\"", {'A', '$', 0xAB, '"', '?', 'P', 'R', 'I', 'N', 'T', '"'}},
      {"REM PRINT ?", {0x8E, ' ', 'P', 'R', 'I', 'N', 'T', ' ', '?'}},
      {"DATA PRINT,1:PRINT", {0x83, ' ', 'P', 'R', 'I', 'N', 'T', ',', '1', ':', 0x97}},
      {"FORI=1TO3", {0x81, 'I', 0xAB, '1', 0x9D, '3'}},
      {"IF X=<Y THEN 110", {0x8A, ' ', 'X', 0xAB, 0xAC, 'Y', ' ', 0xA0, ' ', '1', '1', '0'}},
      {"X=ATN(1)", {'X', 0xAB, 0xBA, '(', '1', ')'}},
      {"PRINT\"UNCLOSED", {0x97, '"', 'U', 'N', 'C', 'L', 'O', 'S', 'E', 'D'}},
      {"print", {'p', 'r', 'i', 'n', 't'}},  // BASIC takes keywords in capitals only
      {"TO=1", {0x9D, 0xAB, '1'}},           // the first keyword the text continues with
      // Spaces among a keyword's letters are passed over, as OS65D 3.2 does when it is typed.
      {"GO TO 10", {0x88, ' ', '1', '0'}},
      {"GO SUB 10", {0x8C, ' ', '1', '0'}},
      {"PRI NT", {0x97}},
      {"TAB (3)", {0x9C, '3', ')'}},
      {"A ND", {0xA8}},
      {"X T O", {'X', ' ', 0x9D}},
      {"G O", {'G', ' ', 'O'}},  // no keyword: the letters and the space as typed
      {"GO TO ", {0x88, ' '}},   // the space after a keyword is kept
      {"DATA GO TO:GO TO", {0x83, ' ', 'G', 'O', ' ', 'T', 'O', ':', 0x88}},
      {"REM GO TO", {0x8E, ' ', 'G', 'O', ' ', 'T', 'O'}},
      {"? \"GO TO\"", {0x97, ' ', '"', 'G', 'O', ' ', 'T', 'O', '"'}},
  };
  for (const Case& c : cases) EXPECT_EQ(crunch_line(c.text, table), c.bytes) << c.text;
}

TEST(Os65dBasic, TokenizesAProgramAsBasicKeepsIt) {
  TokenizedProgram program;
  std::string reason;
  ASSERT_TRUE(tokenize_program("20 END\r\n10 PRINT\n  1 5 REM X\r\n\n30 STOP\n30\n20 NEW\n",
                               builtin_keywords(), program, reason))
      << reason;
  EXPECT_EQ(program.numbers, (std::vector<int>{10, 15, 20}));
  EXPECT_EQ(program.lines[0], Bytes{0x97});
  EXPECT_EQ(program.lines[1], (Bytes{0x8E, ' ', 'X'}));
  EXPECT_EQ(program.lines[2], Bytes{0x9B});  // the later 20 replaced the first
}

TEST(Os65dBasic, RefusesWhatBasicCouldNotHold) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"10 PRINT\nPRINT 5\n", "line 2 of the text has no line number"},
      {"64000 END\n", "line 1 of the text: line number 64000 is more than BASIC takes"},
      {"10 REM " + std::string(65, 'X') + "\n", "line 1 of the text has 72 characters"},
      {"10 PRINT\t5\n", "line 1 of the text holds the byte $09"},
      {"10 PRINT \"\xC4\"\n", "line 1 of the text holds the byte $C4"},
  };
  for (const Case& c : cases) {
    TokenizedProgram program;
    std::string reason;
    EXPECT_FALSE(tokenize_program(c.text, builtin_keywords(), program, reason)) << c.text;
    EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
  }
  // 71 characters is what BASIC's input takes.
  TokenizedProgram program;
  std::string reason;
  EXPECT_TRUE(
      tokenize_program("10 REM " + std::string(64, 'X'), builtin_keywords(), program, reason));
}

// The workspace as OS65D's PUT writes it: $327F at $3279, the end at $327B three bytes past
// the link of $0000, the tracks at $327D, $00 at $327E, then the lines with their links.
TEST(Os65dBasic, LaysOutTheWorkspace) {
  FilePayload payload;
  std::string reason;
  ASSERT_TRUE(basic_payload({{0x97}, {0x80}}, {10, 20}, DiskFormat::five_inch, payload, reason));
  const Bytes expected = {0x7F, 0x32, 0x8E, 0x32, 0x01, 0x00,  // start, end, tracks, $00
                          0x85, 0x32, 0x0A, 0x00, 0x97, 0x00,  // 10 PRINT, linked to $3285
                          0x8B, 0x32, 0x14, 0x00, 0x80, 0x00,  // 20 END, linked to $328B
                          0x00, 0x00, 0x00};                   // the end of the program
  EXPECT_EQ(payload.bytes, expected);
  EXPECT_EQ(payload.tracks, 1);
  // As a file it is BASIC, and LIST prints it.
  FileInfo info;
  info.bytes = payload.bytes;
  info.bytes.resize(2048, 0);
  classify_file(info, 13, DiskFormat::five_inch);
  EXPECT_EQ(info.kind, FileKind::basic);
  std::string text;
  ASSERT_TRUE(list_basic(info, builtin_keywords(), text, reason));
  EXPECT_EQ(text, " 10 PRINT\r\n 20 END\r\n");
}

// BASIC starts a new line before a printable character once 132 stand on the line.
TEST(Os65dBasic, ListBreaksLinesAtTheTerminalWidth) {
  FilePayload payload;
  std::string reason;
  const Bytes line(40, 0x97);  // 40 PRINTs: 200 characters after " 10 "
  ASSERT_TRUE(basic_payload({line}, {10}, DiskFormat::five_inch, payload, reason));
  FileInfo info;
  info.bytes = payload.bytes;
  info.bytes.resize(2048, 0);
  classify_file(info, 1, DiskFormat::five_inch);
  std::string text;
  ASSERT_TRUE(list_basic(info, builtin_keywords(), text, reason));
  std::string all = " 10 ";
  for (int i = 0; i < 40; ++i) all += "PRINT";
  EXPECT_EQ(text, all.substr(0, 132) + "\r\n" + all.substr(132) + "\r\n");
}

TEST(Os65dFiles, NamesAsOs65dTakesThem) {
  struct Case {
    const char* text;
    const char* name;  // nullptr: refused
  };
  const Case cases[] = {
      {"DIR", "DIR   "},    {"bexec*", "BEXEC*"}, {"A12345", "A12345"}, {"", nullptr},
      {"ABCDEFG", nullptr}, {"1ABC", nullptr},    {"A B", nullptr},     {"A,B", nullptr},
      {"A\"", nullptr},     {"#FREE", nullptr},   {"A\xC9", nullptr},
  };
  for (const Case& c : cases) {
    FileName name;
    std::string reason;
    const bool parsed = parse_file_name(c.text, name, reason);
    EXPECT_EQ(parsed, c.name != nullptr) << c.text;
    if (parsed && c.name) {
      EXPECT_EQ(std::string(name.begin(), name.end()), c.name);
    }
  }
}

TEST(Os65dFiles, MachineCodeCarriesItsHeaderAndRange) {
  const Bytes code = program_bytes(3000);
  FilePayload payload;
  std::string reason;
  ASSERT_TRUE(machine_code_payload(code, 0x0200, DiskFormat::five_inch, payload, reason));
  EXPECT_EQ(payload.tracks, 2);
  EXPECT_EQ(Bytes(payload.bytes.begin(), payload.bytes.begin() + 5),
            (Bytes{0x00, 0x02, 0xB8, 0x0D, 0x02}));
  Os65dDisk disk = blank(DiskFormat::five_inch);
  PutPlan plan;
  ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of("CODE"), payload.tracks, plan, reason));
  EXPECT_EQ(plan.first, 1);
  EXPECT_EQ(plan.last, 2);
  apply_put(disk, name_of("CODE"), payload, plan);
  const FileInfo info = file_named(disk, "CODE");
  EXPECT_EQ(info.kind, FileKind::machine_code);
  EXPECT_EQ(info.start, 0x0200);
  EXPECT_EQ(info.end, 0x0DB8);
  EXPECT_EQ(memory_bytes(info), code);
  EXPECT_FALSE(machine_code_payload(code, 0xF500, DiskFormat::five_inch, payload, reason));
  EXPECT_TRUE(check_disk(disk).faults.empty());
}

// Where a put goes: into the file of that name when it fits, else the first free run, and
// a clear refusal when the directory or the disk is full.
TEST(Os65dFiles, PlansPutsAsOs65dWould) {
  Os65dDisk disk = blank(DiskFormat::five_inch);
  const FilePayload three = data_payload(Bytes(3 * 2048, 1), DiskFormat::five_inch);
  PutPlan plan;
  std::string reason;
  ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of("A"), 3, plan, reason));
  EXPECT_EQ(plan.first, 1);
  apply_put(disk, name_of("A"), three, plan);
  ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of("B"), 10, plan, reason));
  EXPECT_EQ(plan.first, 13);  // 4-11 is too short: the directory is on 12
  // Into A when it fits; moved when it does not, its tracks counted free.
  ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of("a"), 1, plan, reason));
  EXPECT_FALSE(plan.new_entry);
  EXPECT_EQ(plan.first, 1);
  EXPECT_EQ(plan.last, 3);
  ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of("A"), 9, plan, reason));
  EXPECT_TRUE(plan.moved);
  EXPECT_EQ(plan.first, 1);
  EXPECT_EQ(plan.last, 9);
  EXPECT_FALSE(plan_put(disk, read_directory(disk), name_of("C"), 28, plan, reason));
  EXPECT_EQ(reason, "the disk has no run of 28 free tracks (free tracks: 4-11, 13-39)");
  // A full directory.
  for (int slot = 1; slot < 64; ++slot) {
    const std::span<std::uint8_t> entry = entry_bytes(disk, slot);
    std::fill(entry.begin(), entry.begin() + 6, 'X');
    entry[6] = entry[7] = 0x01;
  }
  EXPECT_FALSE(plan_put(disk, read_directory(disk), name_of("D"), 1, plan, reason));
  EXPECT_EQ(reason, "the directory is full: all 64 entries are in use");
}

// A Vellacor image: its label is a label, its program's tracks are its own, and a file put
// on it goes past the program and never reads as a line of the label.
TEST(Os65dDirectory, AVellacorImageShowsItsLabelAndProgram) {
  const Built built = build(DiskFormat::five_inch, 0x0200, program_bytes(3000), -1, "MY GAMES");
  Os65dDisk disk;
  ASSERT_TRUE(disk_from_raw(built.image, disk));
  Directory directory = read_directory(disk);
  EXPECT_TRUE(directory.vellacor);
  EXPECT_EQ(directory.program_last, 3);  // two program tracks and the terminating track
  EXPECT_EQ(directory.label, "MY GAMES");
  EXPECT_TRUE(directory.files.empty());
  EXPECT_EQ(track_runs_text(free_tracks(disk, directory, -1)), "4-11, 13-39");
  // The label takes the default label's four entries: a file goes into entry 4, on track 4.
  EXPECT_EQ(directory.label_lines, 4);
  PutPlan plan;
  std::string reason;
  ASSERT_TRUE(plan_put(disk, directory, name_of("X"), 1, plan, reason));
  EXPECT_EQ(plan.slot, 4);
  EXPECT_EQ(plan.first, 4);
  // A line of the label named by its entry is no file.
  std::vector<int> slots;
  EXPECT_FALSE(select_files(directory, "#2", slots, reason));
  EXPECT_EQ(reason, "no file in entry #2 (it is a line of the disk's label)");
  // Without a label the default one's four entries are the label.
  const Built plain = build(DiskFormat::eight_inch, 0x0200, program_bytes(100));
  ASSERT_TRUE(disk_from_raw(plain.image, disk));
  directory = read_directory(disk);
  EXPECT_EQ(directory.label, "VELL  ACOR  IS NOTOS65D");
  EXPECT_TRUE(directory.files.empty());
}

// A file right after a Vellacor label that named one track, its entry's line number, would
// read as the label's next line: the put passes that track over.
TEST(Os65dDirectory, APutNeverLooksLikeALabelLine) {
  const Built built = build(DiskFormat::five_inch, 0x0200, program_bytes(100));
  Os65dDisk disk;
  ASSERT_TRUE(disk_from_raw(built.image, disk));
  // Tracks 3 and 4 taken by a file in entry 10: the first free track is 5.
  const std::span<std::uint8_t> filler = entry_bytes(disk, 10);
  std::copy_n("FILLER", 6, filler.begin());
  filler[6] = 0x03;
  filler[7] = 0x04;
  write_track(disk, 3, Bytes(2048, 1));
  write_track(disk, 4, Bytes(2048, 1));
  const Directory directory = read_directory(disk);
  ASSERT_EQ(directory.program_last, 2);
  ASSERT_EQ(directory.label_lines, 4);
  PutPlan plan;
  std::string reason;
  ASSERT_TRUE(plan_put(disk, directory, name_of("Y"), 1, plan, reason));
  EXPECT_EQ(plan.slot, 4);
  EXPECT_EQ(plan.first, 6);  // track 5 alone in entry 4 ($05 $05) is line 5 of the label
  apply_put(disk, name_of("Y"), data_payload(Bytes{1}, DiskFormat::five_inch), plan);
  EXPECT_EQ(read_directory(disk).files.size(), 2u);
  // Two tracks cannot look like a line: they go on track 5.
  ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of("Z"), 2, plan, reason));
  EXPECT_EQ(plan.first, 7);
}

TEST(Os65dDisk, AFormattedDiskIsBlankAndSound) {
  for (DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    Os65dDisk disk;
    format_disk(disk, format, "DATA DISK ONE");
    const Directory directory = read_directory(disk);
    EXPECT_TRUE(directory.found);
    EXPECT_EQ(directory.label, "DATA DISK ONE");
    EXPECT_EQ(directory.label_lines, 3);
    EXPECT_EQ(directory.free_entries, 61);
    EXPECT_TRUE(directory.files.empty());
    EXPECT_TRUE(check_disk(disk).faults.empty());
    const TrackRead track1 = read_track(disk, 1);
    EXPECT_TRUE(track1.header);
    EXPECT_TRUE(track1.sectors.empty());
    EXPECT_EQ(Bytes(disk.tracks.begin() + geometry_of(format).track_length,
                    disk.tracks.begin() + geometry_of(format).track_length + 5),
              (Bytes{'C', 'W', 0x01, 'X', 0x00}));
  }
}

// check passes on every kind of image vellacor makes.
TEST(Os65dCheck, PassesOnEveryImageVellacorMakes) {
  struct Case {
    DiskFormat format;
    std::size_t length;
    std::string label;
  };
  const Case cases[] = {
      {DiskFormat::five_inch, 1, ""},          {DiskFormat::five_inch, 2045, "ONE TRACK"},
      {DiskFormat::five_inch, 30000, "X"},     {DiskFormat::five_inch, 75665, ""},
      {DiskFormat::eight_inch, 1, ""},         {DiskFormat::eight_inch, 3069 * 8, "EIGHT"},
      {DiskFormat::eight_inch, 227106, "BIG"}, {DiskFormat::five_inch, 100, std::string(384, 'L')},
  };
  for (const Case& c : cases) {
    const Built built = build(c.format, 0x0300, program_bytes(c.length), -1, c.label);
    Os65dDisk disk;
    ASSERT_TRUE(disk_from_raw(built.image, disk));
    const DiskCheck check = check_disk(disk);
    EXPECT_EQ(check.faults, std::vector<std::string>{}) << c.length << " " << c.label;
    EXPECT_EQ(check.notes, std::vector<std::string>{}) << c.length << " " << c.label;
  }
}

// Each fault in a damaged copy of a disk is named.
TEST(Os65dCheck, NamesEachFaultInDamagedCopies) {
  NEED_SYSTEM_DISK();
  EXPECT_EQ(check_disk(system_disk()).faults, std::vector<std::string>{});
  const int length = 2304;
  const int directory = 12 * length;
  const auto entry = [&](int slot) { return directory + directory_entry_offset(slot); };
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint8_t>> changes;  // offset, byte
    const char* fault;
  };
  const Case cases[] = {
      {"a header", {{14 * length + 1, 'X'}}, "track 14: no track header (\"CW\" <track> \"X\")"},
      {"a track number", {{14 * length + 2, 0x15}}, "track 14: the header names track 15"},
      {"a sector number", {{14 * length + 5, 0x02}}, "track 14: sector 2 where sector 1 should be"},
      {"a page count", {{14 * length + 6, 0x00}}, "track 14: sector 1 has a page count of 0"},
      {"a long sector", {{14 * length + 6, 0x09}}, "track 14: sector 1: its 9 pages run past"},
      {"an end mark", {{14 * length + 4 + 3 + 2048, 'X'}}, "track 14: sector 1 has no end mark"},
      {"a second sector",
       {{6 * length + 4 + 3 + 256 + 2 + 1, 0x03}},
       "track 6: sector 3 where sector 2 should be"},
      {"the boot header", {{2, 0x00}}, "track 0: the boot header asks for 0 pages"},
      {"the directory", {{directory + 265, 0x00}}, "track 12: no directory"},
      {"overlapping entries",
       {{entry(2) + 6, 0x14}},
       "entry 2 (\"CHANGE\"): track 14 is entry 1's too"},
      {"an entry past the disk",
       {{entry(14) + 7, 0x40}},
       "entry 14 (\"COPIER\"): tracks 33-40 run past the disk's last track, 39"},
      {"an entry not in BCD",
       {{entry(14) + 7, 0x3A}},
       "entry 14 (\"COPIER\"): its tracks $33 $3A are not BCD track numbers"},
      {"an entry backwards",
       {{entry(14) + 6, 0x35}},
       "entry 14 (\"COPIER\"): its first track 35 is past its last, 34"},
      {"a track LOAD reads that holds no data",
       {{16 * length + 4, 0x00}},
       "entry 2 (\"CHANGE\"): track 16 holds no data (a track header and no sector), and LOAD "
       "reads it: the file's header asks for 2 tracks"},
      {"a header asking for tracks past the disk",
       {{33 * length + 7 + 4, 0x08}},
       "entry 14 (\"COPIER\"): its header asks LOAD for 8 tracks, past the disk's last track, 39"},
      {"two entries of one name",
       {{entry(13), 'C'},
        {entry(13) + 1, 'O'},
        {entry(13) + 2, 'P'},
        {entry(13) + 3, 'I'},
        {entry(13) + 4, 'E'},
        {entry(13) + 5, 'R'}},
       "entry 14 (\"COPIER\"): the name of entry 13 too"},
  };
  for (const Case& c : cases) {
    Os65dDisk disk = system_disk();
    for (const auto& [offset, byte] : c.changes)
      disk.tracks[static_cast<std::size_t>(offset)] = byte;
    const std::vector<std::string> faults = check_disk(disk).faults;
    ASSERT_FALSE(faults.empty()) << c.what;
    EXPECT_EQ(faults[0].rfind(c.fault, 0), 0u) << c.what << ": " << faults[0];
  }
  // A data file on a track that was never formatted is sound: OS65D reads it only when a
  // program reads that far.
  Os65dDisk disk = system_disk();
  std::fill_n(disk.tracks.begin() + 36 * length, length, std::uint8_t{0});
  const std::span<std::uint8_t> bytes = entry_bytes(disk, 15);
  std::copy_n("NEWONE", 6, bytes.begin());
  bytes[6] = bytes[7] = 0x36;
  const DiskCheck check = check_disk(disk);
  EXPECT_EQ(check.faults, std::vector<std::string>{});
  EXPECT_EQ(check.notes[0],
            "entry 15 (\"NEWONE\"): track 36 holds no data (not formatted): a data "
            "file's track, read only when a program reads that far");
}

TEST(Os65dBasic, KnowsTheKeywordsOfEachVersion) {
  KeywordTable table;
  for (const char* version : {"3.1", "3.2", "3.3"}) {
    ASSERT_TRUE(builtin_keywords_for(version, table)) << version;
    EXPECT_EQ(table.words, builtin_keywords().words);
    EXPECT_EQ(table.source, std::string("OS65D ") + version + "'s keyword table");
  }
  ASSERT_TRUE(builtin_keywords_for("3.3.8", table));
  EXPECT_EQ(table.words[0x11], "EDIT");
  EXPECT_EQ(table.words[0x12], "TRAP");
  EXPECT_EQ(table.words[0x3A], "");  // no ATN
  EXPECT_EQ(crunch_line("X=ATN(1):EDIT", table),
            (Bytes{'X', 0xAB, 'A', 'T', 'N', '(', '1', ')', ':', 0x91}));
  EXPECT_FALSE(builtin_keywords_for("3.4", table));
}

TEST(Os65dBasic, WarnsOfLowerCaseOutsideQuotes) {
  TokenizedProgram program;
  std::string reason;
  ASSERT_TRUE(tokenize_program("10 PRINT \"lower\":REM fine\n20 print\n30 DATA a,b\n",
                               builtin_keywords(), program, reason));
  EXPECT_EQ(program.warnings,
            std::vector<std::string>{"line 2 of the text (line 20) has lower-case letters outside "
                                     "quotes: OS65D's BASIC keeps them as typed and takes keywords "
                                     "and names in capitals only"});
}

// The kind as LOAD reads a file: a header that asks for more tracks than the source fills, and
// an end past the final link, are BASIC still; a header that asks for fewer tracks than the
// links run through is not.
TEST(Os65dFiles, TellsTheKindAsLoadReadsIt) {
  FilePayload payload;
  std::string reason;
  ASSERT_TRUE(basic_payload({{0x97}, {0x80}}, {10, 20}, DiskFormat::five_inch, payload, reason));
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t byte;
    FileKind kind;
  };
  const Case cases[] = {
      {"as put", 0, 0x7F, FileKind::basic},
      {"a header of 2 tracks where 1 holds it", 4, 2, FileKind::basic},
      {"an end 40 bytes past the final link", 2, 0x8E + 40, FileKind::basic},
      {"an end before the final link (the bytes are then as code's)", 2, 0x8B,
       FileKind::machine_code},
      {"a header of no tracks", 4, 0, FileKind::data},
  };
  for (const Case& c : cases) {
    FileInfo info;
    info.bytes = payload.bytes;
    info.bytes.resize(2 * 2048, 0);
    info.bytes[c.at] = c.byte;
    classify_file(info, 13, DiskFormat::five_inch);
    EXPECT_EQ(info.kind, c.kind) << c.what;
  }
  // Genuine disks' headers ask for a track or more beyond what the program fills: 3 where 2
  // hold it, 4 where 3.
  for (const int lines : {70, 120}) {
    std::string text;
    for (int line = 1; line <= lines; ++line)
      text += std::to_string(line) + " REM " + std::string(40, 'X') + "\n";
    TokenizedProgram program;
    ASSERT_TRUE(tokenize_program(text, builtin_keywords(), program, reason));
    FilePayload longer;
    ASSERT_TRUE(
        basic_payload(program.lines, program.numbers, DiskFormat::five_inch, longer, reason));
    ASSERT_EQ(longer.tracks, lines == 70 ? 2 : 3);
    FileInfo info;
    info.bytes = longer.bytes;
    info.bytes.resize(static_cast<std::size_t>(longer.tracks + 1) * 2048, 0);
    info.bytes[4] = static_cast<std::uint8_t>(longer.tracks + 1);
    classify_file(info, 13, DiskFormat::five_inch);
    EXPECT_EQ(info.kind, FileKind::basic)
        << longer.tracks + 1 << " tracks where " << longer.tracks << " hold it";
  }
}

// A copy to the other size mends the track counts OS65D reads and keeps every other byte.
TEST(Os65dFiles, MendsTheTrackCountsForTheOtherSize) {
  std::string text;
  for (int line = 1; line <= 120; ++line)
    text += std::to_string(line) + " REM " + std::string(40, 'X') + "\n";
  TokenizedProgram program;
  std::string reason;
  ASSERT_TRUE(tokenize_program(text, builtin_keywords(), program, reason));
  FilePayload payload;
  ASSERT_TRUE(
      basic_payload(program.lines, program.numbers, DiskFormat::five_inch, payload, reason));
  ASSERT_EQ(payload.tracks, 3);  // 5534 bytes
  FileInfo five;
  five.bytes = payload.bytes;
  five.bytes.resize(4 * 2048, 0);
  five.bytes[4] = 4;  // a genuine header that asks for a track more
  classify_file(five, 1, DiskFormat::five_inch);
  ASSERT_EQ(five.kind, FileKind::basic);
  const FilePayload eight =
      payload_from_file(five, 4, DiskFormat::five_inch, DiskFormat::eight_inch);
  EXPECT_EQ(eight.tracks, 2);
  EXPECT_EQ(eight.bytes[4], 2);
  EXPECT_EQ(Bytes(eight.bytes.begin() + 5, eight.bytes.end()),
            Bytes(payload.bytes.begin() + 5, payload.bytes.end()));
  FileInfo back;
  back.bytes = eight.bytes;
  back.bytes.resize(2 * 3072, 0);
  classify_file(back, 1, DiskFormat::eight_inch);
  const FilePayload again =
      payload_from_file(back, 2, DiskFormat::eight_inch, DiskFormat::five_inch);
  EXPECT_EQ(again.tracks, 3);
  EXPECT_EQ(again.bytes[4], 3);
  // The same size: the file as it is.
  const FilePayload same = payload_from_file(five, 4, DiskFormat::five_inch, DiskFormat::five_inch);
  EXPECT_EQ(same.tracks, 4);
  EXPECT_EQ(same.bytes, five.bytes);
  // Data keeps the room its tracks held: 3 tracks of 2048, 2 of 3072.
  FileInfo data;
  data.bytes.assign(3 * 2048, 0);
  EXPECT_EQ(payload_from_file(data, 3, DiskFormat::five_inch, DiskFormat::eight_inch).tracks, 2);
}

TEST(Os65dDirectory, SelectsFilesByNameEntryAndPattern) {
  Os65dDisk disk = blank(DiskFormat::five_inch);
  for (const char* name : {"DIR", "DIRSRT", "BEXEC*", "ZERO"}) {
    PutPlan plan;
    std::string reason;
    const FilePayload payload = data_payload(Bytes(10, 1), DiskFormat::five_inch);
    ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of(name), 1, plan, reason));
    apply_put(disk, name_of(name), payload, plan);
  }
  entry_bytes(disk, 3)[2] = ' ';  // "ZE O"
  const Directory directory = read_directory(disk);
  struct Case {
    const char* given;
    std::vector<int> slots;  // empty: refused
    const char* reason;
  };
  const Case cases[] = {
      {"DIR", {0}, ""},
      {"dir", {0}, ""},
      {"DIR*", {0, 1}, ""},
      {"BEXEC*", {2}, ""},
      {"*", {0, 1, 2, 3}, ""},
      {"?E*", {2, 3}, ""},
      {"ZE O", {3}, ""},
      {"#1", {1}, ""},
      {"ZE\\x20O", {3}, ""},
      {"#4", {}, "no file in entry #4 (it is free)"},
      {"X*", {}, "no file matches X*"},
      {"NOPE", {}, "no file named NOPE"},
      {"#99", {}, "no entry #99 (the directory's entries are #0 to #63)"},
  };
  for (const Case& c : cases) {
    std::vector<int> slots;
    std::string reason;
    EXPECT_EQ(select_files(directory, c.given, slots, reason), !c.slots.empty()) << c.given;
    EXPECT_EQ(slots, c.slots) << c.given;
    EXPECT_EQ(reason, c.reason) << c.given;
  }
}

TEST(Os65dDirectory, SetsALabelMovingFilesInItsWay) {
  Os65dDisk disk = blank(DiskFormat::five_inch);
  for (const char* name : {"ONE", "TWO"}) {
    PutPlan plan;
    std::string reason;
    ASSERT_TRUE(plan_put(disk, read_directory(disk), name_of(name), 1, plan, reason));
    apply_put(disk, name_of(name), data_payload(Bytes(10, 1), DiskFormat::five_inch), plan);
  }
  std::string reason;
  ASSERT_TRUE(set_label(disk, "A LABEL OF THREE LINES", reason)) << reason;
  Directory directory = read_directory(disk);
  EXPECT_EQ(directory.label, "A LABEL OF THREE LINES");
  EXPECT_EQ(directory.label_lines, 4);
  ASSERT_EQ(directory.files.size(), 2u);
  EXPECT_EQ(directory.files[0].slot, 4);
  EXPECT_EQ(name_text(directory.files[1].name), "TWO");
  ASSERT_TRUE(set_label(disk, "", reason));
  directory = read_directory(disk);
  EXPECT_EQ(directory.label_lines, 0);
  EXPECT_EQ(directory.files[0].slot, 4);  // files stay where they are when none is in the way
  EXPECT_FALSE(set_label(disk, std::string(63 * 6, 'L'), reason));
  EXPECT_EQ(reason, "the label's 63 entries and the 2 files are more than the directory's 64");
}

// A free track holds data unless nothing but OS65D's empty framing is on it.
TEST(Os65dTracks, TellsTracksThatHoldData) {
  Os65dDisk disk = blank(DiskFormat::five_inch);
  write_track(disk, 2, Bytes(2048, 0));  // CREATE's sector of nulls
  write_track(disk, 3, Bytes(100, 7));
  write_track(disk, 4, Bytes(2048, 0));
  track_bytes(disk, 4)[2100] = 0x55;  // left after the sector by an earlier writing
  std::fill_n(track_bytes(disk, 5).begin(), 2304, std::uint8_t{0});
  track_bytes(disk, 6)[3] = 'Y';            // no header OS65D reads
  EXPECT_FALSE(track_holds_data(disk, 1));  // a header only
  EXPECT_FALSE(track_holds_data(disk, 2));
  EXPECT_TRUE(track_holds_data(disk, 3));
  EXPECT_TRUE(track_holds_data(disk, 4));
  EXPECT_FALSE(track_holds_data(disk, 5));  // not formatted
  EXPECT_TRUE(track_holds_data(disk, 6));
}

// dump's sector map as OS65D 3.2's DIR NN shows each kind of track (measured in vellacor-check):
// it walks the sectors by their page counts and does not look for the end marks.
TEST(Os65dTracks, DumpsTheSectorsAsDirNnShowsThem) {
  Os65dDisk disk = blank(DiskFormat::five_inch);
  const auto put = [&](int track, const Bytes& bytes) {
    const std::span<std::uint8_t> raw = track_bytes(disk, track);
    std::fill(raw.begin(), raw.end(), std::uint8_t{0});
    std::copy(bytes.begin(), bytes.end(), raw.begin());
  };
  const auto sector = [](int number, int pages, bool marked) {
    Bytes bytes(static_cast<std::size_t>(3 + pages * 256 + 2), 0);
    bytes[0] = 0x76;
    bytes[1] = static_cast<std::uint8_t>(number);
    bytes[2] = static_cast<std::uint8_t>(pages);
    bytes[bytes.size() - 2] = marked ? 'G' : 'X';
    bytes[bytes.size() - 1] = marked ? 'S' : 'X';
    return bytes;
  };
  const auto header = [](std::uint8_t bcd) { return Bytes{'C', 'W', bcd, 'X'}; };
  Bytes two = header(0x37);
  for (const Bytes& s : {sector(1, 5, true), sector(2, 2, true)})
    two.insert(two.end(), s.begin(), s.end());
  put(37, two);
  Bytes second_first = header(0x35);
  const Bytes s2 = sector(2, 2, true);
  second_first.insert(second_first.end(), s2.begin(), s2.end());
  put(35, second_first);
  Bytes unmarked = header(0x34);
  const Bytes s1 = sector(1, 2, false);
  unmarked.insert(unmarked.end(), s1.begin(), s1.end());
  put(34, unmarked);
  put(33, {'C', 'W', 0x33, 'X', 0x11, 0x22});
  put(36, {});
  put(38, header(0x99));
  struct Case {
    int track;
    const char* map;
  };
  const Case cases[] = {
      {1, "TRACK 01\r\n"},
      {37, "TRACK 37\r\n 01-05\r\n 02-02\r\n"},
      {35, "TRACK 35\r\n 02-02\r\n(track 35: sector 2 where sector 1 should be)\r\n"},
      {34,
       "TRACK 34\r\n 01-02\r\n(track 34: sector 1 has no end mark (\"GS\") after its 2 pages)\r\n"},
      {33, "TRACK 33\r\n"},
      {36, "TRACK 36 ERR #9\r\n"},
      {38, "TRACK 38 ERR #5\r\n(track 38: the header names track 99)\r\n"},
  };
  for (const Case& c : cases) {
    const std::string text = dump_track(disk, c.track);
    EXPECT_EQ(text.substr(0, std::string(c.map).size()), c.map) << c.track;
    EXPECT_EQ(text.substr(std::string(c.map).size(), 4), "0000") << c.track;
  }
  EXPECT_EQ(
      dump_track(disk, 1),
      "TRACK 01\r\n0000: 43 57 01 58 00 00 00 00 00 00 00 00 00 00 00 00  CW.X............\r\n"
      "0010-08FF: $00\r\n(one revolution of the disk holds bytes 0000-08DF)\r\n");
}

// The assembler's editor keeps a run of one character short: the character and $100 - n for n
// more, at most $80 more a pair.
TEST(Os65dSource, KeepsRunsShortAsTheEditorDoes) {
  const std::string spaces(200, ' ');
  FilePayload payload;
  std::string reason;
  ASSERT_TRUE(assembler_payload("20 B\n10 A" + spaces + "B\n20 C  D\n30\n", DiskFormat::five_inch,
                                payload, reason))
      << reason;
  Bytes expected{0x7E, 0x32, 0, 0, 1};  // the end set below
  expected.insert(expected.end(), {10, 0, 'A', ' ', 0x80, ' ', 0x100 - 70, 'B', 0x0D});
  expected.insert(expected.end(), {20, 0, 'C', ' ', 0xFF, 'D', 0x0D});
  const unsigned end = 0x3279 + static_cast<unsigned>(expected.size());
  expected[2] = static_cast<std::uint8_t>(end & 0xFF);
  expected[3] = static_cast<std::uint8_t>(end >> 8);
  EXPECT_EQ(payload.bytes, expected);
  FileInfo info;
  info.bytes = payload.bytes;
  info.bytes.resize(2048, 0);
  classify_file(info, 1, DiskFormat::five_inch);
  ASSERT_EQ(info.kind, FileKind::assembler);
  std::string text;
  ASSERT_TRUE(list_assembler(info, text, reason));
  EXPECT_EQ(text, "10 A" + spaces + "B\r\n20 C  D\r\n");
  EXPECT_FALSE(assembler_payload("LDA #0\n", DiskFormat::five_inch, payload, reason));
  EXPECT_EQ(reason,
            "line 1 of the text has no line number (the assembler's editor numbers every line)");
}

}  // namespace
