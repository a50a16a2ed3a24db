// OS65D 3.2 saving its files in vellacor-check, as a user meets it: the genuine system disk
// (../shared/testdata/os65d, read from there; the tests skip, saying so, when it is absent)
// unlocked from its menu, a BASIC program PUT and LOADed back in one run and across two
// through --save-disk, a file PUT to a disk in drive B and read back from drive A, the
// utilities that write the directory (CREATE, RENAME, DELETE), the menu's diskette copier from
// drive A to drive B, and printing to the serial port that the stand-in ROM has set up.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path system_disk = testdata_path("os65d/os65d-3.2-c1p.65d");
constexpr std::size_t track_length = 2304;

class Os65d : public ToolsRun {
 protected:
  void SetUp() override {
    if (!fs::exists(system_disk)) {
      GTEST_SKIP() << testdata_missing(system_disk);
    }
    original = read_file(system_disk);
    write_file(dir / "os65d.65d", original);
  }
  // The menu's option 2 unlocks the system and gives OS65D's BASIC; then `steps` and `image`.
  RunResult unlocked(const std::vector<std::string>& steps, const std::string& image) {
    std::vector<std::string> arguments{"--when", "Selection?", "--type", "2\\r",
                                       "--when", "OK",         "--wait", "1"};
    arguments.insert(arguments.end(), steps.begin(), steps.end());
    arguments.push_back(image);
    return check(arguments);
  }
  // The tracks on which two disks differ.
  static std::vector<int> tracks_differing(const Bytes& a, const Bytes& b) {
    std::vector<int> tracks;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const int track = static_cast<int>(i / track_length);
      if (a[i] != b[i] && (tracks.empty() || tracks.back() != track)) tracks.push_back(track);
    }
    return tracks;
  }
  // The directory as the report gives it.
  std::string directory_of(const std::string& image) {
    const RunResult run = check({image});
    const std::size_t at = run.out.find("  directory (track 12): ");
    return at == std::string::npos ? run.out : run.out.substr(at, run.out.find('\n', at) - at);
  }
  Bytes original;
};

// What a BASIC program's PUT leaves on its file's track: the header, the sector of 8 pages, and
// OS65D's workspace from $3279: its pointers, then the program 10 PRINT "HI" and its end.
const Bytes put_track_start{'C',  'W',  0x29, 'X',  0x76, 0x01, 0x08, 0x7F, 0x32,
                            0x8D, 0x32, 0x01, 0x00, 0x8A, 0x32, 0x0A, 0x00, 0x97,
                            ' ',  '"',  'H',  'I',  '"',  0x00, 0x00, 0x00};

const std::vector<std::string> put_hi{
    "--type", "NEW\\r", "--type", "10 PRINT \"HI\"\\r", "--type", "DISK!\"PU TRACE\"\\r",
    "--wait", "5"};
const std::vector<std::string> load_and_list{"--type", "NEW\\r", "--type",   "DISK!\"LO TRACE\"\\r",
                                             "--wait", "3",      "--type",   "LIST\\r",
                                             "--wait", "2",      "--expect", " 10 PRINT \"HI\""};

TEST_F(Os65d, PutsLoadsAndListsInOneRun) {
  std::vector<std::string> steps = put_hi;
  steps.insert(steps.end(), load_and_list.begin(), load_and_list.end());
  steps.insert(steps.end(), {"--save-disk", "saved.65d", "--screen"});
  const RunResult run = unlocked(steps, "os65d.65d");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("ERR"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  drive A: 1 track written: 29 (2053 bytes)\n"), std::string::npos)
      << run.out;
  const Bytes saved = read_file(dir / "saved.65d");
  EXPECT_EQ(tracks_differing(saved, original), std::vector<int>{29});
  EXPECT_EQ(Bytes(saved.begin() + 29 * track_length,
                  saved.begin() + 29 * track_length + static_cast<long>(put_track_start.size())),
            put_track_start);
}

// The disk that a run saves (raw, or an HFE file) holds the file for the next run.
TEST_F(Os65d, APutFileIsThereForTheNextRun) {
  std::vector<std::string> steps = put_hi;
  steps.insert(steps.end(), {"--save-disk", "saved.65d"});
  ASSERT_EQ(unlocked(steps, "os65d.65d").status, 0);
  steps.back() = "saved.hfe";
  ASSERT_EQ(unlocked(steps, "os65d.65d").status, 0);
  for (const char* image : {"saved.65d", "saved.hfe"}) {
    SCOPED_TRACE(image);
    const RunResult run = unlocked(load_and_list, image);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find("  drive A:"), std::string::npos) << "nothing was written";
  }
}

// DISK!"SE B" selects drive B: the file is PUT on its disk, drive A's is left as it was, and
// the disk saved from drive B boots in drive A and LOADs the file.
TEST_F(Os65d, AFilePutInDriveBIsReadBackFromDriveA) {
  write_file(dir / "b.65d", original);
  const RunResult run = unlocked({"--type",        "NEW\\r",
                                  "--type",        "10 PRINT \"ON B\"\\r",
                                  "--type",        "DISK!\"SE B\"\\r",
                                  "--wait",        "1",
                                  "--type",        "DISK!\"PU TRACE\"\\r",
                                  "--wait",        "5",
                                  "--drive-b",     "b.65d",
                                  "--save-disk-b", "saved-b.65d",
                                  "--save-disk",   "saved-a.65d",
                                  "--json",        "run.json"},
                                 "os65d.65d");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("\n  drive B: b.65d, 5.25-inch disk\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  drive A: nothing written\n"
                         "  drive B: 1 track written: 29 (2053 bytes)\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(dir / "saved-a.65d"), original);
  EXPECT_EQ(read_file(dir / "b.65d"), original) << "the input is not changed";
  EXPECT_EQ(tracks_differing(read_file(dir / "saved-b.65d"), original), std::vector<int>{29});
  const nlohmann::json drives =
      nlohmann::json::parse(read_file(dir / "run.json"))["images"][0]["drives"];
  EXPECT_EQ(drives, nlohmann::json::parse(R"([
      {"drive": "A", "image": "os65d.65d", "tracks_written": [], "bytes_written": 0,
       "write_cut": null},
      {"drive": "B", "image": "b.65d", "tracks_written": [29], "bytes_written": 2053,
       "write_cut": null}])"));

  std::vector<std::string> steps = load_and_list;
  steps.back() = " 10 PRINT \"ON B\"";
  const RunResult back = unlocked(steps, "saved-b.65d");
  EXPECT_EQ(back.status, 0) << back.out;
}

// CREATE makes a directory entry and formats the file's tracks, RENAME renames it and DELETE
// frees its entry, each writing the directory (track 12) back and reading it again.
TEST_F(Os65d, CreateRenameAndDeleteWriteTheDirectory) {
  RunResult run = unlocked({"--type",      "RUN\"CREATE\"\\r",
                            "--when",      "PASSWORD?",
                            "--type",      "PASS\\r",
                            "--when",      "FILE NAME?",
                            "--type",      "NEWF\\r",
                            "--when",      "FIRST TRACK OF FILE?",
                            "--type",      "35\\r",
                            "--when",      "NUMBER OF TRACKS",
                            "--type",      "2\\r",
                            "--when",      "HIS OK?",
                            "--type",      "Y\\r",
                            "--wait",      "20",
                            "--save-disk", "created.65d"},
                           "os65d.65d");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("ERR"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  drive A: 3 tracks written: 12, 35-36 ("), std::string::npos) << run.out;
  const std::string entries = "\"ASAMPL\" $32 $32 \"COPIER\" $33 $34";
  EXPECT_TRUE(directory_of("created.65d").ends_with(entries + " \"NEWF  \" $35 $36"));
  // The new file's tracks: a header and a sector of 8 pages of nulls.
  const Bytes created = read_file(dir / "created.65d");
  Bytes formatted{'C', 'W', 0x35, 'X', 0x76, 0x01, 0x08};
  formatted.resize(7 + 2048, 0x00);
  formatted.insert(formatted.end(), {'G', 'S'});
  EXPECT_EQ(Bytes(created.begin() + 35 * track_length,
                  created.begin() + 35 * track_length + static_cast<long>(formatted.size())),
            formatted);

  run =
      unlocked({"--type", "RUN\"RENAME\"\\r", "--when", "OLD NAME?", "--type", "NEWF\\r", "--when",
                " TO?", "--type", "RENF\\r", "--wait", "10", "--save-disk", "renamed.65d"},
               "created.65d");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(directory_of("renamed.65d").ends_with(entries + " \"RENF  \" $35 $36"));
  EXPECT_EQ(tracks_differing(read_file(dir / "renamed.65d"), created), std::vector<int>{12});

  run =
      unlocked({"--type", "RUN\"DELETE\"\\r", "--when", "PASSWORD?", "--type", "PASS\\r", "--when",
                "FILE NAME?", "--type", "RENF\\r", "--wait", "10", "--save-disk", "deleted.65d"},
               "renamed.65d");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_TRUE(directory_of("deleted.65d").ends_with(entries));
  EXPECT_EQ(directory_of("deleted.65d"), directory_of("os65d.65d"));
}

// The menu's DISKETTE COPIER, asked as its screen asks, copies every track of drive A to the
// blank disk in drive B: the copy is the system disk byte for byte, and boots to the menu.
TEST_F(Os65d, TheDisketteCopierCopiesDriveAToDriveB) {
  write_file(dir / "blank.65d", Bytes(original.size(), 0x00));
  const RunResult run = check({"--drive-b",     "blank.65d",
                               "--time-limit",  "300",
                               "--when",        "Selection?",
                               "--type",        "1\\r",
                               "--when",        "Copy from which drive (A",
                               "--wait",        "1",
                               "--type",        "A\\r",
                               "--when",        "Copy to which drive (A/B",
                               "--wait",        "1",
                               "--type",        "B\\r",
                               "--when",        "<0-39> ?",
                               "--wait",        "1",
                               "--type",        "39\\r",
                               "--when",        "opying (Y/N) ?",
                               "--wait",        "1",
                               "--type",        "Y\\r",
                               "--when",        "her diskette (Y/N) ?",
                               "--save-disk-b", "copy.65d",
                               "os65d.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  drive B: 40 tracks written: 0-39 ("), std::string::npos) << run.out;
  EXPECT_EQ(read_file(dir / "copy.65d"), original);
  const RunResult copy = check({"--when", "Your Selection?", "copy.65d"});
  EXPECT_EQ(copy.status, 0) << copy.out;
}

// DISK!"IO ,03" sends the output to the serial port as well: with the stand-in ROM, which sets
// the port at reset as the real one does, it goes out at 300 baud.
TEST_F(Os65d, PrintsToTheSerialPort) {
  const RunResult run = unlocked({"--type", "DISK!\"IO ,03\"\\r", "--wait", "1", "--type",
                                  "PRINT \"HI\"\\r", "--wait", "3", "--serial-out", "out.txt"},
                                 "os65d.65d");
  EXPECT_EQ(run.status, 0) << run.out;
  const Bytes out = read_file(dir / "out.txt");
  const std::string text(out.begin(), out.end());
  EXPECT_NE(text.find("PRINT \"HI\"\r\nHI\r\n"), std::string::npos) << text;
}

}  // namespace

namespace {

// The report of OS65D's own disk shows no label (it has none in the layout vellacor writes) and
// gives its files as vellacor-disk's dir lists them; a Vellacor image keeps its label line.
TEST_F(Os65d, TheReportShowsTheFilesOfADiskWithNoLabel) {
  const RunResult run = check({"--json", "report.json", "os65d.65d"});
  EXPECT_EQ(run.out.find("  label:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  files: OS65D3 0-12, BEXEC* 13-14, CHANGE 15-16, CREATE 17-19, DELETE "
                         "20-20, DIR 21-21, DIRSRT 22-22, RANLST 23-24, RENAME 25-25, SECDIR "
                         "26-26, SEQLST 27-28, TRACE 29-29, ZERO 30-31, ASAMPL 32-32, COPIER "
                         "33-34; 49 entries free, free tracks 35-39\n"),
            std::string::npos)
      << run.out;
  const nlohmann::json directory =
      nlohmann::json::parse(read_file(dir / "report.json"))["images"][0]["directory"];
  EXPECT_TRUE(directory["label"].is_null());
  EXPECT_EQ(directory["files"].size(), 15u);
  EXPECT_EQ(directory["files"][0],
            nlohmann::json::parse(R"({"name": "OS65D3", "first_track": 0, "last_track": 12})"));
  EXPECT_EQ(directory["entries"].size(), 15u);
  write_file(dir / "p.bin", Bytes(10, 0xEA));
  ASSERT_EQ(vellacor({"-l0200", "-nGAMES", "p.bin", "games.65d"}).status, 0);
  const RunResult games = check({"games.65d"});
  EXPECT_NE(games.out.find("\n  label: \"GAMES                   \"\n"), std::string::npos)
      << games.out;
  EXPECT_EQ(games.out.find("  files:"), std::string::npos) << games.out;
}

}  // namespace
