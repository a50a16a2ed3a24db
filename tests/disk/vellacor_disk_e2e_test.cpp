// The vellacor-disk binary as a user meets it: run in a temporary folder, its standard output,
// standard error, exit status and files compared byte for byte. VELLACOR_DISK_EXE and
// VELLACOR_LAUNCHER run another build of it (the Windows one under wine).
#include <gtest/gtest.h>

#include <cstdlib>

#include "os65d/os65d.h"
#include "tests/support/image_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path system_disk_path = testdata_path("os65d/os65d-3.2-c1p.65d");

#define NEED_SYSTEM_DISK()                              \
  if (!fs::exists(system_disk_path)) {                  \
    GTEST_SKIP() << testdata_missing(system_disk_path); \
  }

Bytes bytes_of_text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

bool foreign() {
  const char* launcher = std::getenv("VELLACOR_LAUNCHER");
  return launcher != nullptr && *launcher != 0;
}

class VellacorDiskRun : public testing::Test {
 protected:
  RunResult disk(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.cwd = dir.path;
    if (const char* launcher = std::getenv("VELLACOR_LAUNCHER")) options.launcher = launcher;
    const char* named = std::getenv("VELLACOR_DISK_EXE");
    return run_program(named != nullptr && *named != 0 ? named : VELLACOR_DISK_BINARY, arguments,
                       options);
  }
  // A copy of the OS65D 3.2 disk, which may be written.
  void system_copy(const std::string& name) { write_file(dir / name, read_file(system_disk_path)); }
  void formatted(const std::string& name, const std::string& size) {
    const RunResult run = disk({"format", name, size});
    ASSERT_EQ(run.status, 0) << run.err;
  }
  std::vector<std::string> listing() const { return folder_listing(dir.path); }
  TempDir dir;
};

const char system_directory[] =
    "FILE NAME    TRACK RANGE\n"
    "------------------------\n"
    "OS65D3       0  - 12\n"
    "BEXEC*       13 - 14\n"
    "CHANGE       15 - 16\n"
    "CREATE       17 - 19\n"
    "DELETE       20 - 20\n"
    "DIR          21 - 21\n"
    "DIRSRT       22 - 22\n"
    "RANLST       23 - 24\n"
    "RENAME       25 - 25\n"
    "SECDIR       26 - 26\n"
    "SEQLST       27 - 28\n"
    "TRACE        29 - 29\n"
    "ZERO         30 - 31\n"
    "ASAMPL       32 - 32\n"
    "COPIER       33 - 34\n"
    "\n"
    " 49 ENTRIES FREE OUT OF 64\n"
    "FREE TRACKS: 35-39\n";

TEST_F(VellacorDiskRun, ListsTheDirectoryAsDirDoes) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  RunResult run = disk({"dir", "os65d.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, system_directory);
  EXPECT_EQ(run.err, "");
  run = disk({"dir", "--long", "os65d.65d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("OS65D3       0  - 12     system (machine code)   23555  $2200-$29FF\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("DIR          21 - 21     BASIC source              839  $327F-$35C5\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("ASAMPL       32 - 32     assembler source          256  $327E-$337D\n"),
            std::string::npos);
}

TEST_F(VellacorDiskRun, ShowsAVellacorImagesLabelAndProgram) {
  const Built built = build(DiskFormat::five_inch, 0x0200, program_bytes(3000), -1, "MY GAMES");
  write_file(dir / "games.65d", built.image);
  const RunResult run = disk({"dir", "games.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "PROGRAM: Vellacor's loader and program on tracks 0-3\n"
            "LABEL: MY GAMES\n"
            "FILE NAME    TRACK RANGE\n"
            "------------------------\n"
            "\n"
            " 60 ENTRIES FREE OUT OF 64\n"
            "FREE TRACKS: 4-11, 13-39\n");
}

TEST_F(VellacorDiskRun, ListsAndGetsEveryFileOfTheSystemDisk) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  Os65dDisk original;
  ASSERT_TRUE(disk_from_raw(read_file(dir / "os65d.65d"), original));
  const Directory directory = read_directory(original);
  for (const DirectoryEntry& entry : directory.files) {
    const std::string name = name_text(entry.name);
    const FileInfo info = read_file(original, entry);
    RunResult run = disk({"get", "os65d.65d", name, "out.bin"});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(read_file(dir / "out.bin"), info.bytes) << name;
    if (info.kind != FileKind::basic) {
      run = disk({"list", "os65d.65d", name});
      EXPECT_EQ(run.status, 2) << name;
      continue;
    }
    run = disk({"list", "os65d.65d", name, "-o", "out.txt"});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    std::string expected, reason;
    ASSERT_TRUE(list_basic(info, builtin_keywords(), expected, reason));
    const Bytes listed = read_file(dir / "out.txt");
    EXPECT_EQ(std::string(listed.begin(), listed.end()), expected) << name;
  }
  // The first line of DIR, byte for byte as LIST prints it (the facts' example).
  const RunResult run = disk({"list", "os65d.65d", "dir"});
  EXPECT_EQ(run.out.substr(0, 53), " 10 REM DIRECTORY UTILITY FOR OS-65D VERSION 3.2\r\n 20");
  EXPECT_EQ(read_file(dir / "os65d.65d"), read_file(system_disk_path));  // nothing changed
}

TEST_F(VellacorDiskRun, GetsASourceFilesMemoryWithItsRange) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  const RunResult run = disk({"get", "--memory", "os65d.65d", "DIR"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "DIR: BASIC source, $327F-$35C5 (839 bytes)\n");
  ASSERT_EQ(run.out.size(), 839u);
  EXPECT_EQ(run.out.substr(4, 5), "\x8E DIR");  // line 10: REM
  const RunResult data = disk({"get", "--memory", "os65d.65d", "OS65D3"});
  EXPECT_EQ(data.status, 2);
  EXPECT_EQ(data.err,
            "vellacor-disk: 'os65d.65d': OS65D3 is system (machine code), with no start and end "
            "address\n");
}

// Every file of the system disk copies to a 5.25-inch and an 8-inch data disk (raw and HFE)
// and back, and reads there as it read on the system disk.
TEST_F(VellacorDiskRun, CopiesEveryFileBetweenDiskSizesAndBack) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  formatted("five.65d", "-5");
  formatted("eight.hfe", "-8");
  formatted("back.65d", "-5");
  Os65dDisk original;
  ASSERT_TRUE(disk_from_raw(read_file(dir / "os65d.65d"), original));
  for (const DirectoryEntry& entry : read_directory(original).files) {
    const std::string name = name_text(entry.name);
    if (name == "OS65D3") continue;  // 13 tracks: the data disks have room for it once, below
    for (const char* target : {"five.65d", "eight.hfe"}) {
      const RunResult run = disk({"copy", "os65d.65d", name, target});
      ASSERT_EQ(run.status, 0) << name << " to " << target << ": " << run.err;
    }
    ASSERT_EQ(disk({"copy", "eight.hfe", name, "back.65d"}).status, 0) << name;
    const FileInfo info = read_file(original, entry);
    for (const char* copy : {"five.65d", "eight.hfe", "back.65d"}) {
      const RunResult memory = disk({"get", "--memory", copy, name});
      const RunResult source = disk({"get", "--memory", "os65d.65d", name});
      if (info.kind == FileKind::data) continue;
      EXPECT_EQ(memory.out, source.out) << name << " on " << copy;
      EXPECT_EQ(memory.err, source.err) << name << " on " << copy;
      if (info.kind == FileKind::basic) {
        EXPECT_EQ(disk({"list", copy, name}).out, disk({"list", "os65d.65d", name}).out);
      }
    }
  }
  // The 8-inch copy is an HFE file still, and every copy checks sound.
  EXPECT_EQ(read_file(dir / "eight.hfe").size(), hfe_size(DiskFormat::eight_inch));
  for (const char* copy : {"five.65d", "eight.hfe", "back.65d"}) {
    const RunResult run = disk({"check", copy});
    EXPECT_EQ(run.status, 0) << copy << ": " << run.out;
  }
  // The system file as data, its bytes as they were.
  ASSERT_EQ(disk({"copy", "os65d.65d", "OS65D3", "eight.hfe", "SYSTEM"}).status, 0);
  EXPECT_EQ(disk({"get", "eight.hfe", "SYSTEM"}).out.substr(0, 23555),
            disk({"get", "os65d.65d", "OS65D3"}).out);
}

TEST_F(VellacorDiskRun, PutsABasicProgramAsOs65dKeepsIt) {
  formatted("data.65d", "-5");
  write_file(dir / "hello.bas", bytes_of_text("20 PRINT I*I;\r\n10 FOR I=1 TO 3:?\"HI\";\n"
                                              "30 NEXT\n"));
  RunResult run = disk({"put", "data.65d", "hello.bas", "hello"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "put 'hello.bas' as HELLO (BASIC source, 1 track) on track 1 of 'data.65d', a new "
            "entry\n");
  run = disk({"list", "data.65d", "HELLO"});
  EXPECT_EQ(run.out, " 10 FOR I=1 TO 3:PRINT\"HI\";\r\n 20 PRINT I*I;\r\n 30 NEXT\r\n");
  // Put again: into the same file.
  run = disk({"put", "data.65d", "hello.bas", "HELLO"});
  EXPECT_EQ(run.out,
            "put 'hello.bas' as HELLO (BASIC source, 1 track) on track 1 of 'data.65d', into the "
            "file of that name\n");
  EXPECT_EQ(disk({"check", "data.65d"}).status, 0);
}

TEST_F(VellacorDiskRun, PutsBytesAndMachineCode) {
  formatted("d.65d", "-8");
  const Bytes code = program_bytes(5000);
  write_file(dir / "code.bin", code);
  RunResult run = disk({"put", "d.65d", "code.bin", "CODE", "--load", "$0300"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = disk({"get", "--memory", "d.65d", "CODE", "code.out"});
  EXPECT_EQ(run.err, "CODE: machine code, $0300-$1687 (5000 bytes)\n");
  EXPECT_EQ(read_file(dir / "code.out"), code);
  run = disk({"put", "d.65d", "code.bin", "RAW"});  // not .bas: bytes
  EXPECT_EQ(run.status, 0) << run.err;
  run = disk({"get", "d.65d", "RAW", "raw.out"});
  Bytes expected = code;
  expected.resize(2 * 3072, 0);
  EXPECT_EQ(read_file(dir / "raw.out"), expected);
  run = disk({"dir", "--long", "d.65d"});
  EXPECT_NE(run.out.find("CODE         1  - 2      machine code             5000  $0300-$1687\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("RAW          3  - 4      data                     6144\n"),
            std::string::npos)
      << run.out;
}

// What cannot be done is said, with the status 2, and the image is untouched.
TEST_F(VellacorDiskRun, RefusesWhatCannotBeDoneAndLeavesTheImage) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  write_file(dir / "long.bas", bytes_of_text("10 REM " + std::string(70, 'X') + "\n"));
  write_file(dir / "big.bin", Bytes(6 * 2048, 1));
  write_file(dir / "ok.bas", bytes_of_text("10 END\n"));
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"put", "os65d.65d", "long.bas", "LONG"},
       "vellacor-disk: 'long.bas': line 1 of the text has 77 characters: BASIC's input takes 71 "
       "a line\n"},
      {{"put", "os65d.65d", "big.bin", "BIG"},
       "vellacor-disk: 'os65d.65d': can't put BIG: the disk has no run of 6 free tracks (free: "
       "35-39)\n"},
      {{"put", "os65d.65d", "ok.bas", "9LIVES"},
       "vellacor-disk: '9LIVES' is not a name OS65D can use: a name begins with a letter\n"},
      {{"put", "os65d.65d", "ok.bas", "TOOLONG"},
       "vellacor-disk: 'TOOLONG' is not a name OS65D can use: a name is one to six characters\n"},
      {{"get", "os65d.65d", "NOSUCH"}, "vellacor-disk: 'os65d.65d' has no file named NOSUCH\n"},
      {{"rename", "os65d.65d", "DIR", "TRACE"},
       "vellacor-disk: 'os65d.65d' has a file named TRACE already\n"},
      {{"copy", "os65d.65d", "DIR", "os65d.65d"},
       "vellacor-disk: copying DIR onto itself: give 'os65d.65d' a new name for it\n"},
      {{"format", "os65d.65d", "-5"},
       "vellacor-disk: 'os65d.65d' exists: give --overwrite to replace it with a blank disk\n"},
      {{"dir", "missing.65d"},
       "vellacor-disk: can't read 'missing.65d': No such file or directory\n"},
      {{"dir", "ok.bas"},
       "vellacor-disk: 'ok.bas' is not a disk image: 7 bytes (a 5.25-inch image has 92160, an "
       "8-inch one 295680, or an HFE file)\n"},
      {{"list", "os65d.65d", "ASAMPL"},
       "vellacor-disk: 'os65d.65d': can't list ASAMPL: it is not a BASIC program (it reads as "
       "assembler source)\n"},
      {{"frob", "x"},
       "vellacor-disk: unknown command 'frob': the commands are dir, list, get, put, rm, rename, "
       "copy, format and check\n"},
      {{"dir"}, "vellacor-disk: too few arguments: vellacor-disk dir IMAGE\n"},
      {{"get", "--long", "os65d.65d", "DIR"}, "vellacor-disk: '--long' is not an option of get\n"},
      {{"put", "os65d.65d", "ok.bas", "X", "--load", "G00"},
       "vellacor-disk: --load: 'G00' is not an address (1 to 4 hexadecimal digits, such as 0200 "
       "or $0200)\n"},
      {{}, "vellacor-disk: no command: try 'vellacor-disk --help'\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = disk(c.arguments);
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(read_file(dir / "os65d.65d"), read_file(system_disk_path));
  EXPECT_EQ(listing(), (std::vector<std::string>{"big.bin", "long.bas", "ok.bas", "os65d.65d"}));
}

TEST_F(VellacorDiskRun, DryRunsSayWhatWouldChangeAndWriteNothing) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  write_file(dir / "ok.bas", bytes_of_text("10 END\n"));
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"put", "-n", "os65d.65d", "ok.bas", "OK"},
       "would put 'ok.bas' as OK (BASIC source, 1 track) on track 35 of 'os65d.65d', a new "
       "entry\n"},
      {{"rm", "--dry-run", "os65d.65d", "TRACE"},
       "would remove TRACE (track 29) from 'os65d.65d'\n"},
      {{"rename", "os65d.65d", "TRACE", "TRACER", "-n"},
       "would rename TRACE to TRACER on 'os65d.65d'\n"},
      {{"copy", "-n", "os65d.65d", "ZERO", "os65d.65d", "ZERO2"},
       "would copy ZERO of 'os65d.65d' as ZERO2 (BASIC source, 2 tracks) on tracks 35-36 of "
       "'os65d.65d', a new entry\n"},
      {{"format", "--dry-run", "new.65d", "-8", "-n", "MY DATA"},
       "would format 'new.65d': a blank 8-inch OS65D data disk, 77 tracks, the directory on "
       "track 8, labelled \"MY DATA\"\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = disk(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }
  EXPECT_EQ(read_file(dir / "os65d.65d"), read_file(system_disk_path));
  EXPECT_EQ(listing(), (std::vector<std::string>{"ok.bas", "os65d.65d"}));
}

TEST_F(VellacorDiskRun, RemovesRenamesAndCopiesWithinOneImage) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  ASSERT_EQ(disk({"copy", "os65d.65d", "DIR", "os65d.65d", "DIR2"}).status, 0);
  EXPECT_EQ(disk({"list", "os65d.65d", "DIR2"}).out, disk({"list", "os65d.65d", "DIR"}).out);
  RunResult run = disk({"rename", "os65d.65d", "DIR2", "LS"});
  EXPECT_EQ(run.out, "renamed DIR2 to LS on 'os65d.65d'\n");
  run = disk({"rm", "os65d.65d", "LS"});
  EXPECT_EQ(run.out, "removed LS (track 35) from 'os65d.65d'\n");
  // Entry 15 is free again as DELETE frees it; the rest of the directory is as it was.
  const Bytes before = read_file(system_disk_path);
  Bytes after = read_file(dir / "os65d.65d");
  const std::size_t entry = 12 * 2304 + 7 + 15 * 8;
  EXPECT_EQ(Bytes(after.begin() + entry, after.begin() + entry + 8),
            (Bytes{'#', '#', '#', '#', '#', '#', 0, 0}));
  after[entry + 6] = after[entry + 7] = '#';
  EXPECT_TRUE(std::equal(before.begin() + 12 * 2304, before.begin() + 13 * 2304,
                         after.begin() + 12 * 2304));
  EXPECT_EQ(disk({"dir", "os65d.65d"}).out, system_directory);
}

TEST_F(VellacorDiskRun, ChecksAndNamesFaults) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  RunResult run = disk({"check", "os65d.65d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "os65d.65d: sound: 40 tracks, 15 files, free tracks 35-39\n");
  Bytes damaged = read_file(dir / "os65d.65d");
  damaged[14 * 2304 + 4 + 3 + 2048] = 'X';
  damaged[12 * 2304 + 7 + 8 * 2 + 6] = 0x14;  // CHANGE from track 14
  write_file(dir / "damaged.65d", damaged);
  run = disk({"check", "damaged.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "damaged.65d: track 14: sector 1 has no end mark (\"GS\") after its 8 pages\n"
            "damaged.65d: entry 2 (\"CHANGE\"): track 14 is entry 1's too\n"
            "damaged.65d: 2 faults\n");
  // A file on a damaged track is not read.
  run = disk({"get", "damaged.65d", "BEXEC*"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'damaged.65d': BEXEC* can't be read: track 14: sector 1 has no end "
            "mark (\"GS\") after its 8 pages\n");
}

TEST_F(VellacorDiskRun, FormatsBlankDisksRawAndHfe) {
  formatted("blank.hfe", "-5");
  formatted("blank8.65d", "-8");
  EXPECT_EQ(read_file(dir / "blank.hfe").size(), hfe_size(DiskFormat::five_inch));
  EXPECT_EQ(read_file(dir / "blank8.65d").size(), 295680u);
  RunResult run = disk({"dir", "blank.hfe"});
  EXPECT_EQ(run.out,
            "FILE NAME    TRACK RANGE\n------------------------\n\n 64 ENTRIES FREE OUT OF 64\n"
            "FREE TRACKS: 1-11, 13-39\n");
  run = disk({"format", "blank8.65d", "-8", "-n", "SPARE", "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = disk({"dir", "blank8.65d"});
  EXPECT_EQ(run.out.substr(0, 13), "LABEL: SPARE\n");
  EXPECT_EQ(disk({"check", "blank8.65d"}).status, 0);
}

TEST_F(VellacorDiskRun, HelpAndVersion) {
  RunResult run = disk({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: vellacor-disk COMMAND IMAGE", 0), 0u);
  run = disk({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "vellacor-disk 1.0\n");
}

// A write that fails leaves the old image whole, and no temporary file beside it.
TEST_F(VellacorDiskRun, AFailedWriteLeavesTheImage) {
  if (foreign()) GTEST_SKIP() << "needs a POSIX file size limit";
  formatted("d.65d", "-5");
  const Bytes before = read_file(dir / "d.65d");
  write_file(dir / "x.bin", Bytes{1, 2, 3});
  RunOptions limited;
  limited.file_size_limit = 4096;
  const RunResult run = disk({"put", "d.65d", "x.bin", "X"}, limited);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-disk: can't write 'd.65d'\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(dir / "d.65d"), before);
  EXPECT_EQ(listing(), (std::vector<std::string>{"d.65d", "x.bin"}));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The proof against OS65D itself: the system disk boots in vellacor-check's C1P, the menu's
// option 2 unlocks it, and OS65D's own BASIC loads and runs what vellacor-disk put there.

class Os65dItself : public VellacorDiskRun {
 protected:
  RunResult check(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_CHECK_BINARY, arguments, in_folder(dir.path));
  }
  // Boots `image`, unlocks the system and types `commands` at OS65D's BASIC, one by one.
  RunResult in_os65d(const std::string& image, const std::vector<std::string>& commands,
                     const std::vector<std::string>& expected) {
    std::vector<std::string> arguments = {"--machine", "c1p",  "--when", "Selection",
                                          "--type",    "2\\r", "--when", "SYSTEM OPEN",
                                          "--wait",    "1"};
    for (const std::string& command : commands) {
      arguments.insert(arguments.end(), {"--type", command + "\\r", "--wait", "3"});
    }
    for (const std::string& text : expected) arguments.insert(arguments.end(), {"--expect", text});
    arguments.insert(arguments.end(), {"--screen", image});
    return check(arguments);
  }
};

const char squares_program[] =
    "10 PRINT \"SQUARES\"\n"
    "20 FOR I=1 TO 4:PRINT I*I;:NEXT\n"
    "30 IF I=5 THEN PRINT \"DONE\"\n";

TEST_F(Os65dItself, LoadsAndRunsABasicProgramPutOnTheSystemDisk) {
  NEED_SYSTEM_DISK();
  if (foreign()) GTEST_SKIP() << "runs the host's vellacor-check";
  system_copy("os65d.65d");
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "os65d.65d", "squares.bas", "SQUARE"}).status, 0);
  const RunResult run =
      in_os65d("os65d.65d", {"DISK!\"LO SQUARE\"", "RUN"}, {"SQUARES", " 1  4  9  16", "DONE"});
  EXPECT_EQ(run.status, 0) << run.out;
  // Put into an existing file (TRACE, one track), as OS65D's PUT does, and run from there.
  ASSERT_EQ(disk({"put", "os65d.65d", "squares.bas", "TRACE"}).status, 0);
  const RunResult again = in_os65d("os65d.65d", {"DISK!\"LO TRACE\"", "RUN"}, {"SQUARES", "DONE"});
  EXPECT_EQ(again.status, 0) << again.out;
}

// OS65D's LOAD of a file copied from an 8-inch disk, and its LIST of it on the screen.
TEST_F(Os65dItself, LoadsAFileCopiedBackFromAnEightInchDisk) {
  NEED_SYSTEM_DISK();
  if (foreign()) GTEST_SKIP() << "runs the host's vellacor-check";
  system_copy("os65d.65d");
  formatted("eight.65d", "-8");
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "eight.65d", "squares.bas", "SQ8"}).status, 0);
  ASSERT_EQ(disk({"copy", "eight.65d", "SQ8", "os65d.65d"}).status, 0);
  const RunResult run = in_os65d("os65d.65d", {"DISK!\"LO SQ8\"", "LIST 20", "RUN"},
                                 {" 20 FOR I=1 TO 4:PRINT", "SQUARES", "DONE"});
  EXPECT_EQ(run.status, 0) << run.out;
}

// A BASIC program put on a formatted data disk is loaded and run by OS65D from drive B.
TEST_F(Os65dItself, LoadsAndRunsABasicProgramFromADataDiskInDriveB) {
  NEED_SYSTEM_DISK();
  if (foreign()) GTEST_SKIP() << "runs the host's vellacor-check";
  system_copy("os65d.65d");
  formatted("data.65d", "-5");
  write_file(dir / "squares.bas", bytes_of_text(squares_program));
  ASSERT_EQ(disk({"put", "data.65d", "squares.bas", "SQUARE"}).status, 0);
  const RunResult run = check({"--machine", "c1p",
                               "--drive-b", "data.65d",
                               "--when",    "Selection",
                               "--type",    "2\\r",
                               "--when",    "SYSTEM OPEN",
                               "--wait",    "1",
                               "--type",    "DISK!\"SE B\"\\r",
                               "--wait",    "2",
                               "--type",    "DISK!\"LO SQUARE\"\\r",
                               "--wait",    "3",
                               "--type",    "RUN\\r",
                               "--wait",    "3",
                               "--expect",  "SQUARES",
                               "--expect",  "DONE",
                               "--screen",  "os65d.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
}

// A program OS65D PUT is got and listed by vellacor-disk exactly as OS65D's LIST prints it
// through the serial port.
TEST_F(Os65dItself, ListsAProgramOs65dPutAsItsListPrintsIt) {
  NEED_SYSTEM_DISK();
  if (foreign()) GTEST_SKIP() << "runs the host's vellacor-check";
  system_copy("os65d.65d");
  const RunResult run = check({"--machine",    "c1p",
                               "--when",       "Selection",
                               "--type",       "2\\r",
                               "--when",       "SYSTEM OPEN",
                               "--wait",       "1",
                               "--type",       "NEW\\r10 PRINT \"HI\":?5\\r20 FORI=1TO3:NEXT\\r",
                               "--wait",       "2",
                               "--type",       "DISK!\"PU TRACE\"\\r",
                               "--wait",       "5",
                               "--type",       "DISK!\"IO ,03\"\\r",
                               "--wait",       "1",
                               "--type",       "LIST\\r",
                               "--wait",       "5",
                               "--serial-out", "serial.txt",
                               "--save-disk",  "after.65d",
                               "os65d.65d"});
  ASSERT_EQ(run.status, 0) << run.out;
  const Bytes serial = read_file(dir / "serial.txt");
  const std::string sent(serial.begin(), serial.end());
  const RunResult listed = disk({"list", "after.65d", "TRACE"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.out, " 10 PRINT \"HI\":PRINT5\r\n 20 FORI=1TO3:NEXT\r\n");
  EXPECT_NE(sent.find("\r\n" + listed.out), std::string::npos) << sent;
  EXPECT_EQ(disk({"check", "after.65d"}).status, 0);
}
