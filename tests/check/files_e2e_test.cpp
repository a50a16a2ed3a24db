// vellacor-check keeps every file it is given, as a user meets it: no output replaces an input
// or another output, a full file system or a name too long for a temporary file leaves the old
// file as it was, outputs are made only once the inputs are read, FIFOs and standard output get
// every byte once, and an interrupt ends a read that waits on a FIFO.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

class Files : public ToolsRun {
 protected:
  void SetUp() override {
    fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                  dir / "greeting.bin");
    ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "v.65d"}).status, 0);
    image = read_file(dir / "v.65d");
  }
  std::string text_of(const std::string& name) {
    const Bytes bytes = read_file(dir / name);
    return std::string(bytes.begin(), bytes.end());
  }
  Bytes image;
};

const std::string try_help = "\nTry 'vellacor-check --help'.\n";

// Issue 28, point 1: an output that is the same file as an input or as another output, under the
// same name, a link or another path, is a usage error that names both, before anything is written.
TEST_F(Files, NoOutputReplacesAnInputOrAnotherOutput) {
  fs::create_symlink("v.65d", dir / "link.65d");
  fs::create_hard_link(dir / "v.65d", dir / "hard.65d");
  fs::copy_file(dir / "v.65d", dir / "b.65d");
  const Bytes symbols{'a', 'l', ' ', '0', '2', '0', '0', ' ', '.', 's', '\n'};
  write_file(dir / "s.lbl", symbols);
  const Bytes serial{'h', 'i', '\n'};
  write_file(dir / "in.txt", serial);
  write_file(dir / "x", Bytes{'x'});
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::string image_is = ": they are the same file";
  const std::string outputs_are = " are the same file: each output needs a file of its own";
  std::vector<Case> cases = {
      {{"--run", "1000", "--trace", "v.65d", "v.65d"},
       "--trace 'v.65d' would replace the image 'v.65d'" + image_is},
      {{"--trace", "link.65d", "v.65d"},
       "--trace 'link.65d' would replace the image 'v.65d'" + image_is},
      {{"v.65d", "--junit", "hard.65d"},
       "--junit 'hard.65d' would replace the image 'v.65d'" + image_is},
      {{"--json", "./v.65d", "v.65d"},
       "--json './v.65d' would replace the image 'v.65d'" + image_is},
      {{"--serial-out", "v.65d", "v.65d"},
       "--serial-out 'v.65d' would replace the image 'v.65d'" + image_is},
      {{"--symbols", "s.lbl", "--json", "s.lbl", "v.65d"},
       "--json 's.lbl' would replace --symbols 's.lbl'" + image_is},
      {{"--serial-in", "in.txt", "--serial-out", "in.txt", "v.65d"},
       "--serial-out 'in.txt' would replace --serial-in 'in.txt'" + image_is},
      {{"--drive-b", "b.65d", "--json", "b.65d", "v.65d"},
       "--json 'b.65d' would replace --drive-b 'b.65d'" + image_is},
      {{"--drive-b", "b.65d", "--save-disk-b", "v.65d", "v.65d"},
       "--save-disk-b 'v.65d' would replace the image 'v.65d'" + image_is},
      {{"--junit", "x", "--json", "x", "v.65d"}, "--junit 'x' and --json 'x'" + outputs_are},
      {{"--trace", "t", "--serial-out", "t", "v.65d"},
       "--trace 't' and --serial-out 't'" + outputs_are},
  };
#ifdef VELLACOR_PNG
  cases.push_back({{"--screen-png", "v.65d", "v.65d"},
                   "--screen-png 'v.65d' would replace the image 'v.65d'" + image_is});
  cases.push_back({{"--screen-png-visible", "link.65d", "v.65d"},
                   "--screen-png-visible 'link.65d' would replace the image 'v.65d'" + image_is});
#endif
  const std::vector<std::string> before = folder_listing(dir.path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult run = check(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vellacor-check: " + c.message + try_help);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(read_file(dir / "v.65d"), image);
    EXPECT_EQ(read_file(dir / "s.lbl"), symbols);
    EXPECT_EQ(read_file(dir / "in.txt"), serial);
    EXPECT_EQ(folder_listing(dir.path), before);
  }
  // The outputs that may be their inputs: a disk saved over the image it was booted from, or
  // over the one its drive turned.
  RunResult saved = check({"--run", "1000", "--save-disk", "v.65d", "link.65d"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(read_file(dir / "v.65d"), image);
  saved = check({"--run", "1000", "--drive-b", "b.65d", "--save-disk-b", "b.65d", "v.65d"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(read_file(dir / "b.65d"), image);
}

// Issue 28, point 1: devices and standard output replace nothing, and may be named twice.
TEST_F(Files, StreamsMayBeNamedTwice) {
  const RunResult run = check({"--junit", "/dev/null", "--json", "/dev/null", "v.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// Issue 28, point 2: on a file system with no free inode (and no free block) no temporary file can
// be made beside the output: the old file stays as it was, and the run says why before it boots.
// With a name too long for the temporary file's usual name, a shorter one is made beside it.
TEST_F(Files, AFullFileSystemOrALongNameKeepsTheOldFile) {
  const std::string long_name = std::string(240, 'n') + ".65d";  // 244 characters
  const Bytes old_disk = program_bytes(20'000);
  write_file(dir / long_name, old_disk);
  RunOptions limited;
  limited.file_size_limit = 20'000;  // the saved disk is 92160 bytes
  RunResult run = check({"--save-disk", long_name, "v.65d"}, limited);
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_EQ(run.err, "vellacor-check: can't write '" + long_name + "': File too large\n");
  EXPECT_EQ(read_file(dir / long_name), old_disk);
  EXPECT_EQ(folder_listing(dir.path).size(), 3u) << "a temporary file is left";
  run = check({"--save-disk", long_name, "v.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_file(dir / long_name), image);

  TinyFileSystem tiny("256k,nr_inodes=8");
  if (!tiny.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  write_file(tiny / "old.65d", old_disk);
  write_file(tiny / "old.json", Bytes{'{', '}', '\n'});
  // Every inode and every block taken.
  for (int i = 0; i < 100; ++i) {
    std::ofstream(tiny / ("inode" + std::to_string(i)));
  }
  {
    std::ofstream filler(tiny / "inode0", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  const std::vector<std::string> before = folder_listing(tiny.dir.path);
  struct Case {
    std::string option;
    std::string name;
    Bytes old_bytes;
  };
  for (const Case& c : {Case{"--save-disk", "old.65d", old_disk},
                        Case{"--json", "old.json", Bytes{'{', '}', '\n'}}}) {
    SCOPED_TRACE(c.option);
    const std::string path = (tiny / c.name).string();
    run = check({c.option, path, "v.65d"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "vellacor-check: can't write '" + path +
                           "': no temporary file can be made beside it: No space left on device\n");
    EXPECT_EQ(run.out, "") << "nothing is booted";
    EXPECT_EQ(read_file(tiny / c.name), c.old_bytes);
    EXPECT_EQ(folder_listing(tiny.dir.path), before);
  }
}

// Issue 28, point 3: an output is made only once the inputs it depends on are read: a trace named
// for an image that cannot be read is not touched.
TEST_F(Files, OutputsAreMadeOnlyOnceTheInputsAreRead) {
  const Bytes kept{'k', 'e', 'e', 'p', '\n'};
  write_file(dir / "keep.txt", kept);
  RunResult run = check({"--trace", "keep.txt", "nothere.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't read 'nothere.65d': No such file or directory\n");
  EXPECT_EQ(read_file(dir / "keep.txt"), kept);
  // Read, the image is traced, and the trace replaces the file whole.
  run = check({"--trace", "keep.txt", "--run", "100", "v.65d"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(text_of("keep.txt").starts_with("         0 $0200  ")) << text_of("keep.txt");
}

// Issue 28, point 4: a FIFO output is opened once, when its bytes are ready: its reader gets every
// byte and one end, the report first.
TEST_F(Files, FifoOutputsGetEveryByteOnce) {
  RunOptions bounded;
  bounded.kill_after_ms = 20'000;
  const RunResult plain =
      check({"--run", "1000", "--json", "r.json", "--save-disk", "s.65d", "v.65d"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  struct Case {
    std::string option;
    std::string file;  // what the same run writes to a file
  };
  for (const Case& c :
       {Case{"--json", "r.json"}, Case{"--save-disk", "s.65d"}, Case{"--junit", ""}}) {
    SCOPED_TRACE(c.option);
    make_fifo(dir / "fifo");
    FifoReader reader(dir / "fifo");
    const RunResult run = check({"--run", "1000", c.option, "fifo", "v.65d"}, bounded);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, plain.out);
    const std::string got = reader.finish();
    if (c.file.empty()) {
      EXPECT_TRUE(got.starts_with("<?xml") && got.ends_with("</testsuite>\n")) << got;
    } else {
      EXPECT_EQ(got, text_of(c.file));
    }
    fs::remove(dir / "fifo");
  }
}

// Issue 28, point 4: an output that is standard output (under /dev/stdout, with standard output
// sent to a file) is written after the report, which it neither cuts nor writes over; the trace
// too, under that name as under `--trace -`.
TEST_F(Files, StandardOutputGetsTheOutputAfterTheReport) {
  for (const std::string option : {"--json", "--save-disk", "--serial-out", "--junit", "--trace"}) {
    SCOPED_TRACE(option);
    // The same run with the output to a file gives the report, and the file its bytes.
    const RunResult to_file = check({"--run", "1000", option, "out", "v.65d"});
    ASSERT_EQ(to_file.status, 0) << to_file.err;
    const RunResult run = check({"--run", "1000", option, "/dev/stdout", "v.65d"});
    EXPECT_EQ(run.status, 0) << run.err;
    ASSERT_TRUE(run.out.starts_with(to_file.out)) << run.out;
    const std::string after = run.out.substr(to_file.out.size());
    if (option == "--junit") {
      // Its times are the host's, another each run.
      EXPECT_TRUE(after.starts_with("<?xml") && after.ends_with("</testsuite>\n")) << after;
    } else {
      EXPECT_EQ(after, text_of("out"));
    }
  }
  const RunResult dash = check({"--run", "1000", "--trace", "-", "v.65d"});
  const RunResult named = check({"--run", "1000", "--trace", "/dev/stdout", "v.65d"});
  EXPECT_EQ(dash.status, 0) << dash.err;
  EXPECT_EQ(dash.out, named.out);
}

// Issue 28, point 16: SIGINT or SIGTERM ends a read that waits on a FIFO input (for a writer, or
// for its bytes) as an interrupt ends a run elsewhere: status 130 or 143, and results that fail.
TEST_F(Files, AnInterruptEndsAReadThatWaits) {
  struct Case {
    std::vector<std::string> arguments;
    int signal;
    std::string err;
    std::string out;
  };
  const std::string interrupted = "vellacor-check: interrupted while reading 'fifo'\n";
  const Case cases[] = {
      {{"--serial-in", "fifo", "v.65d"}, SIGINT, interrupted, ""},
      {{"--symbols", "fifo", "v.65d"}, SIGTERM, interrupted, ""},
      {{"--type-file", "fifo", "v.65d"}, SIGINT, interrupted, ""},
      {{"--rom", "fifo", "v.65d"}, SIGINT, interrupted, ""},
      {{"--drive-b", "fifo", "v.65d"}, SIGINT, interrupted, ""},
      {{"fifo"}, SIGINT, "", "fifo: interrupted while it was read\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    make_fifo(dir / "fifo");
    RunOptions options;
    options.signal = c.signal;
    options.signal_after_ms = 300;
    options.kill_after_ms = 10'000;
    std::vector<std::string> arguments{"--json", "r.json"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("v.65d");
    const RunResult run = check(arguments, options);
    EXPECT_EQ(run.status, 128 + c.signal);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    // The image the interrupt came before fails, the one after it was not checked.
    const nlohmann::json report = nlohmann::json::parse(text_of("r.json"));
    EXPECT_EQ(report["passed"], false);
    ASSERT_EQ(report["images"].size(), 2u);
    EXPECT_EQ(report["images"][0]["verdict"], "interrupted");
    EXPECT_EQ(report["images"][0]["passed"], false);
    EXPECT_EQ(report["images"][1]["verdict"], "skipped");
    fs::remove(dir / "fifo");
  }
}

// Issue 28, point 12: SIGINT before the first image is checked gives CI a failed result, not a
// passed empty one.
TEST_F(Files, AnInterruptBeforeTheFirstImageIsNoPass) {
  if (std::system("command -v python3 >/dev/null") != 0) {
    GTEST_SKIP() << "python3 is not installed: the XML is not parsed";
  }
  make_fifo(dir / "fifo");
  // The writer comes a second after the interrupt.
  const LateFifoWriter writer(dir / "fifo", 1300, "hello\n");
  RunOptions options;
  options.signal = SIGINT;
  options.signal_after_ms = 300;
  options.kill_after_ms = 10'000;
  const RunResult run = check({"--junit", "r.xml", "--serial-in", "fifo", "v.65d"}, options);
  EXPECT_EQ(run.status, 130);
  const std::string script =
      "import sys, xml.etree.ElementTree as ET\n"
      "suite = ET.parse(sys.argv[1]).getroot()\n"
      "print(suite.get('tests'), suite.get('failures'), suite.get('skipped'))\n"
      "for case in suite:\n"
      "    print(case.get('name'), [(part.tag, part.get('type')) for part in case])\n";
  EXPECT_EQ(python_output(dir.path, script, "r.xml"),
            "1 1 0\nv.65d [('failure', 'interrupted')]\n");
}

}  // namespace
