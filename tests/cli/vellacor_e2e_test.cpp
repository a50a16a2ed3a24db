// The vellacor binary as a user meets it: run in a temporary folder, its standard output,
// standard error, exit status and files compared byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "cli/cli.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

class VellacorRun : public testing::Test {
 protected:
  RunResult vellacor(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.cwd = dir.path;
    if (const char* launcher = std::getenv("VELLACOR_LAUNCHER")) options.launcher = launcher;
    return run_program(vellacor_under_test(), arguments, options);
  }

  std::vector<std::string> listing() const { return folder_listing(dir.path); }

  // vellacor under strace with `inject` (such as "fsync:error=EIO"); skips without strace.
  RunResult vellacor_traced(const std::string& inject, const std::vector<std::string>& arguments) {
    return run_program(strace_program(), traced(inject, vellacor_under_test(), arguments),
                       in_folder(dir.path));
  }

  // The image that build_image makes of `program` with `arguments`' settings.
  static Bytes expected_image(const std::vector<std::string>& arguments, const Bytes& program) {
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
    CapturedConsole console;
    const ParsedCommandLine parsed = parse_command_line(pointers, console.console());
    const DiskGeometry& geometry = geometry_of(parsed.settings.image.format);
    Bytes image(static_cast<std::size_t>(geometry.image_size));
    MemorySource memory{program};
    build_image(image, parsed.settings.image, geometry, memory_source(memory),
                static_cast<long>(program.size()));
    return image;
  }

  TempDir dir;
};

TEST_F(VellacorRun, WritesTheImageNamedAfterTheInput) {
  const Bytes program = program_bytes(5000);
  write_file(dir / "prog.bin", program);
  const RunResult run = vellacor({"-l0300", "-nGAMES", "prog.bin"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const Bytes image = read_file(dir / "prog.65d");
  ASSERT_EQ(image.size(), 92160u);
  EXPECT_EQ(image, expected_image({"-l0300", "-nGAMES", "prog.bin"}, program));
  EXPECT_EQ(image[2304 * 3 + 7], 4) << "910 bytes on track 3";
  const auto directory = image.begin() + 12 * 2304;
  EXPECT_EQ(Bytes(directory, directory + 23),
            (Bytes{'C', 'W',  0x12, 'X', 0x76, 0x01, 0x01, 'G', 'A', 'M',  'E', 'S',
                   ' ', 0x01, 0x01, ' ', ' ',  ' ',  ' ',  ' ', ' ', 0x02, 0x02}));
  EXPECT_EQ((listing()), (std::vector<std::string>{"prog.65d", "prog.bin"}));
}

TEST_F(VellacorRun, BootTrackCarriesTheExecutionAddress) {
  write_file(dir / "prog.bin", program_bytes(100));
  for (const std::string size : {"-5", "-8"}) {
    const RunResult run = vellacor({size, "-o", "-l0200", "-e1234", "prog.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    const Bytes image = read_file(dir / "prog.65d");
    ASSERT_GT(image.size(), 200u);
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 5), (Bytes{0x22, 0x00, 0x01, 0xA2, 0x00}));
    EXPECT_EQ(Bytes(image.begin() + 193, image.begin() + 197), (Bytes{0x4C, 0x34, 0x12, 0x00}));
  }
}

TEST_F(VellacorRun, BothDiskSizesFromOneByte) {
  write_file(dir / "one", Bytes{0x60});
  EXPECT_EQ(vellacor({"-l0200", "one", "five.65d"}).status, 0);
  EXPECT_EQ(vellacor({"-8", "-l0200", "one", "eight.65d"}).status, 0);
  EXPECT_EQ(read_file(dir / "five.65d"), expected_image({"-l0200", "one"}, {0x60}));
  EXPECT_EQ(read_file(dir / "eight.65d"), expected_image({"-8", "-l0200", "one"}, {0x60}));
  const Bytes eight = read_file(dir / "eight.65d");
  ASSERT_EQ(eight.size(), 295680u);
  EXPECT_EQ(Bytes(eight.begin() + 8 * 3840, eight.begin() + 8 * 3840 + 15),
            (Bytes{'C', 'W', 0x08, 'X', 0x76, 0x01, 0x01, 'V', 'E', 'L', 'L', ' ', ' ', 1, 1}));
}

TEST_F(VellacorRun, CommandLineErrors) {
  RunResult run = vellacor({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, load_required);

  run = vellacor({"-e2000", "in.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, load_required);

  run = vellacor({"-l200", "-q", "in.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, " Unknown argument:-q\r\n");
  EXPECT_EQ(run.out, usage_text);

  run = vellacor({"-l200", "-o"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, usage_text);
  EXPECT_TRUE(listing().empty());
}

TEST_F(VellacorRun, InputThatCannotBeOpened) {
  fs::create_directory(dir / "folder.bin");
  for (const std::string input : {"missing.bin", "folder.bin"}) {
    const RunResult run = vellacor({"-l0200", "-o", input});
    EXPECT_EQ(run.status, 255) << "status -1";
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Vellacor: Can't open '" + input + "' for input.\r\n");
  }
  EXPECT_EQ((listing()), (std::vector<std::string>{"folder.bin"}));
}

TEST_F(VellacorRun, SizeLimitsOfBothDisks) {
  struct Case {
    std::string option;
    std::size_t limit;
  };
  for (const Case& c : {Case{"-5", 75665}, Case{"-8", 227106}}) {
    write_file(dir / "big.bin", program_bytes(c.limit + 1));
    RunResult run = vellacor({c.option, "-l0200", "big.bin"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Vellacor: input file is too big for floppy image!\r\n");
    EXPECT_FALSE(fs::exists(dir / "big.65d"));

    const Bytes program = program_bytes(c.limit);
    write_file(dir / "big.bin", program);
    run = vellacor({c.option, "-l0200", "big.bin"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read_file(dir / "big.65d"), expected_image({c.option, "-l0200", "big.bin"}, program));
    fs::remove(dir / "big.65d");
  }
}

TEST_F(VellacorRun, EmptyInput) {
  write_file(dir / "empty.bin", {});
  const RunResult run = vellacor({"-l0200", "empty.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: input file is empty!\r\n");
  EXPECT_FALSE(fs::exists(dir / "empty.65d"));
}

TEST_F(VellacorRun, ExistingOutputNeedsOverwrite) {
  const Bytes program = program_bytes(300);
  const Bytes old_bytes = program_bytes(200000);
  write_file(dir / "prog.bin", program);
  write_file(dir / "prog.65d", old_bytes);

  RunResult run = vellacor({"-l0200", "prog.bin"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Target file 'prog.65d' exists. Use -o to overwrite\r\n");
  EXPECT_EQ(read_file(dir / "prog.65d"), old_bytes);

  // The image replaces a longer file whole: no old bytes stay behind its end.
  run = vellacor({"-o", "-l0200", "prog.bin"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "prog.65d"), expected_image({"-l0200", "p"}, program));
}

// The image never takes its own program's place: under the name the input derives, named
// again as the output, or through another name of the same file (a hard link, a symbolic
// link), with -o or not, the run is refused before anything is written.
TEST_F(VellacorRun, InputReplacedByItsOwnImage) {
  const Bytes program = program_bytes(4000);
  write_file(dir / "prog.65d", program);
  const std::string refused = "Vellacor: Target file 'prog.65d' is the input file.\r\n";
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-l0200", "prog.65d"},
                                                    {"-l0200", "-o", "prog.65d"},
                                                    {"-o", "-l0200", "prog.65d", "prog.65d"}}) {
    const RunResult run = vellacor(arguments);
    EXPECT_EQ(run.status, 1) << arguments.size();
    EXPECT_EQ(run.err, refused);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(dir / "prog.65d"), program);
  }
  if (vellacor_is_foreign()) return;
  fs::create_hard_link(dir / "prog.65d", dir / "hard.65d");
  fs::create_symlink("prog.65d", dir / "soft.65d");
  for (const std::string other : {"hard.65d", "soft.65d"}) {
    const RunResult run = vellacor({"-o", "-l0200", "prog.65d", other});
    EXPECT_EQ(run.status, 1) << other;
    EXPECT_EQ(run.err, "Vellacor: Target file '" + other + "' is the input file.\r\n");
    EXPECT_EQ(read_file(dir / "prog.65d"), program);
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{"hard.65d", "prog.65d", "soft.65d"}));
  // A copy is another file: -o replaces it.
  fs::copy_file(dir / "prog.65d", dir / "copy.65d");
  const RunResult run = vellacor({"-o", "-l0200", "prog.65d", "copy.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "copy.65d"), expected_image({"-l0200", "p"}, program));
  EXPECT_EQ(read_file(dir / "prog.65d"), program);
}

TEST_F(VellacorRun, OutputThatCannotBeOpened) {
  write_file(dir / "prog.bin", Bytes{1, 2, 3});
  fs::create_directory(dir / "out.65d");
  for (const auto& options : std::vector<std::vector<std::string>>{{"-l0200"}, {"-l0200", "-o"}}) {
    for (const std::string output : {"out.65d", "nowhere/out.65d"}) {
      std::vector<std::string> arguments = options;
      arguments.push_back("prog.bin");
      arguments.push_back(output);
      const RunResult run = vellacor(arguments);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "Vellacor: Can't open '" + output + "' for output.\r\n");
    }
  }
  EXPECT_TRUE(fs::is_empty(dir / "out.65d"));
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST_F(VellacorRun, OutputByPermission) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs permission bits of an ordinary POSIX user";
  // Permission bits bind root only through an ordinary user.
  write_file(dir / "prog.bin", Bytes{1, 2, 3});
  const Bytes old_bytes{9, 9, 9};
  write_file(dir / "readonly.65d", old_bytes);
  write_file(dir / "writeonly.65d", old_bytes);
  fs::permissions(dir / "readonly.65d",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir / "writeonly.65d",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  RunOptions user;
  user.as_unprivileged_user = true;

  for (bool overwrite : {false, true}) {
    std::vector<std::string> arguments{"-l0200", "prog.bin", "readonly.65d"};
    if (overwrite) arguments.insert(arguments.begin(), "-o");
    const RunResult run = vellacor(arguments, user);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Vellacor: Can't open 'readonly.65d' for output.\r\n");
    EXPECT_EQ(read_file(dir / "readonly.65d"), old_bytes);
  }

  RunResult run = vellacor({"-l0200", "prog.bin", "writeonly.65d"}, user);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Target file 'writeonly.65d' exists. Use -o to overwrite\r\n");
  fs::permissions(dir / "writeonly.65d", fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(read_file(dir / "writeonly.65d"), old_bytes);
  fs::permissions(dir / "writeonly.65d", fs::perms::owner_read, fs::perm_options::remove);

  run = vellacor({"-o", "-l0200", "prog.bin", "writeonly.65d"}, user);
  EXPECT_EQ(run.status, 0) << run.err;
  fs::permissions(dir / "writeonly.65d", fs::perms::owner_read, fs::perm_options::add);
  EXPECT_EQ(read_file(dir / "writeonly.65d"), expected_image({"-l0200", "p"}, {1, 2, 3}));
}

TEST_F(VellacorRun, FailedWriteIsAnErrorAndRemovesTheNewFile) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs a POSIX file size limit and /dev/full";
  write_file(dir / "prog.bin", Bytes{1, 2, 3});
  RunOptions limited;
  limited.file_size_limit = 4096;
  RunResult run = vellacor({"-l0200", "prog.bin"}, limited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't write 'prog.65d'.\r\n");
  EXPECT_FALSE(fs::exists(dir / "prog.65d"));

  // A file that was there before the run stays as it was, and no temporary file is left.
  write_file(dir / "kept.65d", Bytes{7});
  run = vellacor({"-o", "-l0200", "prog.bin", "kept.65d"}, limited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't write 'kept.65d'.\r\n");
  EXPECT_EQ(read_file(dir / "kept.65d"), Bytes{7});
  EXPECT_EQ(listing(), (std::vector<std::string>{"kept.65d", "prog.bin"}));

  if (fs::exists("/dev/full")) {
    run = vellacor({"-o", "-l0200", "prog.bin", "/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Vellacor: Can't write '/dev/full'.\r\n");
  }
}

// An image that replaces an older file on a file system that cannot hold both: the write
// fails, and the older file and the program are still there, byte for byte.
TEST_F(VellacorRun, ReplacingAFileOnAFullDiskKeepsIt) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs a POSIX file size limit";
  const Bytes program = program_bytes(50000);
  const Bytes old_bytes = program_bytes(55000);
  write_file(dir / "p.bin", program);
  write_file(dir / "old.65d", old_bytes);
  RunOptions limited;
  limited.file_size_limit = 60000;
  const RunResult run = vellacor({"-o", "-l0200", "p.bin", "old.65d"}, limited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't write 'old.65d'.\r\n");
  EXPECT_EQ(read_file(dir / "old.65d"), old_bytes);
  EXPECT_EQ(read_file(dir / "p.bin"), program);
  EXPECT_EQ(listing(), (std::vector<std::string>{"old.65d", "p.bin"}));

  TinyFileSystem tiny("64k");
  if (!tiny.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  write_file(tiny / "p.bin", program_bytes(40000));
  write_file(tiny / "old.65d", program_bytes(20000));
  // The messages go to files in the test's own folder, not to the full one.
  const std::string input = (tiny / "p.bin").string();
  const std::string output = (tiny / "old.65d").string();
  const RunResult full = vellacor({"-o", "-l0200", input, output});
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "Vellacor: Can't write '" + output + "'.\r\n");
  EXPECT_EQ(read_file(tiny / "p.bin"), program_bytes(40000));
  EXPECT_EQ(read_file(tiny / "old.65d"), program_bytes(20000));
  EXPECT_EQ(folder_listing(tiny.dir.path), (std::vector<std::string>{"old.65d", "p.bin"}));
}

// A failure at the last steps (the flush to the disk, the rename) keeps the old file and
// leaves no temporary file; a new output is not left half made under its name.
TEST_F(VellacorRun, FailuresAtTheEndKeepWhatWasThere) {
  if (vellacor_is_foreign() || strace_program().empty()) GTEST_SKIP() << "needs strace";
  const Bytes program = program_bytes(3000);
  write_file(dir / "prog.bin", program);
  const Bytes old_bytes = program_bytes(100000);
  for (const std::string inject : {"fsync:error=EIO", "rename:error=EIO"}) {
    SCOPED_TRACE(inject);
    write_file(dir / "old.65d", old_bytes);
    RunResult run = vellacor_traced(inject, {"-o", "-l0200", "prog.bin", "old.65d"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Vellacor: Can't write 'old.65d'.\r\n");
    EXPECT_EQ(read_file(dir / "old.65d"), old_bytes);
    EXPECT_EQ(listing(), (std::vector<std::string>{"old.65d", "prog.bin"}));
  }
  for (const std::string inject : {"fsync:error=EIO", "renameat2:error=EIO"}) {
    SCOPED_TRACE(inject);
    const RunResult run = vellacor_traced(inject, {"-l0200", "prog.bin", "new.65d"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Vellacor: Can't write 'new.65d'.\r\n");
    EXPECT_EQ(listing(), (std::vector<std::string>{"old.65d", "prog.bin"}));
  }
  // A file that takes a new output's name while the image is written is not replaced.
  const RunResult raced =
      vellacor_traced("renameat2:error=EEXIST", {"-l0200", "prog.bin", "n.65d"});
  EXPECT_EQ(raced.status, 1);
  EXPECT_EQ(raced.err, "Vellacor: Target file 'n.65d' exists. Use -o to overwrite\r\n");
  EXPECT_EQ(listing(), (std::vector<std::string>{"old.65d", "prog.bin"}));
}

// Killed before its image is complete, a run leaves the old file, or no file, under the
// output's name.
TEST_F(VellacorRun, KilledRunLeavesNoHalfWrittenOutput) {
  if (vellacor_is_foreign() || strace_program().empty()) GTEST_SKIP() << "needs strace";
  write_file(dir / "prog.bin", program_bytes(3000));
  const Bytes old_bytes = program_bytes(100000);
  write_file(dir / "old.65d", old_bytes);
  RunResult run = vellacor_traced("fsync:signal=SIGKILL", {"-o", "-l0200", "prog.bin", "old.65d"});
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(read_file(dir / "old.65d"), old_bytes);
  run = vellacor_traced("fsync:signal=SIGKILL", {"-l0200", "prog.bin", "new.65d"});
  EXPECT_NE(run.status, 0);
  EXPECT_FALSE(fs::exists(dir / "new.65d"));
}

TEST_F(VellacorRun, ReplacedFilesKeepTheirLinksAndPermissions) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs POSIX links and permission bits";
  const Bytes program = program_bytes(500);
  write_file(dir / "prog.bin", program);
  const Bytes image = expected_image({"-l0200", "p"}, program);

  // A link as output stays a link; the file it names gets the image.
  fs::create_directory(dir / "disks");
  write_file(dir / "disks/real.65d", Bytes{1, 2});
  fs::create_symlink("disks/real.65d", dir / "link.65d");
  RunResult run = vellacor({"-o", "-l0200", "prog.bin", "link.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::is_symlink(dir / "link.65d"));
  EXPECT_EQ(read_file(dir / "disks/real.65d"), image);
  EXPECT_EQ(folder_listing(dir / "disks"), std::vector<std::string>{"real.65d"});

  // The replaced file's permission bits, whatever the umask.
  write_file(dir / "shared.65d", Bytes{1});
  fs::permissions(dir / "shared.65d", static_cast<fs::perms>(0640));
  RunOptions masked;
  masked.umask = 077;
  run = vellacor({"-o", "-l0200", "prog.bin", "shared.65d"}, masked);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fs::status(dir / "shared.65d").permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(read_file(dir / "shared.65d"), image);

  // A new file gets what a plain create gives: 0666 less the umask.
  for (const auto& [mask, bits] : {std::pair{022, 0644}, std::pair{077, 0600}}) {
    const std::string name = "new" + std::to_string(mask) + ".65d";
    masked.umask = mask;
    run = vellacor({"-l0200", "prog.bin", name}, masked);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fs::status(dir / name).permissions(), static_cast<fs::perms>(bits)) << name;
  }
}

// In a folder that may not be written no temporary file can be made beside a file that may
// be: it is kept as it is, not written over in place, where a full disk or a killed run would
// leave it half written.
TEST_F(VellacorRun, WritableFileInAReadOnlyFolderIsKept) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs permission bits of an ordinary POSIX user";
  const Bytes program = program_bytes(500);
  write_file(dir / "prog.bin", program);
  fs::create_directory(dir / "locked");
  write_file(dir / "locked/out.65d", program_bytes(200000));
  fs::permissions(dir / "locked/out.65d", fs::perms::all);
  fs::permissions(dir / "locked", static_cast<fs::perms>(0555));
  RunOptions user;
  user.as_unprivileged_user = true;
  RunResult run = vellacor({"-o", "-l0200", "prog.bin", "locked/out.65d"}, user);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Vellacor: Can't write 'locked/out.65d': no temporary file can be made beside it "
            "(Permission denied), so it is left as it was.\r\n");
  EXPECT_EQ(read_file(dir / "locked/out.65d"), program_bytes(200000));
  run = vellacor({"-l0200", "prog.bin", "locked/new.65d"}, user);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't open 'locked/new.65d' for output.\r\n");
  EXPECT_EQ(folder_listing(dir / "locked"), std::vector<std::string>{"out.65d"});
  fs::permissions(dir / "locked", fs::perms::all);
}

// Where no temporary file can be made beside an existing output (no free inode on its file
// system), the old file is kept whole and the run fails, saying why; a name too long for the
// usual temporary name gets a shorter one, so that it is never written in place either.
TEST_F(VellacorRun, NoTemporaryFileKeepsTheOldFile) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs a POSIX file size limit and tmpfs";
  const Bytes program = program_bytes(50000);
  write_file(dir / "p.bin", program);
  const Bytes old_bytes = program_bytes(20000);
  const std::string long_name = std::string(240, 'n') + ".65d";  // 244 characters
  write_file(dir / long_name, old_bytes);
  RunOptions limited;
  limited.file_size_limit = 30000;
  RunResult run = vellacor({"-o", "-l0200", "p.bin", long_name}, limited);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't write '" + long_name + "'.\r\n");
  EXPECT_EQ(read_file(dir / long_name), old_bytes);
  EXPECT_EQ(listing(), (std::vector<std::string>{long_name, "p.bin"}));
  run = vellacor({"-o", "-l0200", "p.bin", long_name});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / long_name), expected_image({"-l0200", "p"}, program));

  TinyFileSystem tiny("256k,nr_inodes=8");
  if (!tiny.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  write_file(tiny / "old.65d", old_bytes);
  // Every inode and every block taken.
  for (int i = 0; i < 100; ++i) std::ofstream(tiny / ("inode" + std::to_string(i)));
  {
    std::ofstream filler(tiny / "inode0", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  const std::vector<std::string> before = folder_listing(tiny.dir.path);
  const std::string output = (tiny / "old.65d").string();
  run = vellacor({"-o", "-l0200", "p.bin", output});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't write '" + output +
                         "': no temporary file can be made beside it (No space left on device), so "
                         "it is left as it was.\r\n");
  EXPECT_EQ(read_file(tiny / "old.65d"), old_bytes);
  EXPECT_EQ(folder_listing(tiny.dir.path), before);
}

// A FIFO named as the output (with -o, as a device) is opened once, when the image is ready:
// its reader gets the whole image and one end.
TEST_F(VellacorRun, AFifoGetsTheImageOnce) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs POSIX FIFOs";
  const Bytes program = program_bytes(3000);
  write_file(dir / "prog.bin", program);
  make_fifo(dir / "fifo");
  FifoReader reader(dir / "fifo");
  RunOptions bounded;
  bounded.kill_after_ms = 20'000;
  const RunResult run = vellacor({"-o", "-l0200", "prog.bin", "fifo"}, bounded);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string got = reader.finish();
  EXPECT_EQ(Bytes(got.begin(), got.end()), expected_image({"-l0200", "p"}, program));
}

// Files that report no length but have content, as /proc's do, are read to their end.
TEST_F(VellacorRun, FilesThatReportNoLengthAreRead) {
  if (vellacor_is_foreign() || !fs::exists("/proc/version")) GTEST_SKIP() << "needs /proc";
  const Bytes content = read_file("/proc/version");
  ASSERT_FALSE(content.empty());
  const RunResult run = vellacor({"-l0200", "/proc/version", "version.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "version.65d"), expected_image({"-l0200", "p"}, content));
}

TEST_F(VellacorRun, DevicesAreWrittenButNotCut) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs /dev/null";
  write_file(dir / "prog.bin", Bytes{1, 2, 3});
  const RunResult run = vellacor({"-o", "-l0200", "prog.bin", "/dev/null"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

TEST_F(VellacorRun, ShortReadIsReported) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs Linux sysfs";
  // sysfs reports a page as the length of files that hold a few bytes.
  std::string input;
  for (const char* candidate :
       {"/sys/kernel/profiling", "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    std::error_code error;
    if (fs::file_size(candidate, error) > read_file(candidate).size() && !error) input = candidate;
  }
  if (input.empty()) GTEST_SKIP() << "no sysfs file that reads shorter than its length";
  const RunResult run = vellacor({"-l0200", input, "out.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't read '" + input + "'.\r\n");
  EXPECT_FALSE(fs::exists(dir / "out.65d"));
}

TEST_F(VellacorRun, InputFromAPipe) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs /dev/stdin";
  const Bytes program = program_bytes(6000);
  RunOptions piped;
  piped.standard_input.assign(program.begin(), program.end());
  RunResult run = vellacor({"-l0200", "/dev/stdin", "piped.65d"}, piped);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / "piped.65d"), expected_image({"-l0200", "p"}, program));

  const Bytes big = program_bytes(75666);
  piped.standard_input.assign(big.begin(), big.end());
  run = vellacor({"-l0200", "/dev/stdin", "big.65d"}, piped);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: input file is too big for floppy image!\r\n");
  EXPECT_FALSE(fs::exists(dir / "big.65d"));

  piped.standard_input.clear();
  run = vellacor({"-l0200", "/dev/stdin", "empty.65d"}, piped);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: input file is empty!\r\n");
  EXPECT_FALSE(fs::exists(dir / "empty.65d"));
}

TEST_F(VellacorRun, LongOutputNamesAreCut) {
  // A name longer than the 8191 characters kept is cut before it is used or reported.
  write_file(dir / "prog.bin", Bytes{1});
  const std::string given(9000, 'n');
  const RunResult run = vellacor({"-l0200", "prog.bin", given});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Can't open '" + std::string(8191, 'n') + "' for output.\r\n");
}

}  // namespace

namespace {

// Addresses that are not one to four hexadecimal digits are still read by the rules (the
// digits that begin them, at most four), and a warning names what each was read as.
TEST_F(VellacorRun, AddressesThatAreNotHexadecimalWarn) {
  const Bytes program = program_bytes(300);
  write_file(dir / "prog.bin", program);
  struct Case {
    std::vector<std::string> options;
    std::string warnings;
    std::vector<std::string> same_as;  // the options that make the same image
  };
  const Case cases[] = {
      {{"-l0x200"}, "Vellacor: warning: '-l0x200' read as load address $0000\r\n", {"-l0"}},
      {{"-lxyz"}, "Vellacor: warning: '-lxyz' read as load address $0000\r\n", {"-l0"}},
      {{"-l12345"}, "Vellacor: warning: '-l12345' read as load address $1234\r\n", {"-l1234"}},
      {{"-s$300"}, "Vellacor: warning: '-s$300' read as load address $0000\r\n", {"-l0"}},
      {{"-l0200", "-eZZ"},
       "Vellacor: warning: '-eZZ' read as execution address $0000\r\n",
       {"-l0200", "-e0"}},
      {{"-l0200", "-E2a0g"},
       "Vellacor: warning: '-E2a0g' read as execution address $02A0\r\n",
       {"-l0200", "-e2A0"}},
      {{"-l0200", "-eFFFF"}, "", {"-l0200", "-eFFFF"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-o", "prog.bin"});
    const RunResult run = vellacor(arguments);
    EXPECT_EQ(run.status, 0) << c.options.back();
    EXPECT_EQ(run.err, c.warnings);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> same = c.same_as;
    same.push_back("p");
    EXPECT_EQ(read_file(dir / "prog.65d"), expected_image(same, program)) << c.options.back();
  }
}

// A label longer than 64 lines of six is cut to them, and a warning says so.
TEST_F(VellacorRun, ALabelPast64LinesWarns) {
  const Bytes program = program_bytes(300);
  write_file(dir / "prog.bin", program);
  const std::string label(400, 'L');
  RunResult run = vellacor({"-l0200", "-n" + label, "prog.bin"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "Vellacor: warning: the label has 400 characters; its first 384 (64 lines of six) "
            "are kept\r\n");
  EXPECT_EQ(read_file(dir / "prog.65d"),
            expected_image({"-l0200", "-n" + label.substr(0, 384), "p"}, program));
  run = vellacor({"-o", "-l0200", "-n\"" + label.substr(0, 384) + "\"", "prog.bin"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "") << "64 lines are no cut";
}

// The extension is looked for in the input's own name: a dot in a folder's name is no
// extension, nor is the dot that begins a name.
TEST_F(VellacorRun, OutputNamedBesideTheInput) {
  fs::create_directory(dir / "d.a");
  write_file(dir / "d.a/b", Bytes{1, 2, 3});
  write_file(dir / ".x", Bytes{1, 2, 3});
  write_file(dir / "d.a/prog.bin", Bytes{1, 2, 3});
  for (const std::string input : {"d.a/b", ".x", "d.a/prog.bin"}) {
    const RunResult run = vellacor({"-l0200", input});
    EXPECT_EQ(run.status, 0) << input << run.err;
  }
  EXPECT_EQ(listing(), (std::vector<std::string>{".x", ".x.65d", "d.a"}));
  EXPECT_EQ(folder_listing(dir / "d.a"),
            (std::vector<std::string>{"b", "b.65d", "prog.65d", "prog.bin"}));
  EXPECT_EQ(read_file(dir / "d.a/b.65d"), expected_image({"-l0200", "p"}, {1, 2, 3}));
}

// A device's name is taken as an existing file's: it needs -o, and is then written as it is
// (standard output here, the image byte for byte).
TEST_F(VellacorRun, DevicesNeedOverwriteAsFilesDo) {
  if (vellacor_is_foreign()) GTEST_SKIP() << "needs /dev/stdout";
  const Bytes program = program_bytes(700);
  write_file(dir / "prog.bin", program);
  RunResult run = vellacor({"-l0200", "prog.bin", "/dev/stdout"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Vellacor: Target file '/dev/stdout' exists. Use -o to overwrite\r\n");
  EXPECT_EQ(run.out, "");
  run = vellacor({"-o", "-l0200", "prog.bin", "/dev/stdout"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Bytes image = expected_image({"-l0200", "p"}, program);
  EXPECT_EQ(Bytes(run.out.begin(), run.out.end()), image);
}

}  // namespace
