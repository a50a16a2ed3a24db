// The 6502 core against a subset of the public single-step test suite: one instruction from a
// given state, then every register, every listed memory byte and the cycle count must match
// the real part's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sim/sim.h"
#include "tests/support/test_support.h"

namespace {

// Checks one CPU instruction at a time, with a gtest case for each opcode byte. A documented
// opcode has a JSON file of cases: each is loaded into a fresh Cpu and a shared Memory, stepped
// once and compared, and the differences come back as text that the test reports. An undocumented
// opcode needs no file, as the test builds its own state and expects the step to stop with the CPU
// unchanged. Because the Memory is shared, each case has to clear the bytes it names before the
// next one runs.
const std::filesystem::path suite_dir = testdata_path("6502-single-step");

struct Registers {
  std::uint16_t pc;
  std::uint8_t s, a, x, y, p;
};

// The braces fill the members in declaration order, so the order here must follow the struct: pc,
// s, a, x, y, p.
Registers registers_of(const nlohmann::json& state) {
  return {state["pc"].get<std::uint16_t>(), state["s"].get<std::uint8_t>(),
          state["a"].get<std::uint8_t>(),   state["x"].get<std::uint8_t>(),
          state["y"].get<std::uint8_t>(),   state["p"].get<std::uint8_t>()};
}

// Runs one test case; returns what differs, or an empty string.
std::string run_case(const nlohmann::json& test, Memory& memory) {
  const nlohmann::json& initial = test["initial"];
  const nlohmann::json& final_state = test["final"];
  for (const auto& cell : initial["ram"]) memory.ram[cell[0].get<std::uint16_t>()] = cell[1];
  const Registers start = registers_of(initial);
  Cpu cpu;
  cpu.pc = start.pc;
  cpu.s = start.s;
  cpu.a = start.a;
  cpu.x = start.x;
  cpu.y = start.y;
  cpu.p = start.p;
  const CpuStop stop = cpu_step(cpu, memory);

  std::ostringstream differences;
  // A stop is noted but doesn't end the comparison, so the message also shows how far the state
  // got.
  if (stop != CpuStop::none) differences << " the core stopped;";
  const Registers want = registers_of(final_state);
  // Taking unsigned matters: a std::uint8_t sent to the stream would print as a character, not a
  // number.
  const auto field = [&](const char* name, unsigned got, unsigned expected) {
    if (got != expected) {
      differences << ' ' << name << " is $" << std::hex << got << ", not $" << expected << ';';
    }
  };
  field("pc", cpu.pc, want.pc);
  field("s", cpu.s, want.s);
  field("a", cpu.a, want.a);
  field("x", cpu.x, want.x);
  field("y", cpu.y, want.y);
  field("p", cpu.p, want.p);
  // The suite lists one entry per bus cycle, so the array's length is the expected count.
  if (cpu.cycles != test["cycles"].size()) {
    // std::hex stays set on the stream after a register mismatch, hence the std::dec.
    differences << " cycles " << std::dec << cpu.cycles << ", not " << test["cycles"].size() << ';';
  }
  for (const auto& cell : final_state["ram"]) {
    const auto address = cell[0].get<std::uint16_t>();
    const unsigned expected = cell[1].get<unsigned>();
    if (memory.ram[address] != expected) {
      differences << " memory $" << std::hex << address << " is $" << unsigned{memory.ram[address]}
                  << ", not $" << expected << ';';
    }
  }
  // Leave RAM zero for the next case.
  for (const auto& cell : initial["ram"]) memory.ram[cell[0].get<std::uint16_t>()] = 0;
  // The instruction may have written addresses that the initial list doesn't name, so both lists
  // are cleared.
  for (const auto& cell : final_state["ram"]) memory.ram[cell[0].get<std::uint16_t>()] = 0;
  return differences.str();
}

class SingleStep : public testing::TestWithParam<int> {};

TEST_P(SingleStep, MatchesTheRealPart) {
  const int opcode = GetParam();
  char name[8];
  // Lowercase hex, as in a9.json for 0xA9: seven characters and the terminator fill the buffer
  // exactly.
  std::snprintf(name, sizeof name, "%02x.json", opcode);
  const std::filesystem::path path = suite_dir / name;
  const bool documented = opcode_info(static_cast<std::uint8_t>(opcode)).mode != AddressMode::none;
  if (!documented) {
    // No real-part results for these, and none needed: the core must stop before executing them.
    Memory memory;
    memory.ram[0x0300] = static_cast<std::uint8_t>(opcode);
    Cpu cpu;
    cpu.pc = 0x0300;
    cpu.a = 0x12;
    const Cpu before = cpu;
    EXPECT_EQ(cpu_step(cpu, memory), CpuStop::undocumented_opcode);
    EXPECT_EQ(cpu.pc, before.pc);
    EXPECT_EQ(cpu.a, before.a);
    EXPECT_EQ(cpu.s, before.s);
    EXPECT_EQ(cpu.p, before.p);
    EXPECT_EQ(cpu.cycles, 0u);
    EXPECT_EQ(cpu.stop_opcode, opcode);
    return;
  }
  // Comes after the undocumented branch, so those opcodes are tested even without the suite. With
  // the directory present, a missing file fails instead of skipping.
  if (!std::filesystem::exists(suite_dir)) GTEST_SKIP() << testdata_missing(suite_dir);
  std::ifstream in(path);
  ASSERT_TRUE(in) << "no tests for documented opcode " << name << " in " << suite_dir;
  const nlohmann::json tests = nlohmann::json::parse(in);
  ASSERT_FALSE(tests.empty());
  auto memory = std::make_unique<Memory>();
  int failures = 0;
  for (const auto& test : tests) {
    const std::string differences = run_case(test, *memory);
    // Every failing case is counted but only the first five are described: with 8 failures, five
    // messages appear and the final check reports 8.
    if (!differences.empty() && ++failures <= 5) {
      ADD_FAILURE() << "opcode $" << std::hex << opcode << " ("
                    << opcode_info(static_cast<std::uint8_t>(opcode)).mnemonic << "), test \""
                    << test["name"].get<std::string>() << "\":" << differences;
    }
  }
  EXPECT_EQ(failures, 0) << "of " << tests.size() << " tests";
}

std::string opcode_name(const testing::TestParamInfo<int>& info) {
  char name[4];
  std::snprintf(name, sizeof name, "%02X", info.param);
  return std::string("op") + name;
}

// Range excludes its end, so this covers 0 to 255.
INSTANTIATE_TEST_SUITE_P(EveryOpcode, SingleStep, testing::Range(0, 256), opcode_name);

}  // namespace
