// The 6502 core: the functional test, cycle counts, decimal mode, interrupts and memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "sim/functional_test.h"
#include "sim/sim.h"
#include "tests/support/test_support.h"

namespace {

// A machine with a program at $0200 and the registers given.
struct Rig {
  Memory memory;
  Cpu cpu;
  Rig(std::initializer_list<std::uint8_t> program, std::uint16_t at = 0x0200) {
    std::uint16_t address = at;
    for (std::uint8_t byte : program) memory.ram[address++] = byte;
    cpu.pc = at;
    cpu.s = 0xFF;
  }
  std::uint64_t step() {
    const std::uint64_t before = cpu.cycles;
    EXPECT_EQ(cpu_step(cpu, memory), CpuStop::none);
    return cpu.cycles - before;
  }
};

TEST(FunctionalTest, ReachesItsSuccessAddress) {
  const std::filesystem::path image_path = testdata_path("6502_functional_test.bin");
  if (!std::filesystem::exists(image_path)) GTEST_SKIP() << testdata_missing(image_path);
  std::ifstream in(image_path, std::ios::binary);
  std::stringstream image;
  image << in.rdbuf();
  auto memory = std::make_unique<Memory>();
  Cpu cpu;
  const TrapResult result = run_functional_test(cpu, *memory, image.str(), 200'000'000);
  ASSERT_TRUE(result.trapped) << "no trap; the core stopped at $" << std::hex << result.address;
  EXPECT_EQ(result.address, functional_test_success)
      << "the functional test failed in the test that traps at $" << std::hex << result.address;
  // The NMOS part's exact cost from $0400 to the first fetch of the success address.
  EXPECT_EQ(cpu.cycles, 96'241'364u);
  EXPECT_EQ(cpu.instructions, 30'646'176u);
}

struct CycleCase {
  const char* what;
  std::vector<std::uint8_t> program;  // at `at`
  std::uint8_t x, y;
  int cycles;
  std::uint16_t at = 0x0200;
  std::uint8_t flags = flag_u;
};
void PrintTo(const CycleCase& c, std::ostream* os) {
  *os << c.what;
}
class CycleCounts : public testing::TestWithParam<CycleCase> {};

TEST_P(CycleCounts, MatchTheNmosPart) {
  const CycleCase& c = GetParam();
  Rig rig({});
  std::uint16_t address = c.at;
  for (std::uint8_t byte : c.program) rig.memory.ram[address++] = byte;
  rig.cpu.pc = c.at;
  rig.cpu.x = c.x;
  rig.cpu.y = c.y;
  rig.cpu.p = c.flags;
  // Pointers for the indirect modes: ($10) = $20F0, ($12) = $2010.
  rig.memory.ram[0x10] = 0xF0;
  rig.memory.ram[0x11] = 0x20;
  rig.memory.ram[0x12] = 0x10;
  rig.memory.ram[0x13] = 0x20;
  EXPECT_EQ(static_cast<int>(rig.step()), c.cycles);
}

constexpr std::uint8_t carry_set = flag_u | flag_c;
INSTANTIATE_TEST_SUITE_P(
    Table, CycleCounts,
    testing::Values(
        CycleCase{"LDA #", {0xA9, 0x01}, 0, 0, 2}, CycleCase{"LDA zp", {0xA5, 0x10}, 0, 0, 3},
        CycleCase{"LDA zp,X", {0xB5, 0x10}, 0xFF, 0, 4},
        CycleCase{"LDX zp,Y", {0xB6, 0x10}, 0, 0xFF, 4},
        CycleCase{"LDA abs", {0xAD, 0x00, 0x30}, 0, 0, 4},
        CycleCase{"LDA abs,X same page", {0xBD, 0x00, 0x30}, 0xFF, 0, 4},
        CycleCase{"LDA abs,X across a page", {0xBD, 0x01, 0x30}, 0xFF, 0, 5},
        CycleCase{"LDA abs,Y across a page", {0xB9, 0x80, 0x30}, 0, 0x80, 5},
        CycleCase{"LDX abs,Y across a page", {0xBE, 0xFF, 0x30}, 0, 1, 5},
        CycleCase{"LDY abs,X across a page", {0xBC, 0xFF, 0x30}, 1, 0, 5},
        CycleCase{"EOR abs,X across a page", {0x5D, 0xFF, 0x30}, 1, 0, 5},
        CycleCase{"LDA (zp,X)", {0xA1, 0x0E}, 2, 0, 6},
        CycleCase{"LDA (zp),Y same page", {0xB1, 0x10}, 0, 0x0F, 5},
        CycleCase{"LDA (zp),Y across a page", {0xB1, 0x10}, 0, 0x10, 6},
        CycleCase{"CMP (zp),Y across a page", {0xD1, 0x10}, 0, 0x10, 6},
        CycleCase{"STA abs,X never pays for the page", {0x9D, 0x01, 0x30}, 0xFF, 0, 5},
        CycleCase{"STA abs,Y", {0x99, 0x00, 0x30}, 0, 0, 5},
        CycleCase{"STA (zp),Y", {0x91, 0x12}, 0, 0, 6},
        CycleCase{"STA (zp),Y across a page", {0x91, 0x10}, 0, 0x10, 6},
        CycleCase{"ASL A", {0x0A}, 0, 0, 2}, CycleCase{"INC zp", {0xE6, 0x10}, 0, 0, 5},
        CycleCase{"INC zp,X", {0xF6, 0x10}, 1, 0, 6},
        CycleCase{"ROR abs", {0x6E, 0x00, 0x30}, 0, 0, 6},
        CycleCase{"DEC abs,X across a page", {0xDE, 0xFF, 0x30}, 1, 0, 7},
        CycleCase{"LSR abs,X", {0x5E, 0x00, 0x30}, 0, 0, 7},
        CycleCase{"BIT abs", {0x2C, 0x00, 0x30}, 0, 0, 4},
        CycleCase{"JMP abs", {0x4C, 0x00, 0x30}, 0, 0, 3},
        CycleCase{"JMP (ind)", {0x6C, 0x10, 0x00}, 0, 0, 5},
        CycleCase{"JSR", {0x20, 0x00, 0x30}, 0, 0, 6}, CycleCase{"RTS", {0x60}, 0, 0, 6},
        CycleCase{"RTI", {0x40}, 0, 0, 6}, CycleCase{"BRK", {0x00}, 0, 0, 7},
        CycleCase{"PHA", {0x48}, 0, 0, 3}, CycleCase{"PHP", {0x08}, 0, 0, 3},
        CycleCase{"PLA", {0x68}, 0, 0, 4}, CycleCase{"PLP", {0x28}, 0, 0, 4},
        CycleCase{"TXS", {0x9A}, 0, 0, 2}, CycleCase{"NOP", {0xEA}, 0, 0, 2},
        CycleCase{"BCC not taken", {0x90, 0x10}, 0, 0, 2, 0x0200, carry_set},
        CycleCase{"BCS taken", {0xB0, 0x10}, 0, 0, 3, 0x0200, carry_set},
        CycleCase{"BCS taken to the next page", {0xB0, 0x10}, 0, 0, 4, 0x02F0, carry_set},
        CycleCase{"BNE taken back across a page", {0xD0, 0x80}, 0, 0, 4, 0x0210},
        CycleCase{"BNE taken back within the page", {0xD0, 0xFC}, 0, 0, 3, 0x0210},
        CycleCase{"BEQ not taken", {0xF0, 0x80}, 0, 0, 2, 0x0210},
        CycleCase{"BPL taken ending at the page's last byte", {0x10, 0x0D}, 0, 0, 3, 0x02F0},
        // The page is that of the next instruction, not of the branch itself.
        CycleCase{"BPL taken from the page's last bytes", {0x10, 0x00}, 0, 0, 3, 0x02FE},
        CycleCase{
            "BPL taken back from the next instruction's page", {0x10, 0xFF}, 0, 0, 4, 0x02FE}));

// Decimal mode as the NMOS part computes it, flags included.
struct DecimalCase {
  std::uint8_t opcode;  // $69 ADC # or $E9 SBC #
  std::uint8_t a, operand;
  bool carry_in;
  std::uint8_t result;
  std::uint8_t flags;  // N V Z C after the instruction
};
void PrintTo(const DecimalCase& c, std::ostream* os) {
  *os << (c.opcode == 0x69 ? "ADC " : "SBC ") << std::hex << int(c.a) << ", " << int(c.operand)
      << (c.carry_in ? " C" : "");
}
class DecimalMode : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalMode, GivesTheNmosResultAndFlags) {
  const DecimalCase& c = GetParam();
  Rig rig({c.opcode, c.operand});
  rig.cpu.a = c.a;
  rig.cpu.p = static_cast<std::uint8_t>(flag_u | flag_d | (c.carry_in ? flag_c : 0));
  rig.step();
  EXPECT_EQ(rig.cpu.a, c.result);
  EXPECT_EQ(rig.cpu.p & (flag_n | flag_v | flag_z | flag_c), c.flags);
}

constexpr std::uint8_t N = flag_n, V = flag_v, Z = flag_z, C = flag_c;
INSTANTIATE_TEST_SUITE_P(
    Table, DecimalMode,
    testing::Values(DecimalCase{0x69, 0x12, 0x34, false, 0x46, 0},
                    // N and V follow the sum after the low digit's adjustment, $A5.
                    DecimalCase{0x69, 0x58, 0x46, true, 0x05, N | V | C},
                    DecimalCase{0x69, 0x81, 0x92, false, 0x73, V | C},
                    // Z follows the binary sum $9A, N the adjusted $A0.
                    DecimalCase{0x69, 0x99, 0x01, false, 0x00, N | C},
                    DecimalCase{0x69, 0x79, 0x00, true, 0x80, N | V},
                    DecimalCase{0x69, 0x50, 0x50, false, 0x00, N | V | C},
                    DecimalCase{0xE9, 0x46, 0x12, true, 0x34, C},
                    DecimalCase{0xE9, 0x40, 0x13, true, 0x27, C},
                    DecimalCase{0xE9, 0x32, 0x02, false, 0x29, C},
                    DecimalCase{0xE9, 0x12, 0x21, true, 0x91, N},
                    DecimalCase{0xE9, 0x00, 0x01, true, 0x99, N},
                    DecimalCase{0xE9, 0x21, 0x21, true, 0x00, Z | C},
                    DecimalCase{0xE9, 0x80, 0x01, true, 0x79, V | C}));

TEST(Interrupts, IrqIsTakenOnlyWhileIIsClear) {
  Rig rig({0xEA, 0xEA});
  rig.memory.ram[0xFFFE] = 0x00;
  rig.memory.ram[0xFFFF] = 0x40;
  rig.cpu.p = flag_u | flag_i | flag_c;
  rig.cpu.irq = true;
  rig.step();
  EXPECT_EQ(rig.cpu.pc, 0x0201) << "masked";

  rig.cpu.p = flag_u | flag_c;
  EXPECT_EQ(rig.step(), 7u);
  EXPECT_EQ(rig.cpu.pc, 0x4000);
  EXPECT_EQ(rig.cpu.s, 0xFC);
  EXPECT_EQ(rig.memory.ram[0x1FF], 0x02);
  EXPECT_EQ(rig.memory.ram[0x1FE], 0x01);
  EXPECT_EQ(rig.memory.ram[0x1FD], flag_u | flag_c) << "B clear when pushed by IRQ";
  EXPECT_TRUE(rig.cpu.p & flag_i);
}

TEST(Interrupts, NmiIsTakenOnceOnItsEdgeWhateverI) {
  Rig rig({0xEA, 0xEA, 0xEA});
  rig.memory.ram[0xFFFA] = 0x00;
  rig.memory.ram[0xFFFB] = 0x50;
  rig.memory.ram[0x5000] = 0xEA;
  rig.memory.ram[0x5001] = 0xEA;
  rig.cpu.p = flag_u | flag_i;
  rig.cpu.nmi = true;
  EXPECT_EQ(rig.step(), 7u);
  EXPECT_EQ(rig.cpu.pc, 0x5000);
  rig.step();
  EXPECT_EQ(rig.cpu.pc, 0x5001) << "the line held high is not taken again";
}

TEST(Interrupts, BrkPushesBAndTheAddressPastItsSignatureByteAndRtiReturns) {
  Rig rig({0x00, 0xFF, 0xEA});
  rig.memory.ram[0xFFFE] = 0x00;
  rig.memory.ram[0xFFFF] = 0x60;
  rig.memory.ram[0x6000] = 0x40;  // RTI
  rig.cpu.p = flag_u | flag_n | flag_d;
  rig.step();
  EXPECT_EQ(rig.cpu.pc, 0x6000);
  EXPECT_EQ(rig.memory.ram[0x1FF], 0x02);
  EXPECT_EQ(rig.memory.ram[0x1FE], 0x02);
  EXPECT_EQ(rig.memory.ram[0x1FD], flag_u | flag_b | flag_n | flag_d);
  EXPECT_TRUE(rig.cpu.p & flag_d) << "the NMOS part leaves D alone";
  rig.step();
  EXPECT_EQ(rig.cpu.pc, 0x0202);
  EXPECT_EQ(rig.cpu.p, flag_u | flag_n | flag_d);
  EXPECT_EQ(rig.cpu.s, 0xFF);
}

TEST(Interrupts, ResetSequence) {
  Memory memory;
  memory.ram[0xFFFC] = 0x34;
  memory.ram[0xFFFD] = 0x12;
  Cpu cpu;
  cpu.s = 0x00;
  cpu.p = flag_u;
  cpu_reset(cpu, memory);
  EXPECT_EQ(cpu.pc, 0x1234);
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_TRUE(cpu.p & flag_i);
  EXPECT_EQ(cpu.cycles, 7u);
}

TEST(Cpu, JmpIndirectWrapsWithinThePage) {
  Rig rig({0x6C, 0xFF, 0x10});
  rig.memory.ram[0x10FF] = 0x34;
  rig.memory.ram[0x1000] = 0x12;
  rig.memory.ram[0x1100] = 0x56;
  rig.step();
  EXPECT_EQ(rig.cpu.pc, 0x1234);
}

TEST(Cpu, StackWrapsAndFlagsRoundTrip) {
  Rig rig({0x48, 0x68, 0x08, 0x28});
  rig.cpu.s = 0x00;
  rig.cpu.a = 0x80;
  rig.step();
  EXPECT_EQ(rig.memory.ram[0x100], 0x80);
  EXPECT_EQ(rig.cpu.s, 0xFF);
  rig.cpu.a = 0;
  rig.step();
  EXPECT_EQ(rig.cpu.a, 0x80);
  EXPECT_TRUE(rig.cpu.p & flag_n);
  rig.cpu.p = flag_u | flag_v | flag_z | flag_c;
  rig.step();
  EXPECT_EQ(rig.memory.ram[0x100], flag_u | flag_b | flag_v | flag_z | flag_c);
  rig.memory.ram[0x100] = 0xFF;
  rig.step();
  EXPECT_EQ(rig.cpu.p, 0xEF) << "B is no flag; bit 5 always reads set";
}

// JSR fetches its target's high byte after pushing the return address: at $017B with S=$7D,
// the pushes of $01 and $7D land on $017D and $017C, its own operand, and it goes to $0155.
TEST(Cpu, JsrFetchesTheHighByteAfterItsPushes) {
  Rig rig({0x20, 0x55, 0x13}, 0x017B);
  rig.cpu.s = 0x7D;
  EXPECT_EQ(rig.step(), 6u);
  EXPECT_EQ(rig.cpu.pc, 0x0155);
  EXPECT_EQ(rig.cpu.s, 0x7B);
  EXPECT_EQ(rig.memory.ram[0x017D], 0x01);
  EXPECT_EQ(rig.memory.ram[0x017C], 0x7D);
}

TEST(Cpu, UndocumentedOpcodeStopsBeforeIt) {
  Rig rig({0xEA, 0x02});
  rig.step();
  EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::undocumented_opcode);
  EXPECT_EQ(rig.cpu.stop_address, 0x0201);
  EXPECT_EQ(rig.cpu.stop_opcode, 0x02);
  EXPECT_EQ(rig.cpu.pc, 0x0201);
  EXPECT_EQ(rig.cpu.cycles, 2u);
  EXPECT_EQ(rig.cpu.instructions, 1u);
}

TEST(Cpu, EveryDocumentedOpcodeRunsAndEveryOtherStops) {
  int documented = 0;
  for (int opcode = 0; opcode < 256; ++opcode) {
    Rig rig({static_cast<std::uint8_t>(opcode), 0x00, 0x30});
    const bool known = opcode_info(static_cast<std::uint8_t>(opcode)).mode != AddressMode::none;
    documented += known;
    const CpuStop stop = cpu_step(rig.cpu, rig.memory);
    EXPECT_EQ(stop, known ? CpuStop::none : CpuStop::undocumented_opcode) << std::hex << opcode;
    if (known) {
      EXPECT_GE(rig.cpu.cycles, opcode_info(static_cast<std::uint8_t>(opcode)).cycles);
    }
  }
  EXPECT_EQ(documented, 151);
}

// An I/O page that records what reaches it.
struct Recorder {
  std::vector<std::pair<std::uint16_t, std::uint64_t>> reads;
  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
  Memory* memory = nullptr;
};

TEST(Memory, IoPagesGoToTheHandlersAndRamStaysRam) {
  Rig rig({0xAD, 0x11, 0xC0,    // LDA $C011
           0x8D, 0x00, 0xC0,    // STA $C000
           0x85, 0x10,          // STA $10
           0x8D, 0x00, 0x30,    // STA $3000
           0x8D, 0x02, 0xC0});  // STA $C002
  Recorder recorder;
  recorder.memory = &rig.memory;
  map_io_pages(rig.memory, 0xC0, 0xC0);
  rig.memory.io.context = &recorder;
  rig.memory.io.read = [](void* context, std::uint16_t address, std::uint64_t cycle) {
    static_cast<Recorder*>(context)->reads.emplace_back(address, cycle);
    return std::uint8_t{0x5A};
  };
  rig.memory.io.write = [](void* context, std::uint16_t address, std::uint8_t value,
                           std::uint64_t) {
    auto* recorder = static_cast<Recorder*>(context);
    recorder->writes.emplace_back(address, value);
    if (address == 0xC002) recorder->memory->stop_requested = true;
  };
  EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::requested);
  ASSERT_EQ(recorder.reads.size(), 1u);
  EXPECT_EQ(recorder.reads[0], (std::pair<std::uint16_t, std::uint64_t>{0xC011, 4}));
  EXPECT_EQ(rig.cpu.a, 0x5A);
  ASSERT_EQ(recorder.writes.size(), 2u);
  EXPECT_EQ(recorder.writes[0], (std::pair<std::uint16_t, std::uint8_t>{0xC000, 0x5A}));
  EXPECT_EQ(rig.memory.ram[0xC000], 0) << "a write to an I/O page does not reach its RAM";
  EXPECT_EQ(rig.memory.ram[0x10], 0x5A);
  EXPECT_EQ(rig.memory.ram[0x3000], 0x5A);
  EXPECT_EQ(rig.cpu.pc, 0x020E) << "stopped after the instruction that asked";
}

TEST(Memory, ForbiddenPagesStopExecution) {
  Rig rig({0x4C, 0x00, 0xF8});
  forbid_execution(rig.memory, 0xF8, 0xFF);
  rig.memory.io.read = [](void*, std::uint16_t, std::uint64_t) { return std::uint8_t{0}; };
  rig.memory.io.write = [](void*, std::uint16_t, std::uint8_t, std::uint64_t) {};
  EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::no_execute);
  EXPECT_EQ(rig.cpu.stop_address, 0xF800);
}

}  // namespace

// The fetch watch stops before the first opcode fetch at its address, however the PC gets
// there; the landing watch sees only control transfers.
TEST(Cpu, FetchWatchCatchesFallThroughJumpsAndBranches) {
  struct Case {
    const char* what;
    std::initializer_list<std::uint8_t> program;
    std::uint16_t watch;
    std::uint64_t cycles;  // to the fetch
  };
  const Case cases[] = {
      {"fall-through", {0xEA, 0xEA, 0xE8}, 0x0202, 4},
      {"JMP", {0x4C, 0x10, 0x02}, 0x0210, 3},
      {"taken branch", {0x18, 0x90, 0x03}, 0x0206, 5},
      {"JSR", {0x20, 0x20, 0x02}, 0x0220, 6},
      {"at the start", {0xEA}, 0x0200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.program);
    rig.memory.ram[0x0210] = rig.memory.ram[0x0220] = rig.memory.ram[0x0206] = 0xEA;
    rig.cpu.fetch_watch_address = c.watch;
    EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::fetch_watch);
    EXPECT_EQ(rig.cpu.pc, c.watch);
    EXPECT_EQ(rig.cpu.cycles, c.cycles);
    // It stops there again until the watch is cleared.
    EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::fetch_watch);
    EXPECT_EQ(rig.cpu.cycles, c.cycles);
  }
  // The landing watch does not see the fall-through.
  Rig rig({0xEA, 0xEA, 0xE8, 0x02});
  rig.cpu.watch_address = 0x0202;
  EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::undocumented_opcode);
}

TEST(Cpu, FetchWatchSeesTheInterruptHandlersFirstFetch) {
  Rig rig({0xEA, 0xEA});
  rig.memory.ram[0xFFFE] = 0x00;
  rig.memory.ram[0xFFFF] = 0x03;
  rig.cpu.p = flag_u;
  rig.cpu.irq = true;
  rig.cpu.fetch_watch_address = 0x0300;
  EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::fetch_watch);
  EXPECT_EQ(rig.cpu.cycles, 7u);
}

// The write watch stops the core after the instruction that writes its address, whatever kind
// of write it makes, and names the instruction and the byte; a read of it or a write elsewhere
// runs on.
TEST(Cpu, WriteWatchStopsAfterEveryKindOfWrite) {
  struct Case {
    const char* what;
    std::initializer_list<std::uint8_t> program;  // at $0200, after LDA #$5A
    std::uint16_t watch;
    std::uint16_t writer;  // the instruction that writes it
    std::uint8_t written;
    std::uint16_t pc_after;
  };
  const Case cases[] = {
      {"STA absolute", {0x8D, 0x00, 0x03}, 0x0300, 0x0202, 0x5A, 0x0205},
      {"STA zero page", {0x85, 0x40}, 0x0040, 0x0202, 0x5A, 0x0204},
      {"STX zero page,Y", {0xA0, 0x02, 0x96, 0x40}, 0x0042, 0x0204, 0x00, 0x0206},
      {"STY zero page,X", {0xA2, 0x01, 0x94, 0x40}, 0x0041, 0x0204, 0x00, 0x0206},
      {"STA (zero page),Y", {0xA0, 0x01, 0x91, 0x50}, 0x0301, 0x0204, 0x5A, 0x0206},
      {"INC zero page", {0xE6, 0x40}, 0x0040, 0x0202, 0x01, 0x0204},
      {"ASL absolute", {0x0E, 0x00, 0x03}, 0x0300, 0x0202, 0x00, 0x0205},
      {"PHA", {0x48}, 0x01FF, 0x0202, 0x5A, 0x0203},
      {"JSR's pushes", {0x20, 0x00, 0x04}, 0x01FE, 0x0202, 0x04, 0x0400},
      {"BRK's flags", {0x00, 0x00}, 0x01FD, 0x0202, 0x34, 0x0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig({0xA9, 0x5A});
    std::uint16_t at = 0x0202;
    for (std::uint8_t byte : c.program) rig.memory.ram[at++] = byte;
    rig.memory.ram[0x0050] = 0x00;  // the pointer of (zero page),Y: $0300
    rig.memory.ram[0x0051] = 0x03;
    rig.memory.ram[0xFFFE] = 0x00;  // BRK's vector: $0600
    rig.memory.ram[0xFFFF] = 0x06;
    rig.memory.ram[0x0400] = rig.memory.ram[0x0600] = 0xEA;
    // A read of the address does not stop it.
    rig.memory.ram[at] = 0xAD;
    rig.memory.ram[at + 1] = static_cast<std::uint8_t>(c.watch);
    rig.memory.ram[at + 2] = static_cast<std::uint8_t>(c.watch >> 8);
    rig.cpu.write_watch_address = c.watch;
    EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::write_watch);
    EXPECT_EQ(rig.cpu.stop_address, c.writer);
    EXPECT_EQ(rig.cpu.write_watch_value, c.written);
    EXPECT_EQ(rig.cpu.pc, c.pc_after);
  }
  // Unarmed, or armed elsewhere, the same code runs on.
  for (const std::int32_t watch : {-1, 0x0301}) {
    Rig rig({0x8D, 0x00, 0x03, 0xEA, 0x02});
    rig.cpu.write_watch_address = watch;
    EXPECT_EQ(cpu_run(rig.cpu, rig.memory, 1000), CpuStop::undocumented_opcode);
    EXPECT_EQ(rig.cpu.cycles, 6u);
  }
}

// The history holds the last 16 instructions, oldest first, with the cycle count before each,
// and the same whether the core runs or steps; the instruction it stops before is not in it.
TEST(Cpu, HistoryKeepsTheLastSixteenInstructions) {
  // LDX #$14; loop: DEX; BNE loop; then an undocumented opcode.
  const std::initializer_list<std::uint8_t> program{0xA2, 0x14, 0xCA, 0xD0, 0xFD, 0x02};
  Rig run(program);
  EXPECT_EQ(cpu_run(run.cpu, run.memory, 10'000), CpuStop::undocumented_opcode);
  Rig stepped(program);
  while (cpu_step(stepped.cpu, stepped.memory) == CpuStop::none) {
  }
  for (const Rig* rig : {&run, &stepped}) {
    CpuHistoryEntry entries[32];
    ASSERT_EQ(cpu_history(rig->cpu, entries), 16u);
    // The last DEX/BNE pairs: 20 passes of 5 cycles (the last BNE not taken: 4) after LDX.
    // The last pass's BNE begins at cycle 2 + 19 * 5 + 2 = 99 and its DEX at 97.
    for (int i = 0; i < 16; ++i) {
      const int back = 15 - i;  // instructions before the last
      EXPECT_EQ(entries[i].pc, back % 2 == 0 ? 0x0203 : 0x0202) << i;
      EXPECT_EQ(entries[i].cycles, 99u - (back / 2) * 5 - (back % 2) * 2) << i;
    }
    EXPECT_EQ(rig->cpu.cycles, 101u);
  }
  // Fewer entries than asked for, and fewer than 16 recorded.
  Rig young({0xEA, 0xEA, 0x02});
  cpu_run(young.cpu, young.memory, 100);
  CpuHistoryEntry few[4];
  ASSERT_EQ(cpu_history(young.cpu, few), 2u);
  EXPECT_EQ(few[0].pc, 0x0200);
  EXPECT_EQ(few[1].pc, 0x0201);
  EXPECT_EQ(few[1].cycles, 2u);
  cpu_history_record(young.cpu, young.memory, 0x1234, 4);
  CpuHistoryEntry one[1];
  ASSERT_EQ(cpu_history(young.cpu, one), 1u);
  EXPECT_EQ(one[0].pc, 0x1234);
  EXPECT_EQ(one[0].cycles, 4u);
}

// The history keeps each instruction's bytes as they ran: code that the program writes over
// afterwards (here the operand of the STA that ran first) shows as it was, run or stepped.
TEST(Cpu, HistoryKeepsTheBytesAsTheyRan) {
  // $0200 LDA #$FF; STA $0203 (over its own operand's low byte); NOP; an undocumented opcode.
  const std::initializer_list<std::uint8_t> program{0xA9, 0xFF, 0x8D, 0x03, 0x02, 0xEA, 0x02};
  Rig run(program);
  EXPECT_EQ(cpu_run(run.cpu, run.memory, 1000), CpuStop::undocumented_opcode);
  Rig stepped(program);
  while (cpu_step(stepped.cpu, stepped.memory) == CpuStop::none) {
  }
  for (const Rig* rig : {&run, &stepped}) {
    EXPECT_EQ(rig->memory.ram[0x0203], 0xFF) << "the STA wrote over its operand";
    CpuHistoryEntry entries[3];
    ASSERT_EQ(cpu_history(rig->cpu, entries), 3u);
    EXPECT_EQ(entries[1].pc, 0x0202);
    EXPECT_EQ(entries[1].bytes, (std::array<std::uint8_t, 3>{0x8D, 0x03, 0x02}));
    EXPECT_EQ(entries[2].bytes, (std::array<std::uint8_t, 3>{0xEA, 0x00, 0x00})) << "a NOP's";
  }
  EXPECT_EQ(run.cpu, stepped.cpu);
  // An instruction at $FFFE takes its bytes across the wrap to $0000.
  Rig wrap({});
  wrap.memory.ram[0xFFFE] = 0xEA;
  wrap.memory.ram[0xFFFF] = 0x4C;  // JMP $1234 from $FFFF: the operand at $0000 and $0001
  wrap.memory.ram[0x0000] = 0x34;
  wrap.memory.ram[0x0001] = 0x12;
  wrap.cpu.pc = 0xFFFE;
  cpu_step(wrap.cpu, wrap.memory);
  cpu_step(wrap.cpu, wrap.memory);
  CpuHistoryEntry entries[2];
  ASSERT_EQ(cpu_history(wrap.cpu, entries), 2u);
  EXPECT_EQ(entries[1].bytes, (std::array<std::uint8_t, 3>{0x4C, 0x34, 0x12}));
  EXPECT_EQ(wrap.cpu.pc, 0x1234);
}

// The first BRK is recorded with the instruction before it and where the IRQ vector took it;
// with stop_on_brk the core stops before a BRK as before an undocumented opcode.
TEST(Cpu, TheFirstBrkAndTheStopAtIt) {
  // $0200 JMP $3000, where RAM holds only zeros; the IRQ vector points at $0300: a BRK again.
  Rig rig({0x4C, 0x00, 0x30});
  rig.memory.ram[0xFFFE] = 0x00;
  rig.memory.ram[0xFFFF] = 0x03;
  for (int i = 0; i < 4; ++i) rig.step();
  const CpuBrk& brk = rig.cpu.first_brk;
  EXPECT_TRUE(brk.seen);
  EXPECT_EQ(brk.address, 0x3000);
  EXPECT_TRUE(brk.after_another);
  EXPECT_EQ(brk.before, 0x0200);
  EXPECT_EQ(brk.before_opcode, 0x4C);
  EXPECT_TRUE(brk.zeros);
  EXPECT_TRUE(brk.vectored);
  EXPECT_EQ(brk.vector, 0x0300);
  EXPECT_TRUE(brk.vector_zeros);
  EXPECT_EQ(rig.cpu.pc, 0x0300) << "later BRKs leave the record as it was";

  Rig stopping({0xEA, 0x00});
  stopping.cpu.stop_on_brk = true;
  EXPECT_EQ(cpu_run(stopping.cpu, stopping.memory, 1000), CpuStop::brk);
  EXPECT_EQ(stopping.cpu.stop_address, 0x0201);
  EXPECT_EQ(stopping.cpu.pc, 0x0201);
  EXPECT_EQ(stopping.cpu.cycles, 2u) << "the BRK's own cycles are not counted";
  EXPECT_EQ(stopping.cpu.s, 0xFF) << "nothing pushed";
  const CpuBrk& stopped = stopping.cpu.first_brk;
  EXPECT_TRUE(stopped.seen);
  EXPECT_FALSE(stopped.vectored);
  EXPECT_EQ(stopped.before, 0x0200);
  EXPECT_EQ(stopped.before_opcode, 0xEA) << "the NOP ran on into it";
}

// Cycle counts past 2^48 come back whole from the history's 48 bits.
TEST(Cpu, HistoryCyclesPastFortyEightBits) {
  Rig rig({0xEA, 0xEA, 0x02});
  rig.cpu.cycles = (std::uint64_t{1} << 48) - 2;
  cpu_run(rig.cpu, rig.memory, rig.cpu.cycles + 100);
  CpuHistoryEntry entries[2];
  ASSERT_EQ(cpu_history(rig.cpu, entries), 2u);
  EXPECT_EQ(entries[0].cycles, (std::uint64_t{1} << 48) - 2);
  EXPECT_EQ(entries[1].cycles, std::uint64_t{1} << 48);
}

TEST(Disassembler, EachAddressingMode) {
  struct Case {
    std::uint16_t address;
    std::array<std::uint8_t, 3> bytes;
    const char* text;
  };
  const Case cases[] = {
      {0x0200, {0xEA, 0x00, 0x00}, "NOP"},         {0x0200, {0x0A, 0x00, 0x00}, "ASL A"},
      {0x0200, {0xA9, 0x0C, 0x00}, "LDA #$0C"},    {0x0200, {0xA5, 0xF0, 0x00}, "LDA $F0"},
      {0x0200, {0xB5, 0x10, 0x00}, "LDA $10,X"},   {0x0200, {0xB6, 0x10, 0x00}, "LDX $10,Y"},
      {0x0200, {0x8D, 0x00, 0x03}, "STA $0300"},   {0x0200, {0x9D, 0x34, 0x12}, "STA $1234,X"},
      {0x0200, {0x99, 0x34, 0x12}, "STA $1234,Y"}, {0x0200, {0x6C, 0xFE, 0xFF}, "JMP ($FFFE)"},
      {0x0200, {0xA1, 0x20, 0x00}, "LDA ($20,X)"}, {0x0200, {0xB1, 0x20, 0x00}, "LDA ($20),Y"},
      {0x0200, {0xD0, 0xFE, 0x00}, "BNE $0200"},   {0x0200, {0x10, 0x7F, 0x00}, "BPL $0281"},
      {0xFFF0, {0xF0, 0x20, 0x00}, "BEQ $0012"},  // wraps past $FFFF
      {0x0200, {0x02, 0x00, 0x00}, "---"},
  };
  for (const Case& c : cases) EXPECT_EQ(disassemble(c.address, c.bytes), c.text);
}

// Every documented opcode's disassembly is what ca65 assembles back to the same bytes.
TEST(Disassembler, Ca65AssemblesItBackToTheSameBytes) {
  if (std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") != 0) {
    GTEST_SKIP() << "ca65 is not installed (apt-get install cc65): the disassembly is not checked";
  }
  const auto dir = std::filesystem::temp_directory_path() /
                   ("vellacor-disassembler-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string source = "        .setcpu \"6502\"\n        .org $0200\n";
  std::vector<std::uint8_t> expected;
  std::uint16_t address = 0x0200;
  for (int opcode = 0; opcode < 256; ++opcode) {
    const OpcodeInfo& info = opcode_info(static_cast<std::uint8_t>(opcode));
    if (info.mode == AddressMode::none) continue;
    // Operands that ca65 cannot take for a shorter form: zero page $F0, absolute $1234.
    const bool word = instruction_length(info.mode) == 3;
    const std::array<std::uint8_t, 3> bytes{static_cast<std::uint8_t>(opcode),
                                            static_cast<std::uint8_t>(word ? 0x34 : 0xF0), 0x12};
    source += "        " + disassemble(address, bytes) + "\n";
    const int length = instruction_length(info.mode);
    expected.insert(expected.end(), bytes.begin(), bytes.begin() + length);
    address = static_cast<std::uint16_t>(address + length);
  }
  {
    std::ofstream out(dir / "all.s");
    out << source;
  }
  const std::string command = "ca65 '" + (dir / "all.s").string() + "' -o '" +
                              (dir / "all.o").string() + "' && ld65 -t none -o '" +
                              (dir / "all.bin").string() + "' '" + (dir / "all.o").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << source;
  std::ifstream in(dir / "all.bin", std::ios::binary);
  const std::vector<std::uint8_t> assembled((std::istreambuf_iterator<char>(in)),
                                            std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(assembled, expected);
}
