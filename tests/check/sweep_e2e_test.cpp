// vellacor-check under a hostile sweep (issue 36), as a user meets it: a run that a signal
// ends, or that ends with a write gate open, a stand-in ROM that opens none, a program that
// returns to the ROM's reset, main's whole int, keys that a program cannot see, a
// write-protected HFE disk, and the messages that must say what happened. The programs are a
// few bytes each, written here.
#include <gtest/gtest.h>
#include <signal.h>

#include <nlohmann/json.hpp>

#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir(VELLACOR_SOURCE_DIR);

std::string text_of(const fs::path& path) {
  const Bytes bytes = read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// At $0200: opens drive A's write gate with the head down, reads port A into $0300 (PA5 is the
// write-protect line), and sends $55 to the disk for ever.
const Bytes gate_program{0xA9, 0x7A, 0x8D, 0x02, 0xC0,                     // LDA #$7A; STA $C002
                         0xAD, 0x00, 0xC0, 0x8D, 0x00, 0x03,               // LDA $C000; STA $0300
                         0xAD, 0x10, 0xC0, 0x29, 0x02, 0xF0, 0xF9,         // wait for TDRE
                         0xA9, 0x55, 0x8D, 0x11, 0xC0, 0x4C, 0x0B, 0x02};  // send $55; again

class Sweep : public ToolsRun {
 protected:
  void SetUp() override {
    write_file(dir / "gate.bin", gate_program);
    ASSERT_EQ(vellacor({"-l0200", "gate.bin", "gate.65d"}).status, 0);
    ASSERT_EQ(vellacor({"-l0200", "gate.bin", "gate.hfe"}).status, 0);
    fs::copy_file(source_dir / "examples/greeting/greeting.bin", dir / "greeting.bin");
    ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "greeting.65d"}).status, 0);
  }
};

// Point 7: a signal that ends the run while the program writes saves no disk: the image, saved
// over itself, keeps every byte; the status is the signal's and the error says why.
TEST_F(Sweep, AnInterruptedRunSavesNoDisk) {
  const Bytes before = read_file(dir / "gate.65d");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    RunOptions options;
    options.signal = signal;
    options.signal_after_output = "  load: ";
    const RunResult run = check(
        {"--run", "100000000", "--save-disk", "gate.65d", "--json", "r.json", "gate.65d"}, options);
    EXPECT_EQ(run.status, 128 + signal) << run.out;
    EXPECT_EQ(run.err, "vellacor-check: 'gate.65d' not saved: the run was interrupted\n");
    EXPECT_EQ(read_file(dir / "gate.65d"), before);
    // The results for CI are written, and say so.
    EXPECT_EQ(nlohmann::json::parse(text_of(dir / "r.json"))["images"][0]["verdict"],
              "interrupted");
    EXPECT_EQ(folder_listing(dir.path).size(), 6u) << "a temporary file is left";
  }
}

// Point 8: a run whose end finds the write gate open says that the write was cut, in the
// report, the JSON (a note and the drive's "write_cut") and the JUnit file.
TEST_F(Sweep, AWriteCutByTheRunsEndIsNoted) {
  const RunResult run = check({"--run", "50000", "--save-disk", "saved.65d", "--json", "r.json",
                               "--junit", "r.xml", "gate.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  const std::string note =
      "drive A's write gate was still open when the run ended: the write to track 2 was cut off "
      "there, and the track may be torn";
  EXPECT_NE(run.out.find("  drive A: 1 track written: 2 (578 bytes)\n  note: " + note + "\n"),
            std::string::npos)
      << run.out;
  const nlohmann::json image = nlohmann::json::parse(text_of(dir / "r.json"))["images"][0];
  EXPECT_EQ(image["drives"][0]["write_cut"], 2);
  EXPECT_EQ(image["notes"], nlohmann::json::array({note}));
  EXPECT_NE(
      text_of(dir / "r.xml")
          .find("<property name=\"note\" value=\"drive A&apos;s write gate was still open when "
                "the run ended: the write to track 2 was cut off there, and the track may be "
                "torn\"/>"),
      std::string::npos);
  // A run that ends with the gate shut has nothing cut.
  const RunResult quiet = check({"--run", "50000", "--json", "q.json", "greeting.65d"});
  EXPECT_EQ(nlohmann::json::parse(text_of(dir / "q.json"))["images"][0]["drives"][0]["write_cut"],
            nullptr);
  EXPECT_EQ(quiet.out.find("write gate"), std::string::npos) << quiet.out;
}

// Point 9: the stand-in ROM sets port B's data before its direction, as the real ROMs do: for
// no cycle does port B read $00, which would open the write gate of drive C or D, and a program
// that never writes has a disk in drive C that nothing wrote.
TEST_F(Sweep, TheStandInRomOpensNoWriteGate) {
  ASSERT_EQ(vellacor({"-8", "-l0200", "greeting.bin", "greeting8.65d"}).status, 0);
  const struct {
    const char* image;
    std::size_t size;
  } cases[] = {{"greeting.65d", 92'160}, {"greeting8.65d", 295'680}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    write_file(dir / "c.65d", Bytes(c.size, 0));
    const RunResult run =
        check({"--drive-c", "c.65d", "--save-disk-c", "c-after.65d", "--json", "r.json", c.image});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("  drive C: nothing written\n"), std::string::npos) << run.out;
    const nlohmann::json drives =
        nlohmann::json::parse(text_of(dir / "r.json"))["images"][0]["drives"];
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[1]["tracks_written"], nlohmann::json::array());
    EXPECT_EQ(drives[1]["bytes_written"], 0);
    EXPECT_EQ(read_file(dir / "c-after.65d"), Bytes(c.size, 0));
  }
}

// Point 10: a program that jumps to the ROM's reset (as a cc65 program's main returns) ends
// there, with a note, and the screen it left, not the one the ROM would clear.
TEST_F(Sweep, AReturnToTheRomsResetIsNoted) {
  // LDA #'H'; STA $D085; LDA #'I'; STA $D086; JMP $FF00
  write_file(dir / "back.bin",
             Bytes{0xA9, 0x48, 0x8D, 0x85, 0xD0, 0xA9, 0x49, 0x8D, 0x86, 0xD0, 0x4C, 0x00, 0xFF});
  ASSERT_EQ(vellacor({"-l0200", "back.bin", "back.65d"}).status, 0);
  const RunResult run = check({"--run", "2000000", "--screen", "back.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  note: --run 2000000: the program stopped after 15 cycles: it returned "
                         "to the ROM's reset at $FF00 (as a cc65 program does when main returns), "
                         "which would clear the screen and boot again: the screen is as the "
                         "program left it\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\n     HI  "), std::string::npos) << run.out;
  // --fail-on-stop makes it a failure, as every stop.
  EXPECT_EQ(check({"--run", "2000000", "--fail-on-stop", "back.65d"}).status, 1);
}

// Point 12: --exit-code fails any int of main's but 0; the status is its low byte, and 1 where
// that is 0.
TEST_F(Sweep, EveryIntButZeroFromMainFails) {
  const struct {
    std::uint8_t low, high;
    int status;
    const char* line;
  } cases[] = {
      {0x00, 0x01, 1, "exit-code: the program exited with 256 (status 0) after 7 cycles"},
      {0x03, 0x00, 3, "exit-code: the program exited with 3 after 7 cycles"},
      {0x00, 0x00, 0, "exit-code: the program exited with 0 after 7 cycles"},
  };
  // LDA #low; LDX #high; JMP _exit; _exit: JMP _exit
  const std::string labels = "al 000207 ._exit\n";
  write_file(dir / "exit.lbl", Bytes(labels.begin(), labels.end()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    write_file(dir / "exit.bin",
               Bytes{0xA9, c.low, 0xA2, c.high, 0x4C, 0x07, 0x02, 0x4C, 0x07, 0x02});
    fs::remove(dir / "exit.65d");
    ASSERT_EQ(vellacor({"-l0200", "exit.bin", "exit.65d"}).status, 0);
    const RunResult run = check({"--symbols", "exit.lbl", "--exit-code", "exit.65d"});
    EXPECT_EQ(run.status, c.status) << run.out;
    EXPECT_NE(run.out.find(std::string("  ") + c.line + "\n"), std::string::npos) << run.out;
  }
}

// Point 13: a C1P program on the C2/C4 scans the keyboard with the other board's polarity and
// never sees a key: the keys are not reported typed, and the report says how many were read.
// On the C1P the same program reads them all.
TEST_F(Sweep, KeysAProgramCannotSeeAreNotTyped) {
  fs::copy_file(source_dir / "examples/keys/keys.bin", dir / "keys.bin");
  ASSERT_EQ(vellacor({"-8", "-l0200", "keys.bin", "keys8.65d"}).status, 0);
  ASSERT_EQ(vellacor({"-l0200", "keys.bin", "keys.65d"}).status, 0);
  RunResult run = check({"--time-limit", "1", "--type", "ADA\\r", "keys8.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("  type: \"ADA\\r\" not read: the program did not read the keyboard for "
                         "key 1 of 4 (\"A\") within 1 s (0 read)\n"),
            std::string::npos)
      << run.out;
  run = check({"--type", "ADA\\r", "--expect", "HELLO, ADA!", "keys.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  type: \"ADA\\r\" (4 keys, "), std::string::npos) << run.out;
}

// Point 5, the machine's side: the drive shows a write-protected HFE disk protected (PA5 reads
// 0) and writes nothing on it; a saved copy keeps the flag.
TEST_F(Sweep, AWriteProtectedHfeDiskIsShownProtected) {
  Bytes hfe = read_file(dir / "gate.hfe");
  hfe[20] = 0x00;  // the header's write-allowed byte
  write_file(dir / "protected.hfe", hfe);
  RunResult run = check({"--run", "50000", "--expect-memory", "0300=00/20", "--save-disk",
                         "copy.hfe", "protected.hfe"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  note: the HFE file is write-protected (its header's write-allowed "
                         "byte is 0): the drive shows the disk protected and writes nothing on "
                         "it\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("written"), std::string::npos) << run.out;
  EXPECT_EQ(read_file(dir / "copy.hfe"), hfe);
  EXPECT_EQ(read_file(dir / "protected.hfe"), hfe);
  // The same disk writable: PA5 reads 1, and the program writes.
  run = check({"--run", "50000", "--expect-memory", "0300=20/20", "gate.hfe"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  drive A: 1 track written: 2 "), std::string::npos) << run.out;
}

// Point 4, the checker's side: --save-disk over the image it reads holds the image's lock from
// the read to the save; a lock that another program holds longer than the wait is an error,
// and the image is left as it was.
TEST_F(Sweep, ASaveOverTheImageWaitsForAnotherWriter) {
  const Bytes before = read_file(dir / "gate.65d");
  const std::string held = "flock -x '" + (dir / "gate.65d").string() + "' sleep 8 & sleep 0.3";
  if (shell("command -v flock >/dev/null") != 0) GTEST_SKIP() << "flock(1) is not installed";
  ASSERT_EQ(shell(held), 0);
  const RunResult run = check({"--run", "50000", "--save-disk", "gate.65d", "gate.65d"});
  EXPECT_EQ(run.status, 2) << run.out;
  EXPECT_EQ(run.err,
            "vellacor-check: 'gate.65d' is being changed by another program, which held its lock "
            "for 5 s: try again when it is done\n");
  EXPECT_EQ(read_file(dir / "gate.65d"), before);
}

// Points 14 and 15, the checker's messages: each says what happened, in the user's terms.
TEST_F(Sweep, MessagesSayWhatHappened) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // a line of standard output, or "" for none
    std::string err;  // standard error, whole
  } cases[] = {
      // A disk image given as a tests file.
      {{"--tests", "greeting.65d", "greeting.65d"},
       2,
       "",
       "vellacor-check: --tests: 'greeting.65d' is not text: byte 1 is $00 (a tests file holds "
       "lines such as \"test NAME\" and the test's options)\nTry 'vellacor-check --help'.\n"},
      // No bytes: the form is said, not a symbol sought.
      {{"--set-memory", "10000=", "greeting.65d"},
       2,
       "",
       "vellacor-check: --set-memory needs ADDR=HEX: an address or a symbol, and bytes in "
       "hexadecimal (0C or 0C0D0E) or a word (w:1234)\nTry 'vellacor-check --help'.\n"},
      // Addresses past $FFFF.
      {{"--set-memory", "10000=00", "greeting.65d"},
       2,
       "",
       "vellacor-check: --set-memory: '10000' is past $FFFF: an address is 1 to 4 hexadecimal "
       "digits\nTry 'vellacor-check --help'.\n"},
      {{"--trace-from", "10000", "--trace", "t.txt", "greeting.65d"},
       2,
       "",
       "vellacor-check: --trace-from: '10000' is past $FFFF: an address is 1 to 4 hexadecimal "
       "digits\nTry 'vellacor-check --help'.\n"},
      // A mask that compares nothing.
      {{"--expect-memory", "0200=A2/00", "greeting.65d"},
       2,
       "",
       "vellacor-check: --expect-memory: the mask 00 compares no bit (leave the mask out to "
       "compare every bit)\nTry 'vellacor-check --help'.\n"},
      // A trace that never began.
      {{"--trace-from", "2200", "--trace", "t.txt", "--run", "10000", "greeting.65d"},
       0,
       "  trace: 0 lines (--trace-from: no instruction at $2200 ran after the program started)\n",
       ""},
      // A call that was made, to a routine that returned somewhere else.
      {{"--stop-on-brk", "--set-memory", "0300=A90448A9FF4860", "--call", "0300", "greeting.65d"},
       1,
       "  call: $0300 made, but it did not return: the program stopped after 22 cycles: a jump "
       "from $0306 to $0500, where RAM holds only zeros: BRK at $0500 (S is $26; the call pushed "
       "its return address at $0127-$0128)\n",
       ""},
      // --expect at the program's start.
      {{"--expect", "HELLO", "greeting.65d"},
       1,
       "  note: --expect looked at the screen as the program started, before it ran: give --run "
       "CYCLES or --until TEXT to let it run first\n",
       ""},
      // The program's own size beside the pages it loads.
      {{"greeting.65d"},
       0,
       "  program: tracks 1-1 load 253 bytes from $0200 to $02FC (35 up to the last that is not "
       "zero, at $0222)\n",
       ""},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    const RunResult run = check(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(run.err, c.err);
    if (!c.out.empty()) {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
  }
  // The note is given only where it would help: with --run the screen is the run's.
  EXPECT_EQ(check({"--run", "100000", "--expect", "HELLO", "greeting.65d"}).out.find("note:"),
            std::string::npos);
}

}  // namespace
