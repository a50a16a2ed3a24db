// The vellacor-disk binary as a user meets it: run in a temporary folder, its standard output,
// standard error, exit status and files compared byte for byte. VELLACOR_DISK_EXE and
// VELLACOR_LAUNCHER run another build of it (the Windows one under wine).
#include "os65d/os65d.h"
#include "tests/disk/disk_run.h"

namespace fs = std::filesystem;

namespace {

// What dir prints for the genuine system disk: 15 files leave 49 of the 64 directory entries free.
// Tracks 35-39 stand on both of the last lines because no file claims them and yet they are not
// blank. Several tests below lean on that: a file added to this disk lands on track 35 first. The
// label test reuses the text with one number replaced.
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
    "FREE TRACKS: 35-39\n"
    "FREE IN THE DIRECTORY, HOLDS DATA: 35-39\n";

TEST_F(VellacorDiskRun, ListsTheDirectoryAsDirDoes) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  RunResult run = disk({"dir", "os65d.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, system_directory);
  EXPECT_EQ(run.err, "");
  // The long form adds kind, size and memory range. The range printed here includes its last byte:
  // $35C5 - $327F is 838, so DIR has 839 bytes, and $327E-$337D is 256 bytes. The system file has
  // a size but no range.
  run = disk({"dir", "--long", "os65d.65d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("OS65D3       0  - 12     system (machine code)   23555\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("DIR          21 - 21     BASIC source              839  $327F-$35C5\n"),
            std::string::npos);
  EXPECT_NE(run.out.find("ASAMPL       32 - 32     assembler source          256  $327E-$337D\n"),
            std::string::npos);
}

// The image is built by the library rather than by the tool, so this checks dir against an
// independent writer. The 3000 bytes pass the 2048 that one 5.25-inch track holds, so the program
// runs to track 3, where the 100-byte one in the convert test ends on track 2. Track 12 is missing
// from the free tracks because the directory is there. Four entries are not free although no file
// is listed.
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

// Walks the directory with the library and asks the binary for the same files by name, so the
// expected bytes and text come from read_file and list_basic, not from fixed strings. The two must
// agree on where a file ends as well as on its contents.
TEST_F(VellacorDiskRun, ListsAndGetsEveryFileOfTheSystemDisk) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  Os65dDisk original;
  ASSERT_TRUE(disk_from_raw(read_file(dir / "os65d.65d"), original));
  const Directory directory = read_directory(original);
  for (const DirectoryEntry& entry : directory.files) {
    const std::string name = name_text(entry.name);
    const FileInfo info = read_file(original, entry);
    // The same out.bin serves each pass of the loop, so --overwrite lets it replace the file of
    // the pass before. out.txt below is reused in the same way.
    RunResult run = disk({"get", "--overwrite", "os65d.65d", name, "out.bin"});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(read_file(dir / "out.bin"), info.bytes) << name;
    if (info.kind != FileKind::basic) {
      // The assembler's source lists as its editor prints it; the system is no text.
      run = disk({"list", "os65d.65d", name});
      // An assembler source gives 0 and another kind that is not BASIC gives 2, the status of a
      // refusal.
      EXPECT_EQ(run.status, info.kind == FileKind::assembler ? 0 : 2) << name;
      continue;
    }
    run = disk({"list", "--overwrite", "os65d.65d", name, "-o", "out.txt"});
    ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    std::string expected, reason;
    // The expected text is made with the built-in keyword table, so the keywords the binary uses
    // for this disk must give the same text as that table does.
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
  // The bytes of the file go to standard output, so the description goes to standard error and
  // can't get mixed into them.
  EXPECT_EQ(run.err, "DIR: BASIC source, $327F-$35C5 (839 bytes)\n");
  ASSERT_EQ(run.out.size(), 839u);
  // A stored BASIC line opens with a two-byte link and a two-byte line number, so its text starts
  // at offset 4. There $8E is the single byte that stands for REM, followed by the words of the
  // remark as plain characters.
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
    // Copied from eight.hfe and not from the system disk, so back.65d holds what survived the trip
    // through 2048-byte tracks, 3072-byte tracks and 2048-byte tracks again.
    ASSERT_EQ(disk({"copy", "eight.hfe", name, "back.65d"}).status, 0) << name;
    const FileInfo info = read_file(original, entry);
    for (const char* copy : {"five.65d", "eight.hfe", "back.65d"}) {
      const RunResult memory = disk({"get", "--memory", copy, name});
      const RunResult source = disk({"get", "--memory", "os65d.65d", name});
      // A data file has no start and end address, so there is no memory range to compare.
      if (info.kind == FileKind::data) continue;
      EXPECT_EQ(memory.out, source.out) << name << " on " << copy;
      // The message holds the kind, the address range and the length, so comparing it checks that
      // the copy kept the file's header as well as its bytes.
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
  // A file kept as data has no length of its own and reads back in whole tracks, with padding
  // after the contents. The comparison is therefore cut to the 23555 bytes that the system file
  // has.
  EXPECT_EQ(disk({"get", "eight.hfe", "SYSTEM"}).out.substr(0, 23555),
            disk({"get", "os65d.65d", "OS65D3"}).out);
}

TEST_F(VellacorDiskRun, PutsABasicProgramAsOs65dKeepsIt) {
  formatted("data.65d", "-5");
  write_file(dir / "hello.bas", bytes_of_text("20 PRINT I*I;\r\n10 FOR I=1 TO 3:?\"HI\";\n"
                                              "30 NEXT\n"));
  RunResult run = disk({"put", "data.65d", "hello.bas", "hello"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The name typed as "hello" is stored in capitals. The .bas ending alone makes this a BASIC
  // source, and the first track used is 1, since a blank disk offers tracks from 1 up.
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
  // A load address makes the bytes machine code, with a range worked out from the length: $0300 is
  // 768, and 768 + 5000 - 1 is 5767, or $1687. Because the range is stored, get --memory returns
  // exactly 5000 bytes.
  RunResult run = disk({"put", "d.65d", "code.bin", "CODE", "--load", "$0300"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = disk({"get", "--memory", "d.65d", "CODE", "code.out"});
  EXPECT_EQ(run.err, "CODE: machine code, $0300-$1687 (5000 bytes)\n");
  EXPECT_EQ(read_file(dir / "code.out"), code);
  run = disk({"put", "d.65d", "code.bin", "RAW"});  // not .bas: bytes
  EXPECT_EQ(run.status, 0) << run.err;
  run = disk({"get", "d.65d", "RAW", "raw.out"});
  Bytes expected = code;
  // Without an address nothing records the length, so get returns whole tracks. 5000 bytes need
  // two 8-inch tracks of 3072, which is 6144 bytes, and the last 1144 of them are zeros. The long
  // listing below gives 6144 as the size for the same reason.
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
  // "10 REM " is 7 characters and the X's are 70, so the line has 77, past the limit of 71.
  write_file(dir / "long.bas", bytes_of_text("10 REM " + std::string(70, 'X') + "\n"));
  // Six full tracks, one more than the five free ones (35-39), so the put fails for want of a long
  // enough run.
  write_file(dir / "big.bin", Bytes(6 * 2048, 1));
  write_file(dir / "ok.bas", bytes_of_text("10 END\n"));
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // The cases share one folder and run in order, so each relies on those before it having changed
  // nothing. ok.bas serves twice: as a valid program whose put is refused for its name or its
  // option, and as a 7-byte file that is no disk image. The last case has no arguments at all.
  const Case cases[] = {
      {{"put", "os65d.65d", "long.bas", "LONG"},
       "vellacor-disk: 'long.bas': line 1 of the text has 77 characters: BASIC's input takes 71 "
       "a line\n"},
      {{"put", "os65d.65d", "big.bin", "BIG"},
       "vellacor-disk: 'os65d.65d': can't put BIG: the disk has no run of 6 free tracks (free "
       "tracks: "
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
      {{"list", "os65d.65d", "OS65D3"},
       "vellacor-disk: 'os65d.65d': can't list OS65D3: it is system (machine code), not text: "
       "get gives its bytes\n"},
      {{"frob", "x"},
       "vellacor-disk: unknown command 'frob': the commands are dir, list, get, put, rm, rename, "
       "copy, create, label, dump, format, convert and check\n"},
      {{"dir"}, "vellacor-disk: too few arguments: vellacor-disk dir IMAGE\n"},
      {{"get", "--long", "os65d.65d", "DIR"}, "vellacor-disk: '--long' is not an option of get\n"},
      {{"put", "os65d.65d", "ok.bas", "X", "--load", "G00"},
       "vellacor-disk: --load: 'G00' is not an address (1 to 4 hexadecimal digits, such as 0200 "
       "or $0200)\n"},
      {{}, "vellacor-disk: no command: try 'vellacor-disk --help'\n"},
  };
  for (const Case& c : cases) {
    const RunResult run = disk(c.arguments);
    // Status 2 stands for a command that could not be carried out, whether the command line, a
    // file or the disk is the cause. Status 1 is what check returns for a disk with faults.
    EXPECT_EQ(run.status, 2) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(read_file(dir / "os65d.65d"), read_file(system_disk_path));
  // The folder must hold just what the test put there. A temporary file left behind, or a
  // missing.65d or converted image made by a refused command, would appear in this list.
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
  // -n is short for --dry-run except in format, where it takes the disk's label as it does in
  // vellacor. So the format case spells out --dry-run and its -n gives "MY DATA". Options are
  // accepted before, between and after the names.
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
    // A dry run names the very tracks that a real run would take, so it has to do the full
    // planning: ZERO's two tracks go to 35-36, the start of the one free run. Standard error isn't
    // compared, since those tracks hold data and a put onto such tracks draws a warning.
    EXPECT_EQ(run.out, c.out);
  }
  EXPECT_EQ(read_file(dir / "os65d.65d"), read_file(system_disk_path));
  // new.65d is absent, so the dry run of format created no file either.
  EXPECT_EQ(listing(), (std::vector<std::string>{"ok.bas", "os65d.65d"}));
}

TEST_F(VellacorDiskRun, RemovesRenamesAndCopiesWithinOneImage) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  // The 15 files fill entries 0 to 14, so the copy gets entry 15 and track 35. The later steps
  // rename and remove this same entry.
  ASSERT_EQ(disk({"copy", "os65d.65d", "DIR", "os65d.65d", "DIR2"}).status, 0);
  EXPECT_EQ(disk({"list", "os65d.65d", "DIR2"}).out, disk({"list", "os65d.65d", "DIR"}).out);
  RunResult run = disk({"rename", "os65d.65d", "DIR2", "LS"});
  EXPECT_EQ(run.out, "renamed DIR2 to LS on 'os65d.65d'\n");
  run = disk({"rm", "os65d.65d", "LS"});
  EXPECT_EQ(run.out, "removed LS (track 35) from 'os65d.65d'\n");
  // Entry 15 is free again as DELETE frees it; the rest of the directory is as it was.
  const Bytes before = read_file(system_disk_path);
  Bytes after = read_file(dir / "os65d.65d");
  // The directory is on track 12 of 2304-byte tracks. The 7 skips the 4-byte track header and
  // 3-byte sector header, and an entry is 8 bytes: six of name, then the first and the last track.
  // Entry 15 is thus at 27648 + 7 + 120 = 27775.
  const std::size_t entry = 12 * 2304 + 7 + 15 * 8;
  EXPECT_EQ(Bytes(after.begin() + entry, after.begin() + entry + 8),
            (Bytes{'#', '#', '#', '#', '#', '#', 0, 0}));
  // A freed entry has '#' for its name and zeros for its tracks, while this disk's untouched
  // entries have '#' in those two bytes too. Setting them lets the whole directory track be
  // compared with the genuine one, which shows that no other entry moved or changed.
  after[entry + 6] = after[entry + 7] = '#';
  EXPECT_TRUE(std::equal(before.begin() + 12 * 2304, before.begin() + 13 * 2304,
                         after.begin() + 12 * 2304));
  // The same listing as at the start: removing a file frees its entry but leaves its bytes on the
  // track, so track 35 still counts as holding data.
  EXPECT_EQ(disk({"dir", "os65d.65d"}).out, system_directory);
}

TEST_F(VellacorDiskRun, ChecksAndNamesFaults) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  RunResult run = disk({"check", "os65d.65d"});
  // A note does not count as a fault: the status stays 0 and the last line still says "sound".
  EXPECT_EQ(run.status, 0);
  // Kept without the image's name in front, because the same note is expected for the genuine disk
  // and, after the faults, for the damaged one.
  const std::string note =
      ": note: tracks 35-39 are free in the directory but hold data (what a deleted or "
      "unlisted file left): a put takes them only when no blank tracks are left\n";
  EXPECT_EQ(run.out,
            "os65d.65d" + note + "os65d.65d: sound: 40 tracks, 15 files, free tracks 35-39\n");
  Bytes damaged = read_file(dir / "os65d.65d");
  // Overwrites the first byte of the end mark on track 14: the offset passes the 4-byte track
  // header, the 3-byte sector header and the 8 pages of 256 bytes. Track 14 is the second track of
  // BEXEC*, which is why that file can't be read below.
  damaged[14 * 2304 + 4 + 3 + 2048] = 'X';
  // Track numbers in an entry are two decimal digits, one in each half of the byte, so 0x14 is
  // track 14 and not 20. CHANGE now claims 14-16 instead of 15-16 and overlaps BEXEC* on 13-14.
  damaged[12 * 2304 + 7 + 8 * 2 + 6] = 0x14;  // CHANGE from track 14
  write_file(dir / "damaged.65d", damaged);
  run = disk({"check", "damaged.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "damaged.65d: track 14: sector 1 has no end mark (\"GS\") after its 8 pages\n"
            "damaged.65d: entry 2 (\"CHANGE\"): track 14 is entry 1's too\n"
            "damaged.65d" +
                note + "damaged.65d: 2 faults\n");
  // A file on a damaged track is not read.
  run = disk({"get", "damaged.65d", "BEXEC*"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'damaged.65d': BEXEC* can't be read: track 14: sector 1 has no end "
            "mark (\"GS\") after its 8 pages\n");
}

TEST_F(VellacorDiskRun, FormatsBlankDisksRawAndHfe) {
  // The ending of the name picks the format: .hfe gives an HFE file and .65d the raw tracks. The
  // raw 8-inch size checked below, 295680, is 77 tracks of 3840 bytes.
  formatted("blank.hfe", "-5");
  formatted("blank8.65d", "-8");
  EXPECT_EQ(read_file(dir / "blank.hfe").size(), hfe_size(DiskFormat::five_inch));
  EXPECT_EQ(read_file(dir / "blank8.65d").size(), 295680u);
  RunResult run = disk({"dir", "blank.hfe"});
  EXPECT_EQ(run.out,
            "FILE NAME    TRACK RANGE\n------------------------\n\n 64 ENTRIES FREE OUT OF 64\n"
            "FREE TRACKS: 1-11, 13-39\n");
  // Here -n is the label. The file exists from the step above, so without --overwrite the command
  // would be refused.
  run = disk({"format", "blank8.65d", "-8", "-n", "SPARE", "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = disk({"dir", "blank8.65d"});
  EXPECT_EQ(run.out.substr(0, 13), "LABEL: SPARE\n");
  EXPECT_EQ(disk({"check", "blank8.65d"}).status, 0);
}

TEST_F(VellacorDiskRun, HelpAndVersion) {
  RunResult run = disk({"--help"});
  EXPECT_EQ(run.status, 0);
  // A match at position 0 means that the help begins with this text; what follows is left open, so
  // the wording of the help can change.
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
  // The limit is far below the 92160 bytes of the image, so the write fails part of the way
  // through. Past the limit POSIX also sends SIGXFSZ, which ends a process by default, so the
  // message below depends on that signal being kept from doing so.
  limited.file_size_limit = 4096;
  const RunResult run = disk({"put", "d.65d", "x.bin", "X"}, limited);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-disk: can't write 'd.65d': File too large\n");
  EXPECT_EQ(run.out, "");
  // Holds only while the tool does not write over the image in place: a write that stopped at 4096
  // bytes would otherwise have cut the old contents.
  EXPECT_EQ(read_file(dir / "d.65d"), before);
  EXPECT_EQ(listing(), (std::vector<std::string>{"d.65d", "x.bin"}));
}

// A name as the directory holds it, blanks and all (a genuine "USR CA"), and an entry by its
// place: got, listed, renamed, copied and removed.
TEST_F(VellacorDiskRun, NamesAFileAsTheDirectoryHoldsItOrByItsEntry) {
  formatted("d.65d", "-5");
  formatted("other.65d", "-5");
  write_file(dir / "hi.bas", bytes_of_text("10 PRINT \"HI\"\n"));
  ASSERT_EQ(disk({"put", "d.65d", "hi.bas", "USRXCA"}).status, 0);
  // A put refuses a name with a blank, so the test stores USRXCA and then patches the image. It is
  // the first file on the disk, in entry 0, and offset 3 of the entry is the X.
  Bytes image = file("d.65d");
  image[12 * 2304 + 7 + 3] = ' ';  // "USR CA", as no OS65D command would name it
  write_file(dir / "d.65d", image);
  // The heading and the rule below it are 25 characters each with their line ends, so the first
  // file's line starts at 50. It is 20 characters long.
  EXPECT_EQ(disk({"dir", "d.65d"}).out.substr(50, 20), "USR CA       1  - 1\n");
  EXPECT_EQ(disk({"list", "d.65d", "USR CA"}).out, " 10 PRINT \"HI\"\r\n");
  EXPECT_EQ(disk({"list", "d.65d", "usr ca"}).out, " 10 PRINT \"HI\"\r\n");
  EXPECT_EQ(disk({"get", "d.65d", "#0"}).out, disk({"get", "d.65d", "USR CA"}).out);
  // The copy is given a new name because the rules differ by direction: an existing file is found
  // by whatever name the directory holds, but a name to be written must be one that OS65D can use.
  // The last case below shows the blank refused in a new name.
  RunResult run = disk({"copy", "d.65d", "USR CA", "other.65d", "USRCA"});
  EXPECT_EQ(run.out,
            "copied USR CA of 'd.65d' as USRCA (BASIC source, 1 track) on track 1 of "
            "'other.65d', a new entry\n");
  run = disk({"rename", "d.65d", "USR CA", "USRCA"});
  EXPECT_EQ(run.out, "renamed USR CA to USRCA on 'd.65d'\n");
  run = disk({"rm", "d.65d", "#0"});
  EXPECT_EQ(run.out, "removed USRCA (track 1) from 'd.65d'\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  // These run after the rename and the removal, so entry #0 is free and USR CA is gone. "#64" is
  // the first number past the directory's 64 entries.
  const Case cases[] = {
      {{"get", "d.65d", "#0"}, "vellacor-disk: 'd.65d' has no file in entry #0 (it is free)\n"},
      {{"get", "d.65d", "#64"},
       "vellacor-disk: 'd.65d' has no entry #64 (the directory's entries are #0 to #63)\n"},
      {{"get", "d.65d", "USR CA"}, "vellacor-disk: 'd.65d' has no file named USR CA\n"},
      {{"rename", "other.65d", "USRCA", "USR CA"},
       "vellacor-disk: 'USR CA' is not a name OS65D can use: a name holds no spaces, commas, "
       "quotes or characters outside ASCII\n"},
  };
  for (const Case& c : cases) {
    run = disk(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
  }
}

// Several names and patterns: every file got into a folder, named as the directory names it
// with its kind, and put back with --each onto a blank disk as the same files byte for byte.
TEST_F(VellacorDiskRun, GetsEveryFileIntoAFolderAndPutsThemBack) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  // "*" takes in the system file too. With a folder as the last argument, get writes each file
  // there and reports them in the order of the directory.
  RunResult run = disk({"get", "os65d.65d", "*", "files"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string slash = foreign() ? "\\" : "/";  // the Windows build's paths
  EXPECT_EQ(run.out.rfind("got OS65D3 as 'files" + slash + "OS65D3.system'\ngot BEXEC* as 'files" +
                              slash + "BEXEC%2A.basic'\n",
                          0),
            0u)
      << run.out;
  const std::vector<std::string> files = folder_listing(dir / "files");
  // The file name carries what a put needs to restore the file: its kind as the ending, and the
  // characters a host can't take written as % and two hexadecimal digits. "*" is 2A in ASCII, so
  // BEXEC* becomes BEXEC%2A. The list is in order of name, not of the directory.
  EXPECT_EQ(files, (std::vector<std::string>{"ASAMPL.assembler", "BEXEC%2A.basic", "CHANGE.basic",
                                             "COPIER.basic", "CREATE.basic", "DELETE.basic",
                                             "DIR.basic", "DIRSRT.basic", "OS65D3.system",
                                             "RANLST.basic", "RENAME.basic", "SECDIR.basic",
                                             "SEQLST.basic", "TRACE.basic", "ZERO.basic"}));
  formatted("copy.65d", "-5");
  std::vector<std::string> put{"put", "--each", "copy.65d"};
  for (const std::string& name : files) {
    if (name != "OS65D3.system") put.push_back("files/" + name);  // 13 tracks: no room
  }
  // --each takes host files alone after the image, with no disk names: the name and the kind come
  // from each file's own name. The files therefore go on in alphabetical order, not in the order
  // they had on the system disk.
  run = disk(put);
  ASSERT_EQ(run.status, 0) << run.err;
  // Got back from the new disk, every file is what the system disk held, byte for byte.
  run = disk({"get", "copy.65d", "*", "back"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> put_back = files;
  put_back.erase(std::find(put_back.begin(), put_back.end(), "OS65D3.system"));
  EXPECT_EQ(folder_listing(dir / "back"), put_back);
  for (const std::string& name : put_back) {
    // EXPECT_TRUE on the comparison reports a mismatch by the file's name, where EXPECT_EQ would
    // print both byte vectors.
    EXPECT_TRUE(read_file(dir / "back" / name) == read_file(dir / "files" / name)) << name;
  }
  // Patterns and several names.
  run = disk({"get", "os65d.65d", "D*", "?E*", "some"});
  EXPECT_EQ(
      folder_listing(dir / "some"),
      (std::vector<std::string>{"BEXEC%2A.basic", "DELETE.basic", "DIR.basic", "DIRSRT.basic",
                                "RENAME.basic", "SECDIR.basic", "SEQLST.basic", "ZERO.basic"}));
  run = disk({"get", "os65d.65d", "BEXEC*"});  // the very name, not a pattern
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), read_file(dir / "files" / "BEXEC%2A.basic"));
  // Standard output can take one file, so a pattern that fits several is refused unless a folder
  // is given.
  run = disk({"get", "os65d.65d", "D*"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: D* names 3 files of 'os65d.65d': give a folder to get them "
            "into\n");
  // A pattern and a plain name can be mixed. The files that D* fits come in directory order, by
  // tracks 20, 21 and 22, and then TRACE.
  run = disk({"rm", "-n", "os65d.65d", "D*", "TRACE"});
  EXPECT_EQ(run.out,
            "would remove DELETE (track 20) from 'os65d.65d'\n"
            "would remove DIR (track 21) from 'os65d.65d'\n"
            "would remove DIRSRT (track 22) from 'os65d.65d'\n"
            "would remove TRACE (track 29) from 'os65d.65d'\n");
  formatted("two.65d", "-8");
  run = disk({"copy", "os65d.65d", "DIR", "ZERO", "two.65d"});
  EXPECT_EQ(run.out,
            "copied DIR of 'os65d.65d' as DIR (BASIC source, 1 track) on track 1 of 'two.65d', a "
            "new entry\n"
            "copied ZERO of 'os65d.65d' as ZERO (BASIC source, 2 tracks) on tracks 2-3 of "
            "'two.65d', a new entry\n");
  // A name that Windows keeps for a device is got as another, and put back as itself.
  write_file(dir / "x.bin", Bytes{1});
  ASSERT_EQ(disk({"put", "two.65d", "x.bin", "CON"}).status, 0);
  ASSERT_EQ(disk({"get", "two.65d", "CON", "DIR", "devices"}).status, 0);
  // CON would name a device on Windows, so its first letter is written as a code: C is 43 in
  // hexadecimal. DIR is no such name and stays as it is. This holds on each platform, so a folder
  // got on one can be put back on another.
  EXPECT_EQ(folder_listing(dir / "devices"), (std::vector<std::string>{"%43ON.data", "DIR.basic"}));
  run = disk({"put", "--each", "-n", "two.65d", "devices/%43ON.data"});
  // "Into the file of that name" is the proof that %43ON was turned back into CON: otherwise the
  // put would have announced a new entry. CON is on track 4, after DIR on track 1 and ZERO on 2-3.
  EXPECT_NE(run.out.find(" as CON (data, 1 track) on track 4 of 'two.65d', into the file of that "
                         "name\n"),
            std::string::npos)
      << run.out;
  // DIR exists, yet it must not be removed when another name in the same command is unknown. The
  // comparison of the image below checks that, so the names have to be settled before anything is
  // written.
  run = disk({"rm", "os65d.65d", "NOSUCH", "DIR"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-disk: 'os65d.65d' has no file named NOSUCH\n");
  EXPECT_EQ(file("os65d.65d"), read_file(system_disk_path));
}

// dir --json: every field of --long, the free tracks, the faults and notes, for scripts.
TEST_F(VellacorDiskRun, ListsTheDirectoryAsJson) {
  formatted("d.65d", "-5");
  ASSERT_EQ(disk({"label", "d.65d", "MY DISK"}).status, 0);
  write_file(dir / "hi.bas", bytes_of_text("10 PRINT \"HI\"\n"));
  ASSERT_EQ(disk({"put", "d.65d", "hi.bas", "HI"}).status, 0);
  ASSERT_EQ(disk({"create", "d.65d", "DATA", "2"}).status, 0);
  // 3000 bytes take two tracks, 4 and 5, behind HI on 1 and DATA on 2-3. Removing the file frees
  // its entry and leaves its bytes, which is what fills free_tracks_holding_data and the note in
  // the result.
  write_file(dir / "big.bin", Bytes(3000, 0x41));
  ASSERT_EQ(disk({"put", "d.65d", "big.bin", "GONE"}).status, 0);
  ASSERT_EQ(disk({"rm", "d.65d", "GONE"}).status, 0);
  const RunResult run = disk({"dir", "--json", "d.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Each track has its own line in the JSON, so the long list is built here: tracks 4 to 39
  // without the directory's 12, and no comma after the last.
  std::string free_tracks;
  for (int t : {4,  5,  6,  7,  8,  9,  10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39}) {
    free_tracks += "\n    " + std::to_string(t) + (t == 39 ? "" : ",");
  }
  // "end" is the address after the last byte here, unlike the range in --long: 12941 - 12927 is
  // the size, 14. The label uses entries 0 and 1, so HI is entry 2, and 64 - 2 - 2 leaves 60 free.
  // DATA has no header, so it has no start, end or header_tracks, and its size is two tracks of
  // 2048.
  EXPECT_EQ(run.out, R"({
  "image": "d.65d",
  "size": "5.25-inch",
  "tracks": 40,
  "directory_track": 12,
  "directory": true,
  "label": "MY DISK",
  "vellacor_program_tracks": null,
  "files": [
    {
      "name": "HI",
      "entry": 2,
      "first_track": 1,
      "last_track": 1,
      "kind": "BASIC source",
      "size": 14,
      "start": 12927,
      "end": 12941,
      "header_tracks": 1,
      "empty_tracks": []
    },
    {
      "name": "DATA",
      "entry": 3,
      "first_track": 2,
      "last_track": 3,
      "kind": "data",
      "size": 4096,
      "empty_tracks": []
    }
  ],
  "free_entries": 60,
  "free_tracks": [)" + free_tracks +
                         R"(
  ],
  "free_tracks_holding_data": [
    4,
    5
  ],
  "faults": [],
  "notes": [
    "tracks 4-5 are free in the directory but hold data (what a deleted or unlisted file left): a put takes them only when no blank tracks are left"
  ]
}
)");
}

// list of an assembler source as its editor prints it, put back with --assembler as the same
// bytes; a data file as text.
TEST_F(VellacorDiskRun, ListsAndPutsAssemblerSourceAndText) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  formatted("d.65d", "-5");
  RunResult run = disk({"list", "os65d.65d", "ASAMPL", "-o", "asampl.asm"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(text_of(file("asampl.asm")).substr(0, 119),
            "10 ;  SAMPLE ASSEMBLY LANGUAGE PROGRAM\r\n20 ;\r\n30 ;\r\n40 ;  EXTERNAL LABELS\r\n"
            "50 ;\r\n60 CRLF   = $2D6A\r\n70 OS65D3 = $2A51\r\n");
  // The .asm ending makes this an assembler source without an option. Comparing --memory output on
  // both disks closes the circle: the listing must hold all that is needed to rebuild the stored
  // bytes.
  ASSERT_EQ(disk({"put", "d.65d", "asampl.asm", "ASAMPL"}).status, 0);
  EXPECT_EQ(disk({"get", "--memory", "d.65d", "ASAMPL"}).out,
            disk({"get", "--memory", "os65d.65d", "ASAMPL"}).out);
  write_file(dir / "src.txt", bytes_of_text("10 START  LDA #$00\n20        RTS\n"));
  // .txt says nothing of the kind, so --assembler has to.
  run = disk({"put", "--assembler", "d.65d", "src.txt", "SRC"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(disk({"get", "--memory", "d.65d", "SRC"}).out,
            std::string("\x0A\x00START \xFFLDA #$0\xFF\x0D\x14\x00 \xFARTS\x0D", 26));
  EXPECT_EQ(disk({"list", "d.65d", "SRC"}).out, "10 START  LDA #$00\r\n20        RTS\r\n");
  write_file(dir / "records.txt", bytes_of_text("ALPHA\rBETA,2\r"));
  ASSERT_EQ(disk({"put", "d.65d", "records.txt", "SEQ"}).status, 0);
  // With no option and no known ending the text is kept as data. Its carriage returns are printed
  // as line feeds, and the zeros that pad the track don't appear.
  EXPECT_EQ(disk({"list", "d.65d", "SEQ"}).out, "ALPHA\nBETA,2\n");
  write_file(dir / "binary.bin", Bytes{1, 2, 3});
  ASSERT_EQ(disk({"put", "d.65d", "binary.bin", "BIN"}).status, 0);
  run = disk({"list", "d.65d", "BIN"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'd.65d': can't list BIN: it is not text: byte 0 is a "
            "control code (it reads as data)\n");
}

// "-" for standard input and output: a file put from standard input, one got to standard
// output, and an image read from standard input and written, changed, to standard output,
// the messages then on standard error.
TEST_F(VellacorDiskRun, ReadsAndWritesStandardInputAndOutput) {
  formatted("d.65d", "-5");
  RunOptions piped;
  piped.standard_input = "10 PRINT \"PIPED\"\n";
  // "-" has no ending to tell the kind by, so --basic gives it.
  RunResult run = disk({"put", "--basic", "d.65d", "-", "PIPED"}, piped);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "put '-' as PIPED (BASIC source, 1 track) on track 1 of 'd.65d', a new entry\n");
  EXPECT_EQ(disk({"list", "d.65d", "PIPED", "-o", "-"}).out, " 10 PRINT \"PIPED\"\r\n");
  RunOptions image;
  // A copy of the image as it is now, with PIPED on it. The runs that get it on standard input
  // don't touch d.65d, so each of them starts from this same state.
  image.standard_input = text_of(file("d.65d"));
  run = disk({"dir", "-"}, image);
  EXPECT_EQ(run.out.substr(0, 58), "FILE NAME    TRACK RANGE\n------------------------\nPIPED   ");
  write_file(dir / "more.bin", Bytes{1, 2, 3});
  // With "-" as the image, standard output carries the whole changed disk of 40 tracks of 2304
  // bytes, 92160 in all. A message there would corrupt it, which is why the usual line is looked
  // for on standard error.
  run = disk({"put", "-", "more.bin", "MORE"}, image);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "put 'more.bin' as MORE (data, 1 track) on track 2 of '-', a new entry\n");
  ASSERT_EQ(run.out.size(), 92160u);
  write_file(dir / "piped.65d", bytes_of_text(run.out));
  EXPECT_EQ(disk({"get", "piped.65d", "MORE"}).out.substr(0, 4),
            std::string("\x01\x02\x03\x00", 4));
  run = disk({"copy", "-", "PIPED", "-"}, image);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-disk: standard input can be SRC or DST, not both\n");
  run = disk({"format", "-", "-8"});
  EXPECT_EQ(run.out.size(), 295680u);
  EXPECT_EQ(run.err,
            "formatted '-': a blank 8-inch OS65D data disk, 77 tracks, the directory on "
            "track 8\n");
}

// A put onto a disk with no BASIC of its own says which keywords it took; --os takes another
// version's (3.3.8's EDIT and TRAP where 3.x has NULL and WAIT).
TEST_F(VellacorDiskRun, NamesTheKeywordsOfADiskWithNoSystem) {
  // A blank disk has no BASIC whose keywords could be read, so the tool has to pick a table. The
  // same text is put twice, under two tables.
  formatted("d.65d", "-5");
  write_file(dir / "edit.bas", bytes_of_text("10 EDIT:NULL:TRAP 20:WAIT 1,2\n"));
  RunResult run = disk({"put", "d.65d", "edit.bas", "OLD"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "vellacor-disk: warning: 'd.65d' holds no BASIC of its own: tokenized with the "
            "keywords of OS65D 3.1, 3.2 and 3.3 (--os 3.3.8 for 3.3.8's)\n");
  run = disk({"put", "d.65d", "edit.bas", "NEW", "--os", "3.3.8"});
  EXPECT_EQ(run.err, "");
  // The line's text, behind its link and number.
  EXPECT_EQ(disk({"get", "--memory", "d.65d", "OLD"}).out.substr(4, 20),
            "EDIT:\x91:TRAP 20:\x92 1,2");
  EXPECT_EQ(disk({"get", "--memory", "d.65d", "NEW"}).out.substr(4, 20),
            "\x91:NULL:\x92 20:WAIT 1,2");
  // The tokens don't say which table made them, so list needs --os as well. Read with the other
  // table, this line would begin with NULL:NULL.
  EXPECT_EQ(disk({"list", "d.65d", "NEW", "--os", "3.3.8"}).out,
            " 10 EDIT:NULL:TRAP 20:WAIT 1,2\r\n");
  run = disk({"put", "d.65d", "edit.bas", "X", "--os", "3.4"});
  EXPECT_EQ(run.err,
            "vellacor-disk: --os: '3.4' is not a version whose keywords are known (3.1, "
            "3.2, 3.3 or 3.3.8)\n");
}

// A disk's label: on a data disk as format writes it, on a Vellacor image as vellacor does, on
// the system disk with the files moved down the directory in their order.
TEST_F(VellacorDiskRun, LabelsADisk) {
  NEED_SYSTEM_DISK();
  formatted("d.65d", "-5");
  RunResult run = disk({"label", "d.65d", "SPARE DATA"});
  EXPECT_EQ(run.out, "labelled 'd.65d' \"SPARE DATA\"\n");
  Bytes expected = file("d.65d");
  Os65dDisk formatted_disk;
  // The library formats a disk with the same label from the start. The two must be equal byte for
  // byte, so labelling later leaves no trace of having been done in a second step. Removing the
  // label is checked against a blank disk in the same way.
  format_disk(formatted_disk, DiskFormat::five_inch, "SPARE DATA");
  EXPECT_EQ(expected, formatted_disk.tracks);
  run = disk({"label", "d.65d", ""});
  EXPECT_EQ(run.out, "removed the label of 'd.65d'\n");
  format_disk(formatted_disk, DiskFormat::five_inch, "");
  EXPECT_EQ(file("d.65d"), formatted_disk.tracks);
  // A Vellacor image: as vellacor -n writes it.
  write_file(dir / "game.65d", build(DiskFormat::five_inch, 0x0200, program_bytes(100), -1).image);
  ASSERT_EQ(disk({"label", "game.65d", "MY GAMES"}).status, 0);
  EXPECT_EQ(file("game.65d"),
            build(DiskFormat::five_inch, 0x0200, program_bytes(100), -1, "MY GAMES").image);
  // The system disk: its 15 files move down two entries, in their order.
  system_copy("os65d.65d");
  // The label has to come first in the directory, so the files give way by two entries. The
  // listing is the one from the top of the file with 49 free entries turned into 47, in a text of
  // the same length.
  ASSERT_EQ(disk({"label", "os65d.65d", "SYSTEM DISK"}).status, 0);
  run = disk({"dir", "os65d.65d"});
  EXPECT_EQ(run.out, "LABEL: SYSTEM DISK\n" +
                         std::string(system_directory)
                             .replace(std::string(system_directory).find(" 49 "), 4, " 47 "));
  // The directory marks a free entry by '#', so a label line that starts with one would be taken
  // for free space.
  run = disk({"label", "os65d.65d", "#1 HITS"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'os65d.65d': can't label it: line 1 of the label (its "
            "characters 1 on) begins with '#', which OS65D takes as a free entry\n");
}

// Free tracks that hold data (a removed file's) are marked, and a put takes blank ones first,
// then says which it writes over.
TEST_F(VellacorDiskRun, TakesBlankTracksBeforeOnesThatHoldData) {
  formatted("d.65d", "-5");
  write_file(dir / "ten.bin", Bytes(10 * 2048, 0x55));
  write_file(dir / "one.bin", Bytes(100, 0x11));
  ASSERT_EQ(disk({"put", "d.65d", "ten.bin", "TEN"}).status, 0);  // tracks 1-10
  ASSERT_EQ(disk({"rm", "d.65d", "TEN"}).status, 0);
  EXPECT_NE(disk({"dir", "d.65d"})
                .out.find("FREE TRACKS: 1-11, 13-39\n"
                          "FREE IN THE DIRECTORY, HOLDS DATA: 1-10\n"),
            std::string::npos);
  // Track 1 is free and comes first, but it still holds TEN's bytes, so the file goes to 11, the
  // lowest blank track. Nothing is written over and there is no warning.
  RunResult run = disk({"put", "d.65d", "one.bin", "ONE"});
  EXPECT_EQ(run.out, "put 'one.bin' as ONE (data, 1 track) on track 11 of 'd.65d', a new entry\n");
  EXPECT_EQ(run.err, "");
  // 27 tracks is exactly the run 13-39. With 11 taken as well, the free tracks left are 1-10, each
  // with old data on it, so the next put has to write over one and must say so, even in a dry run.
  write_file(dir / "big.bin", Bytes(27 * 2048, 0x22));
  run = disk({"put", "d.65d", "big.bin", "BIG"});  // 13-39: blank
  EXPECT_EQ(run.err, "");
  run = disk({"put", "-n", "d.65d", "one.bin", "TWO"});
  EXPECT_EQ(run.out,
            "would put 'one.bin' as TWO (data, 1 track) on track 1 of 'd.65d', a new "
            "entry\n");
  EXPECT_EQ(run.err,
            "vellacor-disk: warning: TWO goes on track 1 of 'd.65d', free in the "
            "directory but holding data (a deleted or unlisted file's), which it writes "
            "over: no blank free tracks are left for it\n");
}

// The check's notes: what is sound but OS65D never reads, on disks of our own made as genuine
// ones are (a header asking for a track more than the program fills, a file CREATEd and never
// written on tracks a header alone marks, a system track left empty).
TEST_F(VellacorDiskRun, NotesWhatOs65dNeverReads) {
  formatted("d.65d", "-5");
  write_file(dir / "hi.bas", bytes_of_text("10 PRINT \"HI\"\n"));
  write_file(dir / "two.bin", Bytes(2 * 2048, 0x33));
  ASSERT_EQ(disk({"put", "d.65d", "two.bin", "HI"}).status, 0);  // tracks 1-2
  // The second put keeps the two tracks that the entry already has, although the program needs
  // one. That leaves track 2 inside the file and past the end of its program.
  ASSERT_EQ(disk({"put", "d.65d", "hi.bas", "HI"}).status, 0);   // into them: 1 used
  ASSERT_EQ(disk({"create", "d.65d", "DATA", "2"}).status, 0);   // tracks 3-4
  Bytes image = file("d.65d");
  // The file's own header starts at offset 7 of its first track, and byte 4 of it is the number of
  // tracks to load.
  image[1 * 2304 + 7 + 4] = 2;                         // HI's header asks for both its tracks
  // 2053 bytes are one whole sector: 3 of header, 2048 of data and 2 of end mark. The fill starts
  // after the 4-byte track header, so the track can still be recognized but has nothing to read.
  std::fill_n(image.begin() + 2 * 2304 + 4, 2053, 0);  // and the second holds no sector
  std::fill_n(image.begin() + 4 * 2304 + 4, 2053, 0);  // DATA's second track: a header alone
  write_file(dir / "d.65d", image);
  RunResult run = disk({"check", "d.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "d.65d: entry 0 (\"HI\"): track 2 holds no data (a track header and no sector), and "
            "LOAD reads it: the file's header asks for 2 tracks\n"
            "d.65d: note: entry 1 (\"DATA\"): track 4 holds no data (a track header and no "
            "sector): a data file's track, read only when a program reads that far\n"
            "d.65d: 1 fault\n");
  // The same empty track 2 is now past what the header asks for, so the fault turns into a note
  // and the status goes from 1 to 0. DATA has no such header, so its empty track was a note in
  // both runs.
  image[1 * 2304 + 7 + 4] = 1;  // as OS65D's PUT writes it: the program's one track
  write_file(dir / "d.65d", image);
  run = disk({"check", "d.65d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "d.65d: note: entry 0 (\"HI\"): track 2 holds no data (a track header and no "
            "sector), past the 1 track its header asks for: OS65D never reads it\n"
            "d.65d: note: entry 1 (\"DATA\"): track 4 holds no data (a track header and no "
            "sector): a data file's track, read only when a program reads that far\n"
            "d.65d: sound: 40 tracks, 2 files, free tracks 5-11, 13-39\n");
}

// A system track left unwritten (a system disk made without a part that lives there, as a 3.3
// disk without its assembler) is a note: OS65D reads it only when that part is called for.
TEST_F(VellacorDiskRun, NotesASystemTrackLeftUnwritten) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  Bytes image = file("os65d.65d");
  std::fill_n(image.begin() + 11 * 2304 + 4, 2053, 0);  // track 11: a header and no sector
  write_file(dir / "os65d.65d", image);
  const RunResult run = disk({"check", "os65d.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  // Cuts the output after its first line, so the note on tracks 35-39 that this disk also draws is
  // not compared.
  EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
            "os65d.65d: note: entry 0 (\"OS65D3\"): track 11 holds no data (a track header and "
            "no sector): a system track, read only when the part kept there is called for\n");
  EXPECT_NE(run.out.find("os65d.65d: sound: 40 tracks, 15 files"), std::string::npos) << run.out;
}

// convert makes the disk anew for the other size, leaving the system out and saying so.
TEST_F(VellacorDiskRun, ConvertsADiskToTheOtherSize) {
  NEED_SYSTEM_DISK();
  system_copy("os65d.65d");
  RunResult run = disk({"convert", "os65d.65d", "eight.hfe", "-8"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Every byte of a file is kept: what BEXEC*'s second track holds past its program too.
  EXPECT_EQ(run.out.rfind("moved BEXEC*: tracks 13-14 to tracks 1-2\n"
                          "moved CHANGE: tracks 15-16 to tracks 3-4\n",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("left out OS65D3 (tracks 0-12): the system, whose code runs only from "
                         "its own size of disk\n"
                         "converted 'os65d.65d' to 'eight.hfe', an 8-inch OS65D data disk of 14 "
                         "files\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(file("eight.hfe").size(), hfe_size(DiskFormat::eight_inch));
  // BASIC programs of one and two tracks and the assembler source. --memory compares their
  // contents without the padding, which differs with the size of the track.
  for (const char* name : {"DIR", "ZERO", "ASAMPL", "COPIER"}) {
    EXPECT_EQ(disk({"get", "--memory", "eight.hfe", name}).out,
              disk({"get", "--memory", "os65d.65d", name}).out)
        << name;
  }
  EXPECT_EQ(disk({"check", "eight.hfe"}).status, 0);
  run = disk({"convert", "eight.hfe", "back.65d", "-5"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(disk({"list", "back.65d", "DIR"}).out, disk({"list", "os65d.65d", "DIR"}).out);
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  write_file(dir / "game.65d", build(DiskFormat::five_inch, 0x0200, program_bytes(100), -1).image);
  // The first case relies on eight.hfe from the conversion above. The game image is refused
  // because its loader and program lie outside the directory, on tracks 0-2, and so are not files
  // that could be moved.
  const Case cases[] = {
      {{"convert", "os65d.65d", "eight.hfe", "-8"},
       "vellacor-disk: 'eight.hfe' exists: give --overwrite to replace it with the converted "
       "disk\n"},
      {{"convert", "os65d.65d", "x.65d", "-5"},
       "vellacor-disk: 'os65d.65d' is a 5.25-inch disk already: copy it, or convert it to the "
       "other size\n"},
      {{"convert", "game.65d", "x.65d", "-8"},
       "vellacor-disk: can't convert 'game.65d': it holds a program that vellacor built "
       "(tracks 0-2): build it anew for the other size with vellacor\n"},
      {{"convert", "os65d.65d", "x.65d"},
       "vellacor-disk: convert: give -5 (a 5.25-inch disk) or -8 (an 8-inch one)\n"},
  };
  for (const Case& c : cases) {
    run = disk(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(file("os65d.65d"), read_file(system_disk_path));
}

}  // namespace
