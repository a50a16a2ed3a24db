// vellacor-check on every OSI disk machine as a user meets it: ROMs and BASIC of our own
// (tests/check/roms), a program that talks to the serial port (tests/check/programs), disks
// that vellacor makes or that the test lays out, and the serial-console system's terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "sim/rom.h"
#include "sim/sim.h"
#include "tests/support/test_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

const fs::path fixtures = fs::path(VELLACOR_SOURCE_DIR) / "tests/check";

class Machines : public ToolsRun {
 protected:
  void SetUp() override {
    for (const char* name :
         {"roms/basic.bin", "roms/monitor_basic.bin", "roms/monitor_line_end.bin",
          "roms/monitor_never.bin", "programs/serial_f000.bin", "programs/serial_fc00.bin"}) {
      fs::copy_file(fixtures / name, dir / fs::path(name).filename());
    }
    fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                  dir / "greeting.bin");
    ASSERT_EQ(vellacor({"-l0200", "greeting.bin", "greeting.65d"}).status, 0);
    ASSERT_EQ(vellacor({"-8", "-l0200", "greeting.bin", "greeting8.65d"}).status, 0);
  }
  // A disk that is not in Vellacor's layout: track 0 holds `code` for $2200.
  void write_track0_disk(const std::string& name, DiskFormat format, const Bytes& code) {
    Bytes image(format == DiskFormat::five_inch ? 92160 : 295680, 0);
    image[0] = 0x22;
    image[2] = 0x01;
    std::copy(code.begin(), code.end(), image.begin() + 3);
    write_file(dir / name, image);
  }
  // The report from its boot line on.
  // The report from the boot on, up to the last instructions that a failed run ends with.
  static std::string from_boot(const std::string& out) {
    std::size_t at = out.find("  boot: ");
    if (at == std::string::npos) at = out.find("  boot failed");
    const std::string report = at == std::string::npos ? out : out.substr(at);
    return report.substr(0, report.find("  last 16 instructions"));
  }
};

const std::string c1p_blank = std::string(32, ' ');

// The committed binaries are what ca65 makes of their sources.
TEST_F(Machines, FixturesMatchTheirSources) {
  if (std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") != 0) {
    GTEST_SKIP() << "ca65 is not installed (apt-get install cc65): the binaries are not compared";
  }
  struct Build {
    const char* source;
    const char* defines;
    const char* binary;
  };
  for (const Build& b :
       {Build{"roms/basic.s", "", "roms/basic.bin"},
        Build{"roms/monitor.s", "-D CALLS_BASIC", "roms/monitor_basic.bin"},
        Build{"roms/monitor.s", "-D LINE_END", "roms/monitor_line_end.bin"},
        Build{"roms/monitor.s", "-D NEVER", "roms/monitor_never.bin"},
        Build{"programs/serial.s", "-D 'PORT=$F000'", "programs/serial_f000.bin"},
        Build{"programs/serial.s", "-D 'PORT=$FC00'", "programs/serial_fc00.bin"}}) {
    const std::string object = (dir / "built.o").string();
    const std::string built = (dir / "built.bin").string();
    const std::string command = std::string("ca65 ") + b.defines + " '" +
                                (fixtures / b.source).string() + "' -o '" + object +
                                "' && ld65 -t none -o '" + built + "' '" + object + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(read_file(built), read_file(fixtures / b.binary)) << b.binary;
  }
}

// The C1P's monitor prints its prompt through BASIC's screen routine: without the BASIC ROM it
// stops in the empty socket, with it the prompt shows and D boots the disk, on both sizes.
TEST_F(Machines, AMonitorThatCallsBasicNeedsTheBasicRom) {
  RunResult run = check({"--rom", "monitor_basic.bin", "greeting.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(from_boot(run.out),
            "  boot failed after 0.007 s (C1P with 32 KiB, its own ROM): execution entered $BF2D, "
            "in the empty BASIC ROM socket at $A000-$BFFF (give the machine's BASIC ROM with "
            "--basic)\n"
            "  result: does not boot\n");
  for (const std::vector<std::string>& image :
       {std::vector<std::string>{"greeting.65d"}, {"--machine", "c1p", "greeting8.65d"}}) {
    std::vector<std::string> arguments{
        "--rom",  "monitor_basic.bin", "--basic",   "basic.bin", "--run",
        "100000", "--expect",          "D/C/W/M ?", "--expect",  "HELLO FROM VELLACOR"};
    arguments.insert(arguments.end(), image.begin(), image.end());
    run = check(arguments);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("(C1P with 32 KiB, its own ROM, BASIC ROM)\n"), std::string::npos)
        << run.out;
  }
}

// D is pressed and let go by turns until the drive starts: a prompt that runs over a line end
// and a keyboard routine that wants five steady scans and no release first boot too.
TEST_F(Machines, DIsGivenWhereverThePromptIs) {
  for (const std::vector<std::string>& image :
       {std::vector<std::string>{"greeting.65d"}, {"--machine", "c1p", "greeting8.65d"}}) {
    std::vector<std::string> arguments{"--rom", "monitor_line_end.bin", "--run", "100000",
                                       "--screen"};
    arguments.insert(arguments.end(), image.begin(), image.end());
    const RunResult run = check(arguments);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("\n    HELLO FROM VELLACOR         \n" + c1p_blank + "\n" +
                           std::string(28, ' ') + "D/C/\nW/M ?" + std::string(27, ' ') + "\n"),
              std::string::npos)
        << run.out;
  }
}

TEST_F(Machines, ARomThatNeverStartsTheDriveShowsItsScreen) {
  const RunResult run = check({"--rom", "monitor_never.bin", "greeting.65d"});
  EXPECT_EQ(run.status, 1);
  std::string screen;
  for (int line = 0; line < 6; ++line) screen += c1p_blank + "\n";
  screen += std::string(28, ' ') + "D/C/\nW/M ?" + std::string(27, ' ') + "\n";
  EXPECT_EQ(from_boot(run.out),
            "  boot failed after 10.000 s (C1P with 32 KiB, its own ROM): the ROM never started "
            "the drive; its screen shows:\n" +
                screen + "  result: does not boot\n");
  EXPECT_EQ(run.err, "");
}

// Every form of the report carries the screen whenever the printed one does: the JSON's
// screen.text and the JUnit testcase's system-out hold what the failed boot printed.
TEST_F(Machines, TheResultsForCiCarryTheScreenOfAFailedBoot) {
  // The ROM never starts the drive; the ROM boots a disk whose track 2 has no sector 1, with
  // --screen.
  Bytes broken = read_file(dir / "greeting.65d");
  std::fill_n(broken.begin() + 2 * 2304, 2304, 0);
  write_file(dir / "broken.65d", broken);
  struct Case {
    std::vector<std::string> arguments;
    const char* failure;
  };
  for (const Case& c :
       {Case{{"--rom", "monitor_never.bin", "greeting.65d"}, "never started"},
        Case{{"--rom", "monitor_line_end.bin", "--screen", "broken.65d"}, "no sector 1"}}) {
    std::vector<std::string> arguments{"--json", "r.json", "--junit", "r.xml"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const RunResult run = check(arguments);
    EXPECT_EQ(run.status, 1) << run.out;
    ASSERT_NE(run.out.find(c.failure), std::string::npos) << run.out;
    // The printed screen: the lines before the result's, or after "screen:".
    const std::size_t screen_at = run.out.find("  screen:\n");
    const std::size_t first =
        screen_at != std::string::npos ? screen_at + 10 : run.out.find("shows:\n") + 7;
    const std::size_t last =
        screen_at != std::string::npos ? run.out.find("  last 16 ") : run.out.find("  result: ");
    const std::string printed = run.out.substr(first, last - first);
    ASSERT_NE(printed.find("D/C/"), std::string::npos) << run.out;
    const Bytes json_bytes = read_file(dir / "r.json");
    const std::string json(json_bytes.begin(), json_bytes.end());
    const nlohmann::json report = nlohmann::json::parse(json);
    std::string from_json;
    for (const auto& line : report["images"][0]["screen"]["text"]) {
      from_json += line.get<std::string>() + "\n";
    }
    EXPECT_EQ(from_json, printed);
    // JUnit's system-out: the notes and problems, then the screen.
    const Bytes xml_bytes = read_file(dir / "r.xml");
    const std::string xml(xml_bytes.begin(), xml_bytes.end());
    const std::size_t out_at = xml.find("<system-out>");
    ASSERT_NE(out_at, std::string::npos) << xml;
    EXPECT_NE(xml.find(printed + "</system-out>", out_at), std::string::npos) << xml;
  }
}

// A disk that starts ROM BASIC at its cold start ($BD11) runs with the stand-in ROM and a
// BASIC ROM: BASIC prints through the stand-in's output entry and reads keys through its input
// entry, on the C1P and the C2/C4.
TEST_F(Machines, ADiskThatStartsRomBasicRunsWithTheStandin) {
  const Bytes jump_to_basic{0x4C, 0x11, 0xBD};
  write_track0_disk("basic.65d", DiskFormat::five_inch, jump_to_basic);
  write_track0_disk("basic8.65d", DiskFormat::eight_inch, jump_to_basic);
  struct Case {
    const char* image;
    const char* machine;
  };
  for (const Case& c :
       {Case{"basic.65d", "C1P with 32 KiB"}, Case{"basic8.65d", "C2/C4 with 40 KiB"}}) {
    SCOPED_TRACE(c.image);
    RunResult run = check({"--basic", "basic.bin", "--when", "OUR BASIC", "--wait", "0.1", "--type",
                           "HI\\r", "--expect", "HI", c.image});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(std::string(" (") + c.machine + ", stand-in ROM, BASIC ROM)\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  type: \"HI\\r\" (3 keys, 0.350 s)\n  expect: \"HI\" shown\n"),
              std::string::npos)
        << run.out;
    // Without it the cold start is in the empty socket (above the RAM: the C2/C4's 48 KiB
    // would hold it).
    run = check({"--ram", "40", "--run", "1000", "--expect", "OUR BASIC", c.image});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("  run: 3 of 1000 cycles\n"
                           "  problem: --run 1000: the program stopped after 3 cycles: execution "
                           "entered $BD11, in the empty BASIC ROM socket at $A000-$BFFF (give the "
                           "machine's BASIC ROM with --basic)\n"),
              std::string::npos)
        << run.out;
  }
}

TEST_F(Machines, BasicRomsAndRamThatDoNotFit) {
  write_file(dir / "short.bin", Bytes(4096, 0xEA));
  struct Wrong {
    std::vector<std::string> arguments;
    const char* message;
  };
  const Wrong wrongs[] = {
      {{"--basic", "short.bin"},
       "--basic needs a dump of the 8192 bytes at $A000-$BFFF; 'short.bin' is 4096 bytes"},
      {{"--basic", "basic.bin", "--ram", "41"},
       "--ram is at most 40 KiB with --basic: the BASIC ROM is at $A000-$BFFF"},
      {{"--ram", "48", "--basic", "basic.bin"},
       "--ram is at most 40 KiB with --basic: the BASIC ROM is at $A000-$BFFF"},
      {{"--basic", "basic.bin", "--machine", "serial"},
       "--basic: the serial-console system has no BASIC ROM socket"},
      {{"--basic", "basic.bin", "--machine", "400"},
       "--basic: the OSI 400 has no BASIC ROM socket"},
      {{"--machine", "c3"}, "--machine needs c1p, c2c4, serial or 400"},
      {{"--machine", "400", "--type", "\\xC1"},
       "--type: \\xC1 cannot be typed on the OSI 400's ASCII keyboard (7 bits)"},
      {{"--clock", "99999"}, "--clock needs a frequency in Hz from 100000 to 10000000"},
      {{"--clock", "10000001"}, "--clock needs a frequency in Hz from 100000 to 10000000"},
      {{"--baud", "49"}, "--baud needs a rate from 50 to 50000"},
      {{"--baud", "50001"}, "--baud needs a rate from 50 to 50000"},
      {{"--serial-out", "out.txt", "greeting8.65d"}, "--serial-out takes one image"},
  };
  for (const Wrong& wrong : wrongs) {
    std::vector<std::string> arguments = wrong.arguments;
    arguments.push_back("greeting.65d");
    const RunResult run = check(arguments);
    EXPECT_EQ(run.status, 2) << wrong.message;
    EXPECT_TRUE(run.err.starts_with("vellacor-check: " + std::string(wrong.message) + "\n"))
        << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(dir / "out.txt"));
  const RunResult missing = check({"--serial-in", "none.txt", "greeting.65d"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "vellacor-check: can't read 'none.txt': No such file or directory\n");
  // 40 KiB and a BASIC ROM is a real machine.
  const RunResult forty = check({"--basic", "basic.bin", "--ram", "40", "greeting.65d"});
  EXPECT_EQ(forty.status, 0) << forty.out;
  EXPECT_NE(forty.out.find("(C1P with 40 KiB, stand-in ROM, BASIC ROM)"), std::string::npos);
}

// The C1P has 32 KiB unless told otherwise: a program that loads past it gets a problem that
// names the range and the --ram that holds it.
TEST_F(Machines, AProgramThatLoadsPastTheRam) {
  write_file(dir / "big.bin", program_bytes(33000));
  ASSERT_EQ(vellacor({"-l0200", "big.bin"}).status, 0);
  RunResult run = check({"big.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.out.find("  program: tracks 1-17 load 33229 bytes from $0200 to $83CC (33000 up to the "
                   "last that is not zero, at $82E7)\n"
                   "  directory (track 12): overwritten by the program\n"
                   "  problem: tracks 16-17 load $79D3-$83CC, past the RAM (32 KiB, "
                   "$0000-$7FFF): --ram 33 would hold them\n"
                   "  boot: the ROM started track 0's code at $2200 after 0.435 s (C1P with "
                   "32 KiB, stand-in ROM)\n"),
      std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("memory after the jump differs from track 16: $8000 holds $FF"),
            std::string::npos)
      << run.out;
  run = check({"--ram", "33", "big.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out.find("problem"), std::string::npos) << run.out;
  // Over the BASIC ROM no --ram helps but one without it.
  write_file(dir / "bigger.bin", program_bytes(42000));
  ASSERT_EQ(vellacor({"-l0200", "bigger.bin"}).status, 0);
  run = check({"--basic", "basic.bin", "--ram", "40", "bigger.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  problem: tracks 20-21 load $99C7-$A6C0, past the RAM (40 KiB, "
                         "$0000-$9FFF) and over the BASIC ROM at $A000-$BFFF: without --basic, "
                         "--ram 42 would hold them\n"),
            std::string::npos)
      << run.out;
  // The C2/C4 has 48 KiB.
  ASSERT_EQ(vellacor({"-8", "-l0200", "bigger.bin", "bigger8.65d"}).status, 0);
  run = check({"bigger8.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("(C2/C4 with 48 KiB, stand-in ROM)"), std::string::npos);
}

// A program that writes to and reads from the serial port of each machine: --serial-in's bytes
// go in from its start at the port's rate, and --serial-out gets what it sends.
TEST_F(Machines, EachMachinesSerialPort) {
  write_file(dir / "in.txt", Bytes{'A', 'B', 'C', '\r'});
  ASSERT_EQ(vellacor({"-l0200", "serial_f000.bin", "c1p.65d"}).status, 0);
  ASSERT_EQ(vellacor({"-8", "-l0200", "serial_fc00.bin", "c2c4.65d"}).status, 0);
  const std::string sent = "READY\r\nABC\r\nOK\r\n";
  for (const char* image : {"c1p.65d", "c2c4.65d"}) {
    SCOPED_TRACE(image);
    fs::remove(dir / "out.txt");
    const RunResult run = check({"--serial-in", "in.txt", "--serial-out", "out.txt", "--run",
                                 "1000000", "--expect", "ABC", image});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("  serial: 16 bytes sent; --serial-in: 4 of 4 bytes went in\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(read_file(dir / "out.txt"), Bytes(sent.begin(), sent.end()));
  }
  // At 300 baud six bytes reach the far end in 0.2 s, and the port holds two more, which go on
  // their way once the run has ended; at 9600 all of them are sent.
  RunResult run =
      check({"--serial-in", "in.txt", "--serial-out", "out.txt", "--run", "200000", "c1p.65d"});
  EXPECT_NE(run.out.find("  serial: 8 bytes sent (the last 2 still on their way when the run "
                         "ended); --serial-in: 4 of 4 bytes went in\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(dir / "out.txt"), Bytes(sent.begin(), sent.begin() + 8));
  run = check({"--baud", "9600", "--serial-in", "in.txt", "--run", "200000", "c1p.65d"});
  EXPECT_NE(run.out.find("  serial: 16 bytes sent; --serial-in: 4 of 4 bytes went in\n"),
            std::string::npos)
      << run.out;
  // A program that sends nothing has an empty file, and says so.
  run = check({"--serial-out", "out.txt", "greeting.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  serial: 0 bytes sent\n"), std::string::npos) << run.out;
  EXPECT_EQ(fs::file_size(dir / "out.txt"), 0u);
}

// --serial-out is written as vellacor writes its images: whole, or the old file stays.
// The stand-in ROMs leave the serial port as the real ones do ($03 then $11 at $F000 on the
// C1P, $03 then $B1 at $FC00 on the C2/C4): a program that sends to it at once, without setting
// it up, is heard at 300 baud, 8N2.
TEST_F(Machines, TheStandInRomsLeaveTheSerialPortSetAsTheRealOnesDo) {
  struct Case {
    const char* image;
    std::uint8_t port_page;
    std::vector<std::string> options;
  };
  for (const Case& c : {Case{"c1p.65d", 0xF0, {}}, Case{"c2c4.65d", 0xFC, {"-8"}}}) {
    SCOPED_TRACE(c.image);
    // LDX #0; wait: LDA port; AND #2; BEQ wait; LDA text,X; BEQ *; STA port+1; INX; JMP wait
    const Bytes program{0xA2,        0x00, 0xAD, 0x00, c.port_page, 0x29, 0x02, 0xF0,
                        0xF9,        0xBD, 0x15, 0x02, 0xF0,        0xFE, 0x8D, 0x01,
                        c.port_page, 0xE8, 0x4C, 0x02, 0x02,        'H',  'I',  0x00};
    write_file(dir / "hi.bin", program);
    std::vector<std::string> build = c.options;
    build.insert(build.end(), {"-o", "-l0200", "hi.bin", c.image});
    ASSERT_EQ(vellacor(build).status, 0);
    const RunResult run = check({"--serial-out", "out.txt", "--run", "200000", c.image});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("  serial: 2 bytes sent\n"), std::string::npos) << run.out;
    EXPECT_EQ(read_file(dir / "out.txt"), (Bytes{'H', 'I'}));
  }
}

TEST_F(Machines, SerialOutIsWrittenWholeOrNotAtAll) {
  ASSERT_EQ(vellacor({"-l0200", "serial_f000.bin", "c1p.65d"}).status, 0);
  write_file(dir / "out.txt", Bytes{'o', 'l', 'd'});
  fs::create_directory(dir / "folder");
  RunResult run = check({"--serial-out", "folder", "c1p.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't write 'folder': Is a directory\n");
  EXPECT_EQ(run.out, "") << "nothing is booted for an output that cannot be written";

  // 3007 bytes sent, and room for the report but not for them.
  write_file(dir / "in.txt", Bytes(3000, 'X'));
  RunOptions limited = in_folder(dir.path);
  limited.file_size_limit = 2048;
  const std::vector<std::string> arguments{"--baud", "38400",        "--serial-in",
                                           "in.txt", "--serial-out", "out.txt",
                                           "--run",  "1000000",      "c1p.65d"};
  run = run_program(VELLACOR_CHECK_BINARY, arguments, limited);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't write 'out.txt': File too large\n");
  EXPECT_NE(run.out.find("  serial: 3007 bytes sent; --serial-in: 3000 of 3000 bytes went in\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(read_file(dir / "out.txt"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(folder_listing(dir.path),
            (std::vector<std::string>{
                "basic.bin", "c1p.65d", "folder", "greeting.65d", "greeting.bin", "greeting8.65d",
                "in.txt", "monitor_basic.bin", "monitor_line_end.bin", "monitor_never.bin",
                "out.txt", "serial_f000.bin", "serial_fc00.bin"}))
      << "no temporary file is left";
  run = check(arguments);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(fs::file_size(dir / "out.txt"), 3007u);
}

// The serial-console system: its stand-in ROM prompts on the terminal and boots on D, the
// program's output is the screen, and what is typed goes to the console, on both disk sizes.
TEST_F(Machines, TheSerialConsoleSystemTypedAtThroughItsTerminal) {
  ASSERT_EQ(vellacor({"-l0200", "serial_fc00.bin", "serial.65d"}).status, 0);
  ASSERT_EQ(vellacor({"-8", "-l0200", "serial_fc00.bin", "serial8.65d"}).status, 0);
  const auto line = [](const std::string& text) {
    return text + std::string(80 - text.size(), ' ') + "\n";
  };
  struct Case {
    const char* image;
    const char* track0;
    const char* started;
  };
  for (const Case& c :
       {Case{"serial.65d", "0.435", "0.780"}, Case{"serial8.65d", "0.348", "0.658"}}) {
    SCOPED_TRACE(c.image);
    const RunResult run = check({"--machine", "serial", "--when", "READY", "--type", "HI\\r",
                                 "--until", "OK", "--expect", "OK", "--screen", c.image});
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(from_boot(run.out),
              std::string("  boot: the ROM started track 0's code at $2200 after ") + c.track0 +
                  " s (serial-console system with 48 KiB, stand-in ROM)\n"
                  "  load: read tracks 1-2, loaded $0200-$02FC (253 bytes), started at $0200 " +
                  c.started +
                  " s later\n"
                  "  when: \"READY\" shown after 0.017 s\n"
                  "  type: \"HI\\r\" (3 keys, 0.300 s)\n"
                  "  until: \"OK\" shown after 0.000 s\n"
                  "  serial: 15 bytes sent\n"
                  "  expect: \"OK\" shown\n"
                  "  result: boots\n"
                  "  screen:\n" +
                  // The ROM ends its line with a CR alone: the program's first line is
                  // written over its prompt.
                  line("READY?D") + line("HI") + line("OK"));
  }
  // The terminal sends what the OSI keyboard has no key for; the keyboard machines refuse it.
  RunResult run = check({"--machine", "serial", "--when", "READY", "--type", "{|}~a\\r", "--until",
                         "OK", "--expect", "{|}~a", "serial.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  run = check({"--type", "{|}~a\\r", "--machine", "c2c4", "serial.65d"});
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(
      run.err.starts_with("vellacor-check: --type: '{' cannot be typed on the OSI "
                          "keyboard\n"))
      << run.err;
}

TEST_F(Machines, TheTerminalsPicture) {
  ASSERT_EQ(vellacor({"-l0200", "serial_fc00.bin", "serial.65d"}).status, 0);
  const RunResult run =
      check({"--machine", "serial", "--run", "100000", "--screen-png", "screen.png", "serial.65d"});
  if (run.status == 2 && run.err.find("no PNG writer") != std::string::npos) {
    GTEST_SKIP() << "this build has no PNG writer";
  }
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  const Bytes png = read_file(dir / "screen.png");
  ASSERT_GT(png.size(), 24u);
  const auto word = [&](std::size_t at) {
    return png[at] << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
  };
  EXPECT_EQ(word(16), 80 * 16) << "80 columns of 8 dots, drawn twice their size";
  EXPECT_EQ(word(20), 24 * 16);
}

// --clock sets the CPU's clock; the keys, the 60 Hz wave and the disk stay in machine time.
// A program for the OSI 400 at $0200 that echoes each key of its ASCII keyboard on line 4:
//   $0200 LDX #0
//   $0202 LDA $DF01; BPL $0202    the strobe of the key before has ended
//   $0207 LDA $DF01; BMI $0207    a new key
//   $020C AND #$7F; STA $D085,X; INX; JMP $0202
const Bytes osi400_echo{0xA2, 0x00, 0xAD, 0x01, 0xDF, 0x10, 0xFB, 0xAD, 0x01, 0xDF, 0x30,
                        0xFB, 0x29, 0x7F, 0x9D, 0x85, 0xD0, 0xE8, 0x4C, 0x02, 0x02};

// The OSI 400: its stand-in prompts D/M? and boots on the D that the checker types on the
// ASCII keyboard, --type types there, and a 400 ROM dump of its own boots too; on a C1P, whose
// keyboard is a matrix, that ROM waits at $DF01 for ever.
TEST_F(Machines, TheOsi400AndItsAsciiKeyboard) {
  write_file(dir / "echo.bin", osi400_echo);
  ASSERT_EQ(vellacor({"-l0200", "echo.bin", "echo.65d"}).status, 0);
  RunResult run = check({"--machine", "400", "--type", "Hi there!\r", "--expect", "Hi there!\r",
                         "--screen", "echo.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  const std::size_t boot = run.out.find("  boot: ");
  ASSERT_NE(boot, std::string::npos) << run.out;
  EXPECT_TRUE(
      run.out.substr(boot).starts_with("  boot: the ROM started track 0's code at $2200 after "))
      << run.out;
  EXPECT_NE(run.out.find(" s (OSI 400 with 48 KiB, stand-in ROM)\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  type: \"Hi there!\\r\" (10 keys, "), std::string::npos) << run.out;
  // The whole 32x32 shows: the prompt on line 0, the keys on line 4 (RETURN as its byte, $0D).
  EXPECT_NE(
      run.out.find("  screen:\nD/M?D" + std::string(27, ' ') + "\n" + c1p_blank + "\n" + c1p_blank +
                   "\n" + c1p_blank + "\n     Hi there!." + std::string(17, ' ') + "\n"),
      std::string::npos)
      << run.out;

  // The stand-in's bytes as a ROM dump: a ROM that waits for D at $DF01.
  const std::span<const std::uint8_t> rom = standin_rom_osi400();
  write_file(dir / "400.rom", Bytes(rom.begin(), rom.end()));
  run =
      check({"--machine", "400", "--rom", "400.rom", "--type", "OK", "--expect", "OK", "echo.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" s (OSI 400 with 48 KiB, its own ROM)\n"), std::string::npos) << run.out;
  run = check({"--machine", "c1p", "--rom", "400.rom", "echo.65d"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.out.find("the ROM never started the drive; its screen shows:\n"), std::string::npos)
      << run.out;
}

TEST_F(Machines, TheClockOfAnyMachine) {
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/keys/keys.bin", dir / "keys.bin");
  ASSERT_EQ(vellacor({"-l0200", "keys.bin", "keys.65d"}).status, 0);
  RunResult run = check({"--clock", "2000000", "--when", "NAME?", "--type", "ADA\\r", "--until",
                         "HELLO", "--expect", "HELLO, ADA!", "keys.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" (C1P at 2000000 Hz with 32 KiB, stand-in ROM)\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  type: \"ADA\\r\" (4 keys, 0.454 s)\n"), std::string::npos) << run.out;
  run = check({"--clock", "1000000", "greeting8.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(" (C2/C4 at 1000000 Hz with 48 KiB, stand-in ROM)\n"), std::string::npos)
      << run.out;
}

}  // namespace

namespace {

// The C2/C4 stand-in ROM ends its keyboard routine at $FDB7 as the 505's ROM does (STA $0213,
// PLA, TAY, PLA, TAX, LDA $0213, RTS): code of a disk's own that pushes X and Y as the routine
// does and leaves by JMP $FDB7, as OS65D 3.1's C2/C4 keyboard code does, returns the key with
// X, Y and the stack as they were.
TEST_F(Machines, TheC2C4KeyboardRoutineEndsWhereThe505sDoes) {
  // $0300: TSX; STX $0403; LDX #$11; LDY #$22; JSR key; STA $0400; STX $0401; STY $0402;
  // TSX; STX $0404; JMP *. key: TXA; PHA; TYA; PHA; LDA #'K'; JMP $FDB7
  const Bytes program{0xBA, 0x8E, 0x03, 0x04, 0xA2, 0x11, 0xA0, 0x22, 0x20, 0x1B, 0x03, 0x8D,
                      0x00, 0x04, 0x8E, 0x01, 0x04, 0x8C, 0x02, 0x04, 0xBA, 0x8E, 0x04, 0x04,
                      0x4C, 0x18, 0x03, 0x8A, 0x48, 0x98, 0x48, 0xA9, 0x4B, 0x4C, 0xB7, 0xFD};
  write_file(dir / "key.bin", program);
  ASSERT_EQ(vellacor({"-8", "-l0300", "key.bin", "key.65d"}).status, 0);
  const RunResult run =
      check({"--until-pc", "0318", "--expect-memory", "0400=4B1122", "--expect-register", "S=28",
             "--expect-memory", "0403=2828", "key.65d"});
  EXPECT_EQ(run.status, 0) << run.out;
  const std::span<const std::uint8_t> rom = standin_rom_c2c4();
  EXPECT_EQ(Bytes(rom.begin() + 0xB7, rom.begin() + 0xC2),
            (Bytes{0x8D, 0x13, 0x02, 0x68, 0xA8, 0x68, 0xAA, 0xAD, 0x13, 0x02, 0x60}));
}

// A ROM that crashes before it starts the drive gets the same BRK note as a program that
// crashes after the boot: where the jump into zeros came from, the BRK and its vector.
TEST_F(Machines, ARomThatCrashesBeforeTheDriveNamesTheBrk) {
  Bytes rom(256, 0x02);
  const Bytes jump{0x4C, 0x00, 0x10};  // $FF00: JMP $1000, into RAM of zeros
  std::copy(jump.begin(), jump.end(), rom.begin());
  const Bytes vectors{0x30, 0x01, 0x00, 0xFF, 0xC0, 0x01};
  std::copy(vectors.begin(), vectors.end(), rom.begin() + 0xFA);
  write_file(dir / "crash.bin", rom);
  const std::string brk =
      "undocumented opcode $C2 at $01C0; the ROM ran into a jump from $FF00 to $1000, where RAM "
      "holds only zeros: BRK at $1000, then the IRQ vector's $01C0, where RAM holds only zeros\n";
  RunResult run = check({"--rom", "crash.bin", "greeting8.65d"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("  boot failed after 0.000153 s (C2/C4 with 48 KiB, its own ROM): " + brk),
            std::string::npos)
      << run.out;
  write_file(dir / "rts.bin", Bytes{0x60});
  run = check({"--rom", "crash.bin", "--machine", "c2c4", "--no-boot", "--load", "rts.bin@0300"});
  EXPECT_NE(run.out.find("  start failed after 0.000 s (C2/C4 with 48 KiB, its own ROM): " + brk),
            std::string::npos)
      << run.out;
}

}  // namespace
