// vellacor-disk under a hostile sweep (issue 36), as a user meets it: outputs that would be the
// image, entries over the directory track and the system's, a copy of a file that reads as
// another kind, two writers at once, a write-protected HFE file, a full file system, and the
// messages that must say what happened.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "os65d/os65d.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

Bytes text_bytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

class DiskSweep : public testing::Test {
 protected:
  // The tool as VellacorDiskRun runs it: another build under VELLACOR_LAUNCHER where one is
  // named (CI runs the two writers' test so against the Windows build's lock under wine).
  RunResult disk(const std::vector<std::string>& arguments, RunOptions options = {}) {
    if (options.cwd.empty()) options.cwd = dir.path;
    if (const char* launcher = std::getenv("VELLACOR_LAUNCHER")) options.launcher = launcher;
    const char* named = std::getenv("VELLACOR_DISK_EXE");
    return run_program(named != nullptr && *named != 0 ? named : VELLACOR_DISK_BINARY, arguments,
                       options);
  }
  void SetUp() override {
    ASSERT_EQ(disk({"format", "d.65d", "-5"}).status, 0);
    write_file(dir / "square.bas", text_bytes("10 PRINT \"SQUARE\"\n20 PRINT 4*4\n"));
    ASSERT_EQ(disk({"put", "--os", "3.2", "d.65d", "square.bas", "SQUARE"}).status, 0);
  }
  // Gives the entry in `slot` the name and the BCD tracks.
  void set_entry(const std::string& image, int slot, const std::string& name, std::uint8_t first,
                 std::uint8_t last) {
    Os65dDisk os65d;
    ASSERT_TRUE(disk_from_raw(read_file(dir / image), os65d));
    std::span<std::uint8_t> entry = entry_bytes(os65d, slot);
    std::string padded = name;
    padded.resize(6, ' ');
    std::copy(padded.begin(), padded.end(), entry.begin());
    entry[6] = first;
    entry[7] = last;
    write_file(dir / image, os65d.tracks);
  }
  TempDir dir;
};

// Point 1: an output that is the image, under any name, is refused; an existing file is
// replaced only with --overwrite; '-' is standard output.
TEST_F(DiskSweep, AnOutputIsNeverTheImage) {
  const Bytes image = read_file(dir / "d.65d");
  fs::create_symlink("d.65d", dir / "link.65d");
  const std::vector<std::vector<std::string>> refused = {
      {"get", "d.65d", "SQUARE", "d.65d"},
      {"get", "d.65d", "SQUARE", "./d.65d", "--overwrite"},
      {"get", "d.65d", "SQUARE", "link.65d", "--overwrite"},
      {"get", "--memory", "d.65d", "SQUARE", "d.65d"},
      {"list", "d.65d", "SQUARE", "-o", "d.65d", "--overwrite"},
  };
  for (const auto& arguments : refused) {
    SCOPED_TRACE(arguments[3]);
    const RunResult run = disk(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("is the image 'd.65d': give another file for the output"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(read_file(dir / "d.65d"), image);
  }
  write_file(dir / "kept.txt", text_bytes("mine"));
  RunResult run = disk({"list", "d.65d", "SQUARE", "-o", "kept.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-disk: 'kept.txt' exists: give --overwrite to replace it\n");
  EXPECT_EQ(read_file(dir / "kept.txt"), text_bytes("mine"));
  EXPECT_EQ(disk({"get", "d.65d", "SQUARE", "kept.txt"}).status, 2);
  run = disk({"list", "d.65d", "SQUARE", "-o", "kept.txt", "--overwrite"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "kept.txt"), text_bytes(" 10 PRINT \"SQUARE\"\r\n 20 PRINT 4*4\r\n"));
  run = disk({"get", "d.65d", "SQUARE", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.size(), 2048u);
  EXPECT_FALSE(fs::exists(dir / "-"));
}

// Point 2: no put writes the directory track but as the directory, nor the system's tracks
// unasked, and every refusal says why; the messages say what was done.
TEST_F(DiskSweep, NoPutWritesTheDirectoryOrTheSystem) {
  set_entry("d.65d", 5, "DIRX", 0x11, 0x13);  // tracks 11-13, over the directory on 12
  set_entry("d.65d", 6, "OS65D3", 0x00, 0x05);
  const Bytes before = read_file(dir / "d.65d");
  write_file(dir / "x.bin", program_bytes(5000));
  RunResult run = disk({"put", "d.65d", "x.bin", "DIRX"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'd.65d': can't put DIRX: its entry names tracks 11-13, over the "
            "directory on track 12: writing the file there would destroy it (remove the entry "
            "with vellacor-disk rm, then put the file anew)\n");
  run = disk({"put", "d.65d", "x.bin", "OS65D3"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'd.65d': can't put OS65D3: it is the system's own file (tracks 0-5, "
            "from the boot track): give --system to give the name a new file, on new tracks, the "
            "system's left as they are\n");
  EXPECT_EQ(read_file(dir / "d.65d"), before);
  run = disk({"put", "d.65d", "x.bin", "OS65D3", "--system"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "put 'x.bin' as OS65D3 (data, 3 tracks) on tracks 6-8 of 'd.65d', moved off the "
            "system's tracks 0-5, which stay as they are\n");
  const Bytes after = read_file(dir / "d.65d");
  // Track 0 and the directory track's other entries stay; the new file is on tracks 2-4.
  EXPECT_TRUE(std::equal(after.begin(), after.begin() + 2304, before.begin()));
  EXPECT_EQ(disk({"check", "d.65d"}).out.find("overlap"), std::string::npos);
}

// Point 3: a copy keeps every byte of a file whatever its kind reads as (here data whose first
// bytes read as a machine-code header).
TEST_F(DiskSweep, ACopyKeepsEveryByte) {
  Bytes data = program_bytes(2048);
  const Bytes header{0x00, 0x40, 0x20, 0x40, 0x01};
  std::copy(header.begin(), header.end(), data.begin());
  write_file(dir / "data.bin", data);
  ASSERT_EQ(disk({"put", "--bytes", "d.65d", "data.bin", "DATA"}).status, 0);
  ASSERT_EQ(disk({"format", "e.65d", "-5"}).status, 0);
  const RunResult run = disk({"copy", "d.65d", "DATA", "e.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(disk({"get", "e.65d", "DATA", "-"}).out, std::string(data.begin(), data.end()));
}

// Point 4: two writers at once both land: each holds the image's lock from its read to its
// replace. A lock held longer than the wait fails the second with a message.
TEST_F(DiskSweep, TwoWritersAtOnceBothLand) {
  write_file(dir / "a.bin", program_bytes(300));
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE(round);
    char one[8], two[8];
    std::snprintf(one, sizeof one, "A%d", round);
    std::snprintf(two, sizeof two, "B%d", round);
    RunResult first, second;
    std::thread a([&] { first = disk({"put", "d.65d", "a.bin", one}); });
    std::thread b([&] { second = disk({"put", "d.65d", "a.bin", two}); });
    a.join();
    b.join();
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string listing = disk({"dir", "d.65d"}).out;
    ASSERT_NE(listing.find(std::string(one) + " "), std::string::npos) << listing;
    ASSERT_NE(listing.find(std::string(two) + " "), std::string::npos) << listing;
  }
}

// A writer that finds the image's lock held waits for it, then fails, saying so, and writes
// nothing. The lock held here is POSIX's advisory lock, which the Windows build does not take.
TEST_F(DiskSweep, ALockHeldByAnotherProgramIsWaitedForThenRefused) {
  if (std::getenv("VELLACOR_LAUNCHER") != nullptr) GTEST_SKIP() << "the POSIX build's lock";
  const Bytes before = read_file(dir / "d.65d");
  const int held = open((dir / "d.65d").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult run = disk({"rm", "d.65d", "SQUARE"});
  close(held);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'd.65d' is being changed by another program, which held its lock for "
            "5 s: try again when it is done\n");
  EXPECT_EQ(read_file(dir / "d.65d"), before);
}

// Point 5: a write-protected HFE file is never written, and says so.
TEST_F(DiskSweep, AWriteProtectedHfeFileIsNeverWritten) {
  ASSERT_EQ(disk({"format", "p.hfe", "-5"}).status, 0);
  Bytes hfe = read_file(dir / "p.hfe");
  hfe[20] = 0x00;
  write_file(dir / "p.hfe", hfe);
  const RunResult run = disk({"put", "--os", "3.2", "p.hfe", "square.bas", "SQUARE"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: 'p.hfe' is write-protected (its HFE header's write-allowed byte is "
            "0): nothing was written\n");
  EXPECT_EQ(read_file(dir / "p.hfe"), hfe);
  EXPECT_EQ(disk({"dir", "p.hfe"}).status, 0);
}

// Points 14 and 15, vellacor-disk's messages: each says what happened.
TEST_F(DiskSweep, MessagesSayWhatHappened) {
  // A control byte in a name is quoted, not echoed raw.
  RunResult run = disk({"get", "d.65d", std::string("A\x01\x1b[2J")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("A\\x01\\x1B[2J"), std::string::npos) << run.err;
  // A copy to a disk that is not there says how to make one.
  run = disk({"copy", "d.65d", "SQUARE", "new.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err,
            "vellacor-disk: can't read 'new.65d': No such file or directory (format it first: "
            "vellacor-disk format new.65d -5)\n");
  // A keyword table shorter than the disk's BASIC's is refused.
  write_file(dir / "two.txt", text_bytes("END\nFOR\n"));
  run = disk({"list", "d.65d", "SQUARE", "--keywords", "two.txt"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--keywords: 'two.txt' holds 2 keywords, fewer than the "),
            std::string::npos)
      << run.err;
  // Lower-case BASIC is named line by line; --upper puts it in capitals.
  write_file(dir / "lower.bas", text_bytes("10 print \"hi\"\n20 PRINT 1\n30 rem fine\n"));
  run = disk({"put", "--os", "3.2", "d.65d", "lower.bas", "LOWER"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("vellacor-disk: warning: 'lower.bas': give --upper to put its text in "
                         "capitals outside quotes\n"),
            std::string::npos)
      << run.err;
  run = disk({"put", "--os", "3.2", "d.65d", "lower.bas", "UPPER", "--upper"});
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(disk({"list", "d.65d", "UPPER"}).out,
            " 10 PRINT \"hi\"\r\n 20 PRINT 1\r\n 30 REM fine\r\n");
}

// Point 14: a full file system gives the system's reason.
TEST_F(DiskSweep, AFullFileSystemSaysWhy) {
  TinyFileSystem tiny("150k");
  if (!tiny.mounted) GTEST_SKIP() << "no tmpfs can be mounted here";
  fs::copy_file(dir / "d.65d", tiny / "d.65d");
  fs::copy_file(dir / "square.bas", tiny / "square.bas");
  const Bytes before = read_file(tiny / "d.65d");
  RunOptions options;
  options.cwd = tiny.dir.path;
  const RunResult run = disk({"put", "--os", "3.2", "d.65d", "square.bas", "AGAIN"}, options);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-disk: can't write 'd.65d': No space left on device\n");
  EXPECT_EQ(read_file(tiny / "d.65d"), before);
  EXPECT_EQ(folder_listing(tiny.dir.path).size(), 2u);
}

}  // namespace
