// vellacor-run as a user meets it: the built tool in a terminal of tmux's (Debian's tmux, 80
// by 30), keys sent to it with send-keys and its screen read with capture-pane, in a table of
// cases; and its command line, run as any program.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = VELLACOR_SOURCE_DIR;
const fs::path os65d_disk = fs::path(VELLACOR_TESTDATA_DIR) / "os65d/os65d-3.2-c1p.65d";

bool have_tmux() {
  return shell("command -v tmux >/dev/null 2>&1") == 0;
}

std::string quoted_for_shell(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A tmux server of the test's own (its socket in the test's folder), with one terminal of 80 by
// 30 that runs a shell command; ended with the test.
struct Tmux {
  fs::path folder;
  fs::path socket;
  explicit Tmux(const fs::path& in) : folder(in), socket(in / "tmux.socket") {}
  ~Tmux() { shell(tmux("kill-server") + " >/dev/null 2>&1"); }
  std::string tmux(const std::string& arguments) const {
    return "tmux -S " + quoted_for_shell(socket.string()) + " -f /dev/null " + arguments;
  }
  bool start(const std::string& command, int lines = 30) const {
    return shell(tmux("new-session -d -x 80 -y " + std::to_string(lines) + " -c " +
                      quoted_for_shell(folder.string()) + " " + quoted_for_shell(command))) == 0;
  }
  // Keys as send-keys names them ("Enter", "C-]"), or text sent as it is (-l).
  void keys(const std::string& names) const { shell(tmux("send-keys -t 0 " + names)); }
  void text(const std::string& text) const {
    shell(tmux("send-keys -t 0 -l " + quoted_for_shell(text)));
  }
  std::string screen() const {
    const RunResult run =
        run_program("/bin/sh", {"-c", tmux("capture-pane -p -t 0")}, in_folder(folder));
    return run.out;
  }
  // Waits at most `seconds` for the screen to show `text`; the screen as it was last.
  bool wait_for(const std::string& text, double seconds, std::string& last) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
      last = screen();
      if (last.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
};

// A step of a case: keys sent, text typed, a text awaited on the screen, or a signal sent to
// the tool.
struct Step {
  enum Kind { keys, text, wait, signal } kind;
  std::string value;
  double seconds = 10;
  int number = 0;  // the signal's
};
Step keys(const std::string& names) {
  return {Step::keys, names};
}
Step text(const std::string& typed) {
  return {Step::text, typed};
}
Step wait(const std::string& shown, double seconds = 10) {
  return {Step::wait, shown, seconds};
}
Step send_signal(int number) {
  return {Step::signal, {}, 0, number};
}

struct RunCase {
  std::string name;
  bool needs_os65d = false;
  // Makes the case's files in its folder (with the tools beside the test); returns false to
  // skip (a tool that builds the fixture is missing).
  std::function<bool(const fs::path&)> setup;
  std::string arguments;  // vellacor-run's, as a shell reads them
  std::vector<Step> steps;
  // What must hold once the tool has ended (the shell around it printed "status N").
  std::function<void(const fs::path&, const std::string&)> check = nullptr;
  int lines = 30;  // the terminal's, of 80 columns
};

std::string tool_command(const std::string& tool, const std::string& arguments) {
  return quoted_for_shell(tool) + " " + arguments;
}

bool make_image(const fs::path& folder, const std::string& options, const fs::path& program,
                const std::string& image) {
  return shell(quoted_for_shell(VELLACOR_BINARY) + " " + options + " " +
               quoted_for_shell(program.string()) + " " +
               quoted_for_shell((folder / image).string()) + " >/dev/null 2>&1") == 0;
}

bool have_cc65() {
  return shell("command -v ca65 >/dev/null 2>&1 && command -v ld65 >/dev/null 2>&1") == 0;
}

// tests/check/programs/writer.s assembled at $0200 and made into writer.65d: a program that
// writes 8 bytes of a sector through the drive's write gate and stops.
bool make_writer(const fs::path& dir) {
  if (!have_cc65()) return false;
  fs::copy_file(source / "tests/check/programs/writer.s", dir / "writer.s");
  fs::copy_file(source / "examples/routine/raw.cfg", dir / "raw.cfg");
  return shell("cd " + quoted_for_shell(dir.string()) +
               " && ca65 -g writer.s && ld65 -C raw.cfg -o writer.bin --dbgfile writer.dbg "
               "writer.o >/dev/null 2>&1") == 0 &&
         make_image(dir, "-l0200", dir / "writer.bin", "writer.65d");
}

// The greeting's image, and a terminal restored after the signal ends the tool with the
// status a shell gives a process that the signal ends.
RunCase restored_after(const std::string& name, int number, int status) {
  return {name,
          false,
          [](const fs::path& dir) {
            return make_image(dir, "-l0200", source / "examples/greeting/greeting.bin", "g.65d");
          },
          "--save-disk kept.65d g.65d",
          {wait("ELLO FROM VELLACOR"), send_signal(number)},
          [status](const fs::path& dir, const std::string& screen) {
            EXPECT_NE(screen.find("status " + std::to_string(status)), std::string::npos) << screen;
            EXPECT_EQ(read_file(dir / "kept.65d"), read_file(dir / "g.65d"))
                << "--save-disk is saved at a signal too";
          }};
}

const std::vector<RunCase>& run_cases() {
  static const std::vector<RunCase> cases = {
      {"TheGreetingsScreen",
       false,
       [](const fs::path& dir) {
         return make_image(dir, "-l0200", source / "examples/greeting/greeting.bin", "g.65d");
       },
       "g.65d",
       // The greeting begins at column 4, one before the first that a TV shows.
       {wait("ELLO FROM VELLACOR"), wait("C1P  1.00x  A○2  SHIFT LOCK  Ctrl-] for commands"),
        keys("C-]"), wait("q quit  r reset  p pause"), keys("q")},
       [](const fs::path&, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
       }},
      {"PlainAscii",
       false,
       [](const fs::path& dir) {
         return make_image(dir, "-l0200", source / "examples/greeting/greeting.bin", "g.65d");
       },
       "--ascii g.65d",
       {wait("ELLO FROM VELLACOR"), wait("C1P  1.00x  A-2  SHIFT LOCK"), keys("C-] q")},
       [](const fs::path&, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
       }},
      // All of video RAM: the column left of the TV's picture, which holds the greeting's H.
      {"TheWholeScreen",
       false,
       [](const fs::path& dir) {
         return make_image(dir, "-l0200", source / "examples/greeting/greeting.bin", "g.65d");
       },
       "--whole-screen g.65d",
       {wait("HELLO FROM VELLACOR"), keys("C-] q")},
       [](const fs::path&, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
       },
       // The C1P's 32 lines of video RAM and the status line.
       33},
      // A file typed as the checker types it: each line end one RETURN, a lower-case letter
      // with SHIFT LOCK up (keys from the terminal type capitals while it is down).
      {"AFileTypedOnceTheProgramStarts",
       false,
       [](const fs::path& dir) {
         write_file(dir / "name.txt", {'a', 'd', 'a', '\n'});
         return make_image(dir, "-l0200", source / "examples/keys/keys.bin", "keys.65d");
       },
       "--type-file name.txt keys.65d",
       {wait("HELLO, ada!"), keys("C-] q")},
       [](const fs::path&, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
       }},
      {"ACc65ProgramReadsTheKeys",
       false,
       [](const fs::path& dir) {
         return make_image(dir, "-l0200", source / "examples/keys/keys.bin", "keys.65d");
       },
       "keys.65d",
       // SHIFT LOCK down: letters are capitals; Backspace is RUBOUT, which cgetc gives as $7F and
       // the program ignores.
       {wait("NAME?"), text("ada"), wait("NAME? ADA"), keys("Enter"), wait("HELLO, ADA!"),
        keys("C-] q")},
       [](const fs::path&, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
       }},
      {"Os65dUnlockedALinePutAndSavedAtQuit",
       true,
       [](const fs::path& dir) {
         fs::copy_file(os65d_disk, dir / "os65d.65d");
         fs::permissions(dir / "os65d.65d", fs::perms::owner_write, fs::perm_options::add);
         return true;
       },
       "os65d.65d",
       {wait("Your Selection?", 30), text("2"), keys("Enter"), wait("OK", 20), text("NEW"),
        keys("Enter"), text("10 PRINT \"SAVED BY VELLACOR-RUN\""), keys("Enter"),
        text("DISK!\"PU TRACE\""), keys("Enter"), wait("written A", 20), wait("A○", 20),
        keys("C-] q"), wait("Drive A's disk was written: save it as"), text("saved.65d"),
        keys("Enter"), wait("status 0")},
       [](const fs::path& dir, const std::string& screen) {
         EXPECT_NE(screen.find("vellacor-run: saved drive A's disk to 'saved.65d'"),
                   std::string::npos)
             << screen;
         EXPECT_EQ(read_file(dir / "os65d.65d"), read_file(os65d_disk)) << "the image is unchanged";
         const RunResult list =
             run_program(VELLACOR_DISK_BINARY, {"list", "saved.65d", "TRACE"}, in_folder(dir));
         EXPECT_EQ(list.status, 0) << list.err;
         EXPECT_NE(list.out.find(" 10 PRINT \"SAVED BY VELLACOR-RUN\""), std::string::npos)
             << list.out;
       }},
      {"TheSerialConsoleEchoes",
       false,
       [](const fs::path& dir) {
         return make_image(dir, "-8 -l0200", source / "tests/check/programs/serial_fc00.bin",
                           "serial.65d");
       },
       "--machine serial --serial-out sent.txt serial.65d",
       {wait("READY"), wait("serial-console system"), text("hello"), keys("Enter"), wait("hello"),
        wait("OK"), keys("C-] q")},
       [](const fs::path& dir, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
         const Bytes sent = read_file(dir / "sent.txt");
         EXPECT_EQ(std::string(sent.begin(), sent.end()), "READY\r\nhello\r\nOK\r\n");
       }},
      {"ABrkIntoZeroedRamIsReportedAndTheSessionGoesOn",
       false,
       [](const fs::path& dir) {
         write_file(dir / "crash.bin", {0x4C, 0x00, 0x05});  // JMP $0500
         return make_image(dir, "-l0200", dir / "crash.bin", "crash.65d");
       },
       "crash.65d",
       {wait("stopped  A○2  SHIFT LOCK  BRK at $0500 in zeroed RAM: Ctrl-] r resets"),
        keys("C-] r"), wait("  reset"), wait("BRK at $0500"), keys("C-] p"), wait("paused"),
        keys("C-] q")},
       [](const fs::path&, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
       }},
      {"ATerminalTooSmallIsToldSo",
       false,
       [](const fs::path& dir) {
         return make_image(dir, "-8 -l0200", source / "examples/greeting/greeting.bin", "g8.65d");
       },
       "g8.65d",
       // The C2/C4's 32 lines (of 32 columns, as the program leaves its control register) and
       // the status line want 33.
       {wait("The terminal is 80x30;"), wait("this screen needs 32x33:"), keys("C-] q")},
       [](const fs::path&, const std::string& screen) {
         EXPECT_NE(screen.find("status 0"), std::string::npos) << screen;
       }},
      restored_after("RestoredAfterSigterm", SIGTERM, 143),
      restored_after("RestoredAfterSigint", SIGINT, 130),
      restored_after("RestoredAfterSighup", SIGHUP, 129),
      // A save at quit that fails is said and asked again; a file that exists is replaced only
      // when the person says so; what is saved is the disk as the checker saves it.
      {"ASaveAtQuitThatFailsIsAskedAgainAndAFileReplacedOnlyWhenSaid",
       false,
       [](const fs::path& dir) {
         write_file(dir / "old.65d", {'o', 'l', 'd'});
         return make_writer(dir);
       },
       "writer.65d",
       {wait("written A", 20), keys("C-] q"), wait("Drive A's disk was written: save it as"),
        text("no-such-folder/x.65d"), keys("Enter"),
        // The status line of 80 columns keeps the end of the reason, and the question.
        wait(": No such file or directory; save it as (Enter: not saved): _"), text("old.65d"),
        keys("Enter"), wait("'old.65d' exists: replace it? (y/n)"), text("n"), keys("Enter"),
        wait("Drive A's disk was written: save it as"), text("old.65d"), keys("Enter"),
        wait("'old.65d' exists: replace it? (y/n)"), text("y"), keys("Enter")},
       [](const fs::path& dir, const std::string& screen) {
         EXPECT_NE(screen.find("vellacor-run: can't save drive A's disk to "
                               "'no-such-folder/x.65d': "),
                   std::string::npos)
             << screen;
         EXPECT_NE(screen.find("vellacor-run: saved drive A's disk to 'old.65d'"),
                   std::string::npos)
             << screen;
         EXPECT_NE(screen.find("status 1"), std::string::npos)
             << "a save that failed is an error, though a later one was made\n"
             << screen;
         // What the checker saves of the same program, stopped where it is done.
         const RunResult check =
             run_program(VELLACOR_CHECK_BINARY,
                         {"--symbols", "writer.dbg", "--until-pc", "done", "--run", "2000000",
                          "--save-disk", "checked.65d", "writer.65d"},
                         in_folder(dir));
         ASSERT_EQ(check.status, 0) << check.out << check.err;
         EXPECT_EQ(read_file(dir / "old.65d"), read_file(dir / "checked.65d"));
         EXPECT_NE(read_file(dir / "old.65d"), read_file(dir / "writer.65d"));
         EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
       }},
  };
  return cases;
}

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class LiveInTmux : public testing::TestWithParam<RunCase> {};

TEST_P(LiveInTmux, AsAPersonUsesIt) {
  const RunCase& c = GetParam();
  if (!have_tmux()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  if (c.needs_os65d && !fs::exists(os65d_disk)) {
    GTEST_SKIP() << "needs the OS65D 3.2 disk at " << os65d_disk;
  }
  TempDir dir;
  if (!c.setup(dir.path)) GTEST_SKIP() << "its fixture could not be made";
  // The shell around the tool: the terminal's settings before and after, the tool's pid for a
  // signal, its status, and whether the settings came back.
  const std::string script =
      "stty -g > before.stty; sh -c 'echo $$ > tool.pid; exec " +
      tool_command(VELLACOR_RUN_BINARY, c.arguments) +
      "'; status=$?; stty -g > after.stty; echo \"status $status\"; "
      "if cmp -s before.stty after.stty; then echo TERMINAL RESTORED; fi; sleep 60";
  Tmux tmux(dir.path);
  ASSERT_TRUE(tmux.start(script, c.lines));
  std::string screen;
  for (const Step& step : c.steps) {
    switch (step.kind) {
      case Step::keys: tmux.keys(step.value); break;
      case Step::text: tmux.text(step.value); break;
      case Step::wait:
        ASSERT_TRUE(tmux.wait_for(step.value, step.seconds, screen))
            << "the screen does not show \"" << step.value << "\":\n"
            << screen;
        break;
      case Step::signal: {
        std::ifstream pid_file(dir / "tool.pid");
        pid_t pid = 0;
        pid_file >> pid;
        ASSERT_GT(pid, 0);
        ASSERT_EQ(kill(pid, step.number), 0);
        break;
      }
    }
  }
  ASSERT_TRUE(tmux.wait_for("status ", 20, screen)) << screen;
  ASSERT_TRUE(tmux.wait_for("TERMINAL RESTORED", 5, screen)) << screen;
  // The alternate screen is gone: the shell's lines are where they were.
  EXPECT_EQ(screen.find("Ctrl-]"), std::string::npos) << screen;
  if (c.check) c.check(dir.path, screen);
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveInTmux, testing::ValuesIn(run_cases()),
                         [](const testing::TestParamInfo<RunCase>& info) {
                           return info.param.name;
                         });

// The command line, run as any program.
class LiveCommandLine : public ToolsRun {
 protected:
  RunResult run(const std::vector<std::string>& arguments) {
    return run_program(VELLACOR_RUN_BINARY, arguments, in_folder(dir.path));
  }
};

TEST_F(LiveCommandLine, UsageErrorsNameTheToolAndTheCheckersOwnWords) {
  ASSERT_EQ(
      vellacor({"-l0200", (source / "examples/greeting/greeting.bin").string(), "g.65d"}).status,
      0);
  struct Error {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Error errors[] = {
      {{}, "no image named"},
      {{"--ram", "99", "g.65d"}, "--ram needs a size in KiB from 1 to 48"},
      {{"--machine", "pet", "g.65d"}, "--machine needs c1p, c2c4, serial or 400"},
      {{"--clock=1", "g.65d"}, "--clock needs a frequency in Hz from 100000 to 10000000"},
      {{"--speed", "0", "g.65d"}, "--speed needs a number from 0.1 to 100, or max"},
      {{"--speed", "fast", "g.65d"}, "--speed needs a number from 0.1 to 100, or max"},
      {{"--chargen", "g.65d", "g.65d"}, "unknown option '--chargen'"},
      {{"--ascii=1", "g.65d"}, "--ascii takes no value"},
      {{"--type", "a~", "g.65d"}, "--type: '~' cannot be typed on the OSI keyboard"},
      {{"--serial-out", "g.65d", "g.65d"},
       "--serial-out 'g.65d' would replace the image 'g.65d': they are the same file"},
      {{"--save-disk-b", "b.65d", "g.65d"},
       "--save-disk-b needs a disk in drive B: a second image, or --drive-b"},
      {{"--drive-b", "g.65d", "g.65d", "g.65d"},
       "drive B is given twice: as an image and with --drive-b"},
      {{"a", "b", "c", "d", "e"}, "at most four images: one for each of drives A, B, C and D"},
      {{"--basic", "g.65d", "g.65d"},
       "--basic needs a dump of the 8192 bytes at $A000-$BFFF; 'g.65d' is 92160 bytes"},
  };
  for (const Error& error : errors) {
    const RunResult result = run(error.arguments);
    EXPECT_EQ(result.status, 2) << error.message;
    EXPECT_EQ(result.err, "vellacor-run: " + error.message + "\nTry 'vellacor-run --help'.\n");
    EXPECT_EQ(result.out, "");
    // The shared options say what vellacor-check says of them.
    if (error.message.starts_with("--ram") || error.message.starts_with("--machine") ||
        error.message.starts_with("--basic") || error.message.starts_with("--type")) {
      const RunResult checked = check(error.arguments);
      EXPECT_EQ(checked.err,
                "vellacor-check: " + error.message + "\nTry 'vellacor-check --help'.\n");
    }
  }
  const RunResult missing = run({"--rom", "no-such.rom", "g.65d"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vellacor-run: can't read 'no-such.rom': No such file or directory\n");
}

TEST_F(LiveCommandLine, ItNeedsATerminalAndTellsAnImageThatIsNone) {
  ASSERT_EQ(
      vellacor({"-l0200", (source / "examples/greeting/greeting.bin").string(), "g.65d"}).status,
      0);
  write_file(dir / "short.65d", Bytes(100, 0));
  RunResult result = run({"short.65d"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "vellacor-run: 'short.65d' is not a disk image: 92160 bytes (5.25-inch) or 295680 "
            "bytes (8-inch) expected, or an HFE file\n");
  result = run({"g.65d"});
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err,
            "vellacor-run: standard input and output must be a terminal: the machine runs live "
            "in it (vellacor-check runs one from a script)\n");
  EXPECT_EQ(read_file(dir / "g.65d").size(), 92160u) << "the image untouched";
  const RunResult help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: vellacor-run [OPTION]... [--] IMAGE"));
  EXPECT_EQ(run({"--version"}).out, "vellacor-run 1.0\n");
}

}  // namespace
