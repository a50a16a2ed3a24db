// The parts that the serial ports and the BASIC ROM bring, each alone against its datasheet,
// and the machines that compose them: the ACIA's clock divides, the serial line's far end, the
// glass terminal, the BASIC socket, the serial-console system and the clocks.
#include <gtest/gtest.h>

#include <memory>

#include "sim/sim.h"
#include "tests/support/machine_support.h"
#include "tests/support/test_support.h"

namespace {

// ---------------------------------------------------------------------------------------------
// 6850 ACIA: the clock divides

Acia acia_with(std::uint8_t control) {
  Acia acia;
  acia_write_control(acia, 0x03);
  acia_write_control(acia, control);
  return acia;
}

// The line levels of one 8N1 frame, `divide` clocks a bit.
std::vector<bool> frame_levels(std::uint8_t value, int divide) {
  std::vector<bool> levels;
  const auto bit = [&](bool level) { levels.insert(levels.end(), divide, level); };
  bit(false);
  for (int i = 0; i < 8; ++i) bit((value >> i) & 1);
  bit(true);
  return levels;
}

TEST(AciaDivide, ReceivesAtSixteenAndSixtyFourClocksABitWithTheStopBitsMiddle) {
  for (const auto& [control, divide] : {std::pair{0x15, 16}, std::pair{0x16, 64}}) {
    SCOPED_TRACE(divide);
    Acia acia = acia_with(static_cast<std::uint8_t>(control));
    EXPECT_EQ(acia_divide(acia), divide);
    const std::vector<bool> levels = frame_levels(0xA7, divide);
    // The 0 is first seen at clock 0: the start bit's middle is half a bit on, and the stop
    // bit's middle, where RDRF sets, nine bits after that.
    const std::size_t stop_middle = static_cast<std::size_t>(divide / 2 + 9 * divide);
    for (std::size_t clock = 0; clock < levels.size(); ++clock) {
      acia_clock(acia, levels[clock]);
      ASSERT_EQ(acia.receive_full, clock >= stop_middle) << clock;
    }
    EXPECT_EQ(acia_read_status(acia) & 0x71, 0x01);
    EXPECT_EQ(acia_read_data(acia), 0xA7);
  }
}

TEST(AciaDivide, OnlyEachBitsMiddleCounts) {
  Acia acia = acia_with(0x15);
  std::vector<bool> levels = frame_levels(0x3C, 16);
  // Each data bit is wrong but for clocks 6-10 of its 16: the receiver samples clock 8.
  for (int bit = 1; bit <= 8; ++bit) {
    for (int clock = 0; clock < 16; ++clock) {
      const std::size_t at = static_cast<std::size_t>(bit * 16 + clock);
      if (clock < 6 || clock > 10) levels[at] = !levels[at];
    }
  }
  for (bool level : levels) acia_clock(acia, level);
  EXPECT_EQ(acia_read_status(acia) & 0x71, 0x01);
  EXPECT_EQ(acia_read_data(acia), 0x3C);
}

TEST(AciaDivide, AShortZeroIsNoStartBit) {
  Acia acia = acia_with(0x15);
  for (int clock = 0; clock < 7; ++clock) acia_clock(acia, false);  // gone before the middle
  EXPECT_FALSE(acia_quiet(acia));
  acia_clock(acia, true);
  acia_clock(acia, true);  // the middle: 1
  EXPECT_TRUE(acia_quiet(acia));
  for (int clock = 0; clock < 400; ++clock) acia_clock(acia, true);
  EXPECT_EQ(acia_read_status(acia) & 0x01, 0);
  // The next frame is received whole.
  for (bool level : frame_levels(0x55, 16)) acia_clock(acia, level);
  EXPECT_EQ(acia_read_data(acia), 0x55);
}

TEST(AciaDivide, TransmitsEachBitForSixteenOrSixtyFourClocks) {
  for (const auto& [control, divide] : {std::pair{0x15, 16}, std::pair{0x16, 64}}) {
    SCOPED_TRACE(divide);
    Acia acia = acia_with(static_cast<std::uint8_t>(control));
    acia_write_data(acia, 0xC3);
    std::vector<bool> line;
    line.push_back(acia_clock(acia, true));
    EXPECT_EQ(acia_read_status(acia) & 0x02, 0x02) << "TDRE as the shift register loads";
    const std::vector<bool> frame = frame_levels(0xC3, divide);
    while (line.size() < frame.size() + static_cast<std::size_t>(divide)) {
      line.push_back(acia_clock(acia, true));
    }
    std::vector<bool> expected = frame;
    expected.insert(expected.end(), static_cast<std::size_t>(divide), true);  // idle
    EXPECT_EQ(line, expected);
    EXPECT_TRUE(acia_quiet(acia));
  }
}

// ---------------------------------------------------------------------------------------------
// The serial line's far end

TEST(SerialLine, SendsQueuedBytesBackToBackAtThePortsRate) {
  Acia port = acia_with(0x15);
  SerialLine line = serial_line_new();
  serial_line_match(line, 0x15);
  serial_line_send(line, 'A', 0);
  serial_line_send(line, 'B', 0);
  std::vector<std::pair<std::uint64_t, std::uint8_t>> received;
  for (std::uint64_t clock = 0; clock < 400; ++clock) {
    const bool was_full = port.receive_full;
    serial_line_clock(line, port, clock);
    if (port.receive_full && !was_full) received.push_back({clock, acia_read_data(port)});
  }
  // The far end drives the start bit from clock 0, the port sees it at clock 1 and takes the
  // stop bit's middle 152 clocks later; the next frame follows the first's 160 clocks.
  EXPECT_EQ(received,
            (std::vector<std::pair<std::uint64_t, std::uint8_t>>{{153, 'A'}, {313, 'B'}}));
  EXPECT_EQ(line.delivered, 2u);
  EXPECT_EQ(serial_line_next_event(line, port, 400), UINT64_MAX);
}

TEST(SerialLine, WaitsForThePortToLeaveResetAndForEachBytesClock) {
  Acia port;  // held in reset, as at power-on
  SerialLine line = serial_line_new();
  serial_line_send(line, 'X', 100);
  EXPECT_EQ(serial_line_next_event(line, port, 0), UINT64_MAX);
  for (std::uint64_t clock = 0; clock < 1000; ++clock) serial_line_clock(line, port, clock);
  EXPECT_EQ(line.next, 0u) << "nothing sent into a port held in reset";
  acia_write_control(port, 0x03);
  acia_write_control(port, 0x11);  // 8N2, ÷16
  serial_line_match(line, 0x11);
  EXPECT_EQ(serial_line_next_event(line, port, 1000), 1000u);
  serial_line_send(line, 'Y', 5000);
  for (std::uint64_t clock = 1000; clock < 5000; ++clock) serial_line_clock(line, port, clock);
  EXPECT_EQ(acia_read_data(port), 'X');
  EXPECT_EQ(serial_line_next_event(line, port, 5000 - 100), 5000u);
  serial_line_cancel(line);
  EXPECT_EQ(serial_line_next_event(line, port, 5000), UINT64_MAX);
}

TEST(SerialLine, TakesWhatThePortSendsInItsFormat) {
  // 7E1 at ÷64: the far end follows the port and takes 7-bit bytes.
  Acia port = acia_with(0x0A);
  SerialLine line = serial_line_new();
  serial_line_match(line, 0x0A);
  acia_write_data(port, 0xDA);
  serial_line_clock(line, port, 0);  // into the shift register
  acia_write_data(port, 0x41);       // waits in the transmit data register
  for (std::uint64_t clock = 1; clock < 64 * 10 * 3; ++clock) serial_line_clock(line, port, clock);
  EXPECT_EQ(line.received, (Bytes{0x5A, 0x41}));
  // A master reset of the port leaves the far end's format as it was.
  serial_line_match(line, 0x03);
  EXPECT_EQ(line.remote.control, 0x0A);
}

// ---------------------------------------------------------------------------------------------
// The glass terminal

std::string terminal_line(const Terminal& terminal, int line) {
  const auto first = terminal.cells.begin() + line * terminal_columns;
  std::string text(first, first + terminal_columns);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

void put(Terminal& terminal, const std::string& text) {
  for (char c : text) terminal_put(terminal, static_cast<std::uint8_t>(c));
}

TEST(Terminal, ControlsAsAGlassTerminalHasThem) {
  Terminal terminal = terminal_new();
  put(terminal, "HELLO\rJ\n\b\bX");
  EXPECT_EQ(terminal_line(terminal, 0), "JELLO");
  EXPECT_EQ(terminal_line(terminal, 1), "X") << "LF keeps the column; BS stops at the start";
  // Other control bytes are ignored, and bit 7 is not looked at.
  put(terminal, std::string("\x01\x07\x1B\x7F") + static_cast<char>(0xC1) + "\t");
  EXPECT_EQ(terminal_line(terminal, 1), "XA");
  // The 81st character starts the next line; BS from past the end goes to the last column.
  put(terminal, "\r\n" + std::string(80, '-') + "\b=" + std::string(1, '+'));
  EXPECT_EQ(terminal_line(terminal, 2), std::string(79, '-') + "=");
  EXPECT_EQ(terminal_line(terminal, 3), "+");
  // FF clears the screen and homes the cursor.
  put(terminal, "\fTOP");
  EXPECT_EQ(terminal_line(terminal, 0), "TOP");
  for (int line = 1; line < terminal_lines; ++line) EXPECT_EQ(terminal_line(terminal, line), "");
}

TEST(Terminal, ScrollsWhenALineFeedPassesTheLastLine) {
  Terminal terminal = terminal_new();
  for (int line = 0; line < terminal_lines; ++line) {
    put(terminal, "LINE " + std::to_string(line) + (line + 1 < terminal_lines ? "\r\n" : ""));
  }
  EXPECT_EQ(terminal_line(terminal, 0), "LINE 0");
  EXPECT_EQ(terminal_line(terminal, 23), "LINE 23");
  put(terminal, "\r\nNEW");
  EXPECT_EQ(terminal_line(terminal, 0), "LINE 1");
  EXPECT_EQ(terminal_line(terminal, 22), "LINE 23");
  EXPECT_EQ(terminal_line(terminal, 23), "NEW");
  // A wrap on the last line scrolls too.
  put(terminal, std::string(77, '.') + "!");
  EXPECT_EQ(terminal_line(terminal, 22), "NEW" + std::string(77, '.'));
  EXPECT_EQ(terminal_line(terminal, 23), "!");
}

// ---------------------------------------------------------------------------------------------
// The machines

struct Built {
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  Bytes basic;
};

Built machine_of(const MachineModel& model, MachineConfig config = {}) {
  config.model = &model;
  return Built{machine_with_blank_disk(config), {}};
}

// Runs `code` from $0300 until it jumps to itself (or `cycles` pass).
CpuStop run_code(Machine& machine, const Bytes& code, std::uint64_t cycles = 100'000) {
  std::copy(code.begin(), code.end(), machine.memory.ram.begin() + 0x0300);
  machine.cpu.pc = 0x0300;
  return machine_run(machine, machine.cpu.cycles + cycles);
}

TEST(Machine, RamOfEachModelAndWithABasicRom) {
  const Bytes basic(basic_rom_size, 0x60);
  struct Case {
    const MachineModel* model;
    int asked;
    bool with_basic;
    int fitted;
  };
  for (const Case& c : {Case{&c1p_model, 0, false, 32}, Case{&c1p_model, 48, false, 48},
                        Case{&c1p_model, 0, true, 32}, Case{&c1p_model, 48, true, 40},
                        Case{&c2c4_model, 0, false, 48}, Case{&c2c4_model, 0, true, 40},
                        Case{&serial_model, 0, false, 48}, Case{&serial_model, 0, true, 48}}) {
    SCOPED_TRACE(std::string(c.model->name) + " " + std::to_string(c.asked));
    MachineConfig config;
    config.model = c.model;
    config.ram_kib = c.asked;
    if (c.with_basic) config.basic = basic;
    EXPECT_EQ(machine_ram_kib(config), c.fitted);
    Built built = machine_of(*c.model, config);
    Machine& machine = *built.machine;
    EXPECT_EQ(machine.ram_kib, c.fitted);
    const auto top = static_cast<std::uint16_t>(c.fitted * 1024 - 1);
    poke(machine, top, 0x5A);
    EXPECT_EQ(peek(machine, top), 0x5A);
    if (c.fitted < 48) {  // above 48 KiB is the disk's PIA
      // Above the RAM: nothing, or the BASIC ROM from $A000.
      const auto above = static_cast<std::uint16_t>(top + 1);
      poke(machine, above, 0x5A);
      EXPECT_EQ(peek(machine, above),
                c.with_basic && above >= 0xA000 && c.model->basic_socket ? 0x60 : 0xFF);
    }
  }
}

TEST(Machine, AnEmptyBasicSocketReadsFFAndStopsCodeRunThere) {
  Built built = machine_of(c1p_model);  // 32 KiB
  Machine& machine = *built.machine;
  for (std::uint16_t address : {0x8000, 0x9FFF, 0xA000, 0xBD11, 0xBFFF}) {
    poke(machine, address, 0x12);
    EXPECT_EQ(peek(machine, address), 0xFF) << std::hex << address;
  }
  EXPECT_EQ(machine.pages[0x9F], PageKind::undecoded);
  EXPECT_EQ(machine.pages[0xA0], PageKind::basic_socket);
  EXPECT_EQ(machine.pages[0xBF], PageKind::basic_socket);
  // JSR $BF2D: the core stops as it fetches there, and the page tells the socket apart.
  EXPECT_EQ(run_code(machine, Bytes{0x20, 0x2D, 0xBF}), CpuStop::no_execute);
  EXPECT_EQ(machine.cpu.stop_address, 0xBF2D);
  // With all 48 KiB the socket is under the RAM; the serial system has none.
  MachineConfig config;
  config.ram_kib = 48;
  EXPECT_EQ(machine_of(c1p_model, config).machine->pages[0xA0], PageKind::ram);
  config.ram_kib = 32;
  EXPECT_EQ(machine_of(serial_model, config).machine->pages[0xA0], PageKind::undecoded);
}

TEST(Machine, AFittedBasicRomIsReadAndRunAndKeepsItsBytes) {
  Bytes basic(basic_rom_size, 0xEA);
  basic[0] = 0x42;
  basic[0x1F2D] = 0x8D;  // $BF2D: STA $0400; RTS
  basic[0x1F2E] = 0x00;
  basic[0x1F2F] = 0x04;
  basic[0x1F30] = 0x60;
  for (const MachineModel* model : {&c1p_model, &c2c4_model}) {
    SCOPED_TRACE(model->name);
    MachineConfig config;
    config.basic = basic;
    Built built = machine_of(*model, config);
    Machine& machine = *built.machine;
    EXPECT_TRUE(machine.basic_rom);
    EXPECT_EQ(peek(machine, 0xA000), 0x42);
    poke(machine, 0xA000, 0x00);
    EXPECT_EQ(peek(machine, 0xA000), 0x42);
    // The stand-in's output entry goes through $021A to BASIC's screen routine.
    ASSERT_EQ(cpu_run(machine.cpu, machine.memory, 2'000), CpuStop::none);  // reset's copy
    EXPECT_EQ(machine.memory.ram[0x0218] | machine.memory.ram[0x0219] << 8, 0xFD00);
    EXPECT_EQ(machine.memory.ram[0x021A] | machine.memory.ram[0x021B] << 8, 0xBF2D);
    // LDA #'Q'; JSR $FFF1; JSR $FFF4; JSR $FFF7; JSR $FFEE; JMP *
    const Bytes code{0xA9, 'Q',  0x20, 0xF1, 0xFF, 0x20, 0xF4, 0xFF, 0x20,
                     0xF7, 0xFF, 0x20, 0xEE, 0xFF, 0x4C, 0x0E, 0x03};
    EXPECT_EQ(run_code(machine, code, 1000), CpuStop::none);
    EXPECT_EQ(machine.memory.ram[0x0400], 'Q');
    EXPECT_EQ(machine.cpu.pc, 0x030E);
  }
}

TEST(Machine, TheSerialConsoleSystemsMap) {
  Built built = machine_of(serial_model);
  Machine& machine = *built.machine;
  EXPECT_EQ(machine.clock_hz, 1'000'000u);
  EXPECT_EQ(machine.rom_start, 0xFD00);
  EXPECT_EQ(machine.cpu.pc, 0xFFA0);
  const std::span<const std::uint8_t> rom = standin_rom_serial();
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), machine.memory.ram.begin() + 0xFD00));
  // No video, no keyboard, no colour RAM, no 540 control register: nothing decoded there.
  for (std::uint16_t address : {0xD000, 0xD7FF, 0xDE00, 0xDF00, 0xE000, 0xFC02}) {
    poke(machine, address, 0x00);
    EXPECT_EQ(peek(machine, address), 0xFF) << std::hex << address;
  }
  EXPECT_EQ(machine.pages[0xC0], PageKind::disk);
  EXPECT_EQ(machine.pages[0xFC], PageKind::serial);
  const Screen screen = machine_screen(machine);
  EXPECT_EQ(screen.columns, 80);
  EXPECT_EQ(screen.lines, 24);
}

// The OSI 400: 48 KiB, the 440 board's 32x32 at $D000, the ASCII keyboard at $DF01 alone, the
// serial port at $FC00 and its ROM at $FE00.
TEST(Machine, TheOsi400sMap) {
  Built built = machine_of(osi400_model);
  Machine& machine = *built.machine;
  EXPECT_EQ(machine.clock_hz, 1'000'000u);
  EXPECT_EQ(machine.ram_kib, 48);
  EXPECT_EQ(machine.rom_start, 0xFE00);
  EXPECT_EQ(machine.cpu.pc, 0xFE02);
  const std::span<const std::uint8_t> rom = standin_rom_osi400();
  EXPECT_TRUE(std::equal(rom.begin(), rom.end(), machine.memory.ram.begin() + 0xFE00));
  EXPECT_EQ(peek(machine, 0xDF01), 0x80) << "no key yet: bit 7 high";
  machine_press_ascii_key(machine, 'Q');
  EXPECT_EQ(peek(machine, 0xDF01), 'Q');
  machine.cpu.cycles += 1'000'000 / 50;
  EXPECT_EQ(peek(machine, 0xDF01), 'Q' | 0x80) << "a fiftieth of a second later";
  poke(machine, 0xDF01, 0x00);
  EXPECT_EQ(peek(machine, 0xDF01), 'Q' | 0x80) << "writes change nothing";
  // No matrix, no video beyond 1 KiB, no control registers, no colour RAM, no BASIC socket.
  for (std::uint16_t address : {0xDF00, 0xDF02, 0xD400, 0xD800, 0xDE00, 0xE000, 0xFD00, 0xFC02}) {
    poke(machine, address, 0x00);
    EXPECT_EQ(peek(machine, address), 0xFF) << std::hex << address;
  }
  poke(machine, 0xD3FF, 0x5A);
  EXPECT_EQ(peek(machine, 0xD3FF), 0x5A);
  poke(machine, 0xBFFF, 0x5A);
  EXPECT_EQ(peek(machine, 0xBFFF), 0x5A);
  EXPECT_EQ(machine.pages[0xFC], PageKind::serial);
  const Screen screen = machine_screen(machine);
  EXPECT_EQ(screen.columns, 32);
  EXPECT_EQ(screen.lines, 32);
  EXPECT_EQ(screen.visible, (ScreenWindow{0, 0, 32, 32, 4, 3}));
  MachineConfig config;
  config.model = &osi400_model;
  config.basic = Bytes(basic_rom_size, 0x60);
  EXPECT_EQ(machine_ram_kib(config), 48) << "no BASIC socket to make room for";
}

// The 400's stand-in prompts on the screen, reads the ASCII keyboard and boots the disk on D;
// its wait for a key is skipped exactly as stepped.
TEST(StandinRom, TheOsi400VersionPromptsAndBootsOnD) {
  for (const bool skip : {true, false}) {
    SCOPED_TRACE(skip ? "skipping" : "stepping");
    MachineConfig config;
    config.skip_waits = skip;
    Built built = machine_of(osi400_model, config);
    Machine& machine = *built.machine;
    Cpu& cpu = machine.cpu;
    const auto top_line = [&] { return screen_text(machine_screen(machine))[0].substr(0, 6); };
    ASSERT_EQ(machine_run(machine, 100'000), CpuStop::none);
    EXPECT_EQ(top_line(), "D/M?  ");
    machine_press_ascii_key(machine, 'M');
    ASSERT_EQ(machine_run(machine, cpu.cycles + 100'000), CpuStop::none);
    EXPECT_EQ(top_line(), "D/M?  ") << "no monitor: M does nothing";
    EXPECT_FALSE(machine.drive_started);
    machine_press_ascii_key(machine, 'D');
    ASSERT_EQ(machine_run(machine, cpu.cycles + 20'000), CpuStop::none);
    EXPECT_EQ(top_line(), "D/M?D ");
    EXPECT_TRUE(machine.drive_started);
    EXPECT_EQ(machine.drives[0].head, 1) << "the ROM stepped in once";
    EXPECT_EQ(acia_read_status(machine.serial) & 0x02, 0x02) << "the serial port is set up";
  }
}

// A program sends a byte out of each machine's serial port: the far end has it one frame
// later, at the port's rate in machine time (a C1P and a C2/C4 at 300 baud, the console at
// 9600), whatever the CPU's clock.
TEST(Machine, EachSerialPortSendsAtItsRate) {
  struct Case {
    const MachineModel* model;
    std::uint64_t clock_hz;
    int baud;
  };
  for (const Case& c :
       {Case{&c1p_model, 0, 300}, Case{&c2c4_model, 0, 300}, Case{&serial_model, 0, 9600},
        Case{&c1p_model, 2'000'000, 300}, Case{&c2c4_model, 0, 0}}) {
    MachineConfig config;
    config.clock_hz = c.clock_hz;
    config.baud = c.baud == 0 ? 1200 : 0;
    Built built = machine_of(*c.model, config);
    Machine& machine = *built.machine;
    const int baud = c.baud == 0 ? 1200 : c.baud;
    SCOPED_TRACE(std::string(c.model->name) + " " + std::to_string(baud));
    const std::uint8_t low = c.model->serial_port & 0xFF;
    const std::uint8_t high = c.model->serial_port >> 8;
    // LDA #3; STA port; LDA #$15; STA port; LDA #'S'; STA port+1; JMP *
    const Bytes code{0xA9, 0x03, 0x8D, low,  high, 0xA9, 0x15,
                     0x8D, low,  high, 0xA9, 'S',  0x8D, static_cast<std::uint8_t>(low + 1),
                     high, 0x4C, 0x0F, 0x03};
    // A frame of 10 bits, and a little: it is there; just before its stop bit: not yet.
    const double frame = 10.0 / baud;
    const std::uint64_t start = machine.cpu.cycles;
    run_code(machine, code, static_cast<std::uint64_t>(frame * 0.9 * machine.clock_hz));
    EXPECT_TRUE(machine.line.received.empty());
    machine_run(machine, start + static_cast<std::uint64_t>(frame * 1.1 * machine.clock_hz));
    EXPECT_EQ(machine.line.received, Bytes{'S'});
  }
}

TEST(Machine, TheClockChangesTheCpuAndNotTheMachinesTime) {
  MachineConfig config;
  config.clock_hz = 2'000'000;
  Built built = machine_of(c2c4_model, config);
  Machine& machine = *built.machine;
  EXPECT_EQ(machine.clock_hz, 2'000'000u);
  EXPECT_EQ(drive_bit_at(machine.drives[0], 2'000'000), 250'000u);  // one second of the disk
  EXPECT_EQ(machine_serial_clock_at(machine, 2'000'000), 4'800u);
  int changes = 0;
  bool previous = machine_frame_bit(machine, 0);
  for (std::uint64_t cycle = 0; cycle < 2'000'000; cycle += 100) {
    const bool bit = machine_frame_bit(machine, cycle);
    changes += bit != previous;
    previous = bit;
  }
  EXPECT_EQ(changes, 119);  // 60 Hz
  EXPECT_DOUBLE_EQ(machine_seconds(machine, 3'000'000), 1.5);
}

// The serial port clocked lazily (when the program touches it, and after each run) ends in
// the state that clocking it after every instruction gives: the serial test program echoing
// what the far end sends, and a program that leaves the port alone for 20 ms while two bytes
// arrive and then reads it.
TEST(Machine, TheLazySerialPortIsExact) {
  const Bytes echo =
      read_file(std::string(VELLACOR_SOURCE_DIR) + "/tests/check/programs/serial_fc00.bin");
  // LDA #3; STA $FC00; LDA #$15; STA $FC00; LDX #16; loop: DEY; BNE loop; DEX; BNE loop;
  // LDA $FC00; STA $0400; LDA $FC01; STA $0401; LDA $FC00; STA $0402; JMP *
  const Bytes late{0xA9, 0x03, 0x8D, 0x00, 0xFC, 0xA9, 0x15, 0x8D, 0x00, 0xFC, 0xA2, 0x10, 0x88,
                   0xD0, 0xFD, 0xCA, 0xD0, 0xFA, 0xAD, 0x00, 0xFC, 0x8D, 0x00, 0x04, 0xAD, 0x01,
                   0xFC, 0x8D, 0x01, 0x04, 0xAD, 0x00, 0xFC, 0x8D, 0x02, 0x04, 0x4C, 0x24, 0x02};
  struct Case {
    const Bytes* program;
    std::string sent;
  };
  for (const Case& c : {Case{&echo, "ONE\rTWO\r"}, Case{&late, "QR"}}) {
    SCOPED_TRACE(c.sent);
    const auto start = [&](Machine& machine) {
      std::copy(c.program->begin(), c.program->end(), machine.memory.ram.begin() + 0x0200);
      machine.cpu.pc = 0x0200;
      for (char ch : c.sent) machine_serial_send(machine, static_cast<std::uint8_t>(ch));
    };
    MachineConfig config;
    config.baud = 9600;
    Built lazy = machine_of(c2c4_model, config);
    Built stepped = machine_of(c2c4_model, config);
    start(*lazy.machine);
    start(*stepped.machine);
    const std::uint64_t end = 40'000;
    ASSERT_EQ(machine_run(*lazy.machine, end), CpuStop::none);
    Machine& machine = *stepped.machine;
    while (machine.cpu.cycles < end) {
      ASSERT_EQ(cpu_step(machine.cpu, machine.memory), CpuStop::none);
      machine_sync_serial(machine, machine.cpu.cycles);
    }
    EXPECT_EQ(lazy.machine->line.received, machine.line.received);
    EXPECT_EQ(lazy.machine->cpu.cycles, machine.cpu.cycles);
    EXPECT_EQ(lazy.machine->serial_clock, machine.serial_clock);
    EXPECT_EQ(lazy.machine->line.delivered, machine.line.delivered);
    EXPECT_EQ(lazy.machine->memory.ram, machine.memory.ram);
    EXPECT_EQ(acia_read_status(lazy.machine->serial), acia_read_status(machine.serial));
    if (c.program == &echo) {
      const std::string echoed = "READY\r\nONE\r\nOK\r\nTWO\r\nOK\r\n";
      EXPECT_EQ(machine.line.received, Bytes(echoed.begin(), echoed.end()));
    } else {
      // R came while Q was unread: Q stays, and the overrun shows once it has been read.
      EXPECT_EQ(machine.memory.ram[0x0400] & 0x21, 0x01);
      EXPECT_EQ(machine.memory.ram[0x0401], 'Q');
      EXPECT_EQ(machine.memory.ram[0x0402] & 0x21, 0x21);
    }
  }
}

// A copy of a machine (a snapshot) runs on as the machine itself does, part for part, and its
// devices are its own: the serial test program echoing the far end, copied mid-run while bytes
// are on the line and the stand-in ROM has the drive's head loaded, then both run on.
TEST(Machine, ACopyRunsOnAsTheMachineDoes) {
  const Bytes echo =
      read_file(std::string(VELLACOR_SOURCE_DIR) + "/tests/check/programs/serial_fc00.bin");
  MachineConfig config;
  config.baud = 9600;
  Built original = machine_of(c2c4_model, config);
  Machine& machine = *original.machine;
  ASSERT_EQ(machine_run(machine, 150'000), CpuStop::none);  // the ROM, with the head down
  ASSERT_TRUE(machine.drives[0].head_loaded);
  std::copy(echo.begin(), echo.end(), machine.memory.ram.begin() + 0x0200);
  machine.cpu.pc = 0x0200;
  for (char c : std::string("ONE\rTWO\r"))
    machine_serial_send(machine, static_cast<std::uint8_t>(c));
  ASSERT_EQ(machine_run(machine, 160'000), CpuStop::none);
  auto copy = std::make_unique<Machine>();
  machine_copy(*copy, machine);
  EXPECT_EQ(copy->memory.io.context, copy.get());
  // A device write through the copy's memory reaches the copy's device only.
  const std::uint8_t video = machine.video_control;
  copy->memory.io.write(copy->memory.io.context, 0xDE00, static_cast<std::uint8_t>(video ^ 1),
                        copy->cpu.cycles);
  EXPECT_EQ(machine.video_control, video);
  copy->video_control = video;
  for (Machine* run : {&machine, copy.get()}) ASSERT_EQ(machine_run(*run, 400'000), CpuStop::none);
  EXPECT_EQ(copy->cpu, machine.cpu);
  EXPECT_EQ(copy->memory.ram, machine.memory.ram);
  EXPECT_EQ(copy->line, machine.line);
  EXPECT_EQ(copy->serial, machine.serial);
  EXPECT_EQ(copy->acia, machine.acia);
  for (std::size_t d = 0; d < machine.drives.size(); ++d) {
    EXPECT_EQ(copy->drives[d].medium.bits, machine.drives[d].medium.bits) << d;
    EXPECT_EQ(copy->drives[d].head, machine.drives[d].head) << d;
  }
  const std::string echoed = "READY\r\nONE\r\nOK\r\nTWO\r\nOK\r\n";
  EXPECT_EQ(copy->line.received, Bytes(echoed.begin(), echoed.end()));
}

// A copy put back onto a machine that ran on from it (a test's snapshot restored): a copy takes
// only the RAM and the disk's tracks that differ, and the machine is the copy again in every
// part, RAM written in two places and a track written by the head included.
TEST(Machine, ACopyPutBackOnAMachineThatRanOnIsTheCopyAgain) {
  Built original = machine_of(c2c4_model);
  Machine& machine = *original.machine;
  ASSERT_EQ(machine_run(machine, 150'000), CpuStop::none);  // the ROM, with the head down
  auto snapshot = std::make_unique<Machine>();
  machine_copy(*snapshot, machine);
  // STA $0300 and $9000; the ACIA reset and set to 8E1 at ÷1, the write gate opened (port B:
  // PB0 0, the head still loaded) and $5A sent; JMP *.
  const Bytes program{0xA9, 0x5A, 0x8D, 0x00, 0x03, 0x8D, 0x00, 0x90, 0xA9, 0x03, 0x8D,
                      0x10, 0xC0, 0xA9, 0x58, 0x8D, 0x10, 0xC0, 0xA9, 0x7E, 0x8D, 0x02,
                      0xC0, 0xA9, 0x5A, 0x8D, 0x11, 0xC0, 0x4C, 0x1C, 0x02};
  std::copy(program.begin(), program.end(), machine.memory.ram.begin() + 0x0200);
  machine.cpu.pc = 0x0200;
  // Less than a revolution with the gate open: the frame stays on the track.
  ASSERT_EQ(machine_run(machine, machine.cpu.cycles + 2'000), CpuStop::none);
  ASSERT_TRUE(machine.drives[0].writing);
  machine_sync_disk(machine, machine.cpu.cycles);
  ASSERT_NE(machine.drives[0].medium, snapshot->drives[0].medium) << "the head wrote the track";
  machine_copy(machine, *snapshot);
  EXPECT_EQ(machine.memory.ram, snapshot->memory.ram);
  EXPECT_EQ(machine.cpu, snapshot->cpu);
  EXPECT_EQ(machine.acia, snapshot->acia);
  EXPECT_EQ(machine.pia, snapshot->pia);
  for (std::size_t d = 0; d < machine.drives.size(); ++d) {
    EXPECT_EQ(machine.drives[d], snapshot->drives[d]) << d;
  }
  EXPECT_EQ(machine.memory.io.context, &machine);
}

// The bytes the serial port still holds to send reach the far end once the run has ended, and
// the machine stays as it was.
TEST(Machine, TheSerialPortsLastBytesAreSentWithTheMachineLeftAsItIs) {
  // LDA #3; STA $FC00; LDA #$15; STA $FC00; LDA #'A'; STA $FC01; wait: LDA $FC00; AND #2;
  // BEQ wait; LDA #'B'; STA $FC01; JMP *
  const Bytes program{0xA9, 0x03, 0x8D, 0x00, 0xFC, 0xA9, 0x15, 0x8D, 0x00, 0xFC,
                      0xA9, 'A',  0x8D, 0x01, 0xFC, 0xAD, 0x00, 0xFC, 0x29, 0x02,
                      0xF0, 0xF9, 0xA9, 'B',  0x8D, 0x01, 0xFC, 0x4C, 0x1B, 0x02};
  Built built = machine_of(c2c4_model);
  Machine& machine = *built.machine;
  std::copy(program.begin(), program.end(), machine.memory.ram.begin() + 0x0200);
  machine.cpu.pc = 0x0200;
  ASSERT_EQ(machine_run(machine, 1000), CpuStop::none);
  EXPECT_EQ(machine.cpu.pc, 0x021B);
  EXPECT_TRUE(machine.line.received.empty());
  const SerialLine line = machine.line;
  const Acia port = machine.serial;
  EXPECT_EQ(machine_serial_sent(machine), Bytes({'A', 'B'}));
  EXPECT_EQ(machine.line, line);
  EXPECT_EQ(machine.serial, port);
  // Run on, the machine sends them itself.
  ASSERT_EQ(machine_run(machine, 200'000), CpuStop::none);
  EXPECT_EQ(machine.line.received, Bytes({'A', 'B'}));
}

// The serial stand-in prompts on the console and boots the disk on D, as the real ROM does.
TEST(StandinRom, TheSerialVersionPromptsAndBootsOnD) {
  Built built = machine_of(serial_model);
  Machine& machine = *built.machine;
  Cpu& cpu = machine.cpu;
  const auto terminal_text = [&](int line) {
    return screen_text(machine_screen(machine))[static_cast<std::size_t>(line)].substr(0, 8);
  };
  ASSERT_EQ(machine_run(machine, 20'000), CpuStop::none);
  EXPECT_EQ(terminal_text(0), "H/D/M?  ");
  machine_serial_send(machine, 'X');
  ASSERT_EQ(machine_run(machine, cpu.cycles + 20'000), CpuStop::none);
  EXPECT_EQ(terminal_text(1), "H/D/M?  ") << "anything but D: the prompt again";
  EXPECT_FALSE(machine.drive_started);
  machine_serial_send(machine, 'D');
  ASSERT_EQ(machine_run(machine, cpu.cycles + 20'000), CpuStop::none);
  EXPECT_EQ(terminal_text(1), "H/D/M?D ");
  // D is echoed with a carriage return and no line feed, as the real serial ROM sends it.
  const std::string sent = "H/D/M?\r\nH/D/M?D\r";
  EXPECT_EQ(machine.line.received, Bytes(sent.begin(), sent.end()));
  EXPECT_TRUE(machine.drive_started);
  EXPECT_EQ(machine.drives[0].head, 1) << "the ROM stepped in once";
}

}  // namespace
