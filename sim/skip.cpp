// The machine's run loop and the waiting it skips: the loops it finds, the pass of each that it
// sees, and the passes after it that cannot differ (sim/sim.h says which and why).
#include <algorithm>
#include <cstring>

#include "sim/opcode_table.h"
#include "sim/sim.h"

namespace {

constexpr std::uint64_t never = UINT64_MAX;
using M = AddressMode;

// Registers and flags as masks: A, X, Y and S in bits 0-3, P's flags in bits 8-15.
constexpr unsigned reg_a = 0x01, reg_x = 0x02, reg_y = 0x04, reg_s = 0x08;
constexpr unsigned p_n = flag_n << 8, p_v = flag_v << 8, p_d = flag_d << 8, p_z = flag_z << 8,
                   p_c = flag_c << 8;
constexpr unsigned p_flags = (flag_n | flag_v | flag_d | flag_i | flag_z | flag_c) << 8;
constexpr int reg_p = 4;  // the index of P among the registers A, X, Y, S, P

// The instructions a waiting loop may hold, and what each reads and writes of the registers
// and flags besides the index register of its addressing mode. `only`: the one addressing mode
// allowed (the shifts of A, not of memory; JMP absolute, not indirect); M::none: every mode.
struct LoopInstruction {
  std::string_view mnemonic;
  AddressMode only;
  unsigned reads;
  unsigned writes;
};
// clang-format off
constexpr LoopInstruction loop_instructions[] = {
  // mnemonic   only             reads                  writes
  {"LDA",       M::none,         0,                     reg_a | p_n | p_z},
  {"LDX",       M::none,         0,                     reg_x | p_n | p_z},
  {"LDY",       M::none,         0,                     reg_y | p_n | p_z},
  {"CMP",       M::none,         reg_a,                 p_n | p_z | p_c},
  {"CPX",       M::none,         reg_x,                 p_n | p_z | p_c},
  {"CPY",       M::none,         reg_y,                 p_n | p_z | p_c},
  {"BIT",       M::none,         reg_a,                 p_n | p_v | p_z},
  {"AND",       M::none,         reg_a,                 reg_a | p_n | p_z},
  {"ORA",       M::none,         reg_a,                 reg_a | p_n | p_z},
  {"EOR",       M::none,         reg_a,                 reg_a | p_n | p_z},
  {"ADC",       M::none,         reg_a | p_c | p_d,     reg_a | p_n | p_v | p_z | p_c},
  {"SBC",       M::none,         reg_a | p_c | p_d,     reg_a | p_n | p_v | p_z | p_c},
  {"ASL",       M::accumulator,  reg_a,                 reg_a | p_n | p_z | p_c},
  {"LSR",       M::accumulator,  reg_a,                 reg_a | p_n | p_z | p_c},
  {"ROL",       M::accumulator,  reg_a | p_c,           reg_a | p_n | p_z | p_c},
  {"ROR",       M::accumulator,  reg_a | p_c,           reg_a | p_n | p_z | p_c},
  {"TAX",       M::none,         reg_a,                 reg_x | p_n | p_z},
  {"TAY",       M::none,         reg_a,                 reg_y | p_n | p_z},
  {"TXA",       M::none,         reg_x,                 reg_a | p_n | p_z},
  {"TYA",       M::none,         reg_y,                 reg_a | p_n | p_z},
  {"TSX",       M::none,         reg_s,                 reg_x | p_n | p_z},
  {"INX",       M::none,         reg_x,                 reg_x | p_n | p_z},
  {"DEX",       M::none,         reg_x,                 reg_x | p_n | p_z},
  {"INY",       M::none,         reg_y,                 reg_y | p_n | p_z},
  {"DEY",       M::none,         reg_y,                 reg_y | p_n | p_z},
  {"CLC",       M::none,         0,                     p_c},
  {"SEC",       M::none,         0,                     p_c},
  {"CLV",       M::none,         0,                     p_v},
  {"CLD",       M::none,         0,                     p_d},
  {"SED",       M::none,         0,                     p_d},
  {"NOP",       M::none,         0,                     0},
  {"BPL",       M::none,         p_n,                   0},
  {"BMI",       M::none,         p_n,                   0},
  {"BVC",       M::none,         p_v,                   0},
  {"BVS",       M::none,         p_v,                   0},
  {"BCC",       M::none,         p_c,                   0},
  {"BCS",       M::none,         p_c,                   0},
  {"BNE",       M::none,         p_z,                   0},
  {"BEQ",       M::none,         p_z,                   0},
  {"JMP",       M::absolute,     0,                     0},
};
// clang-format on

// What an opcode does in a waiting loop, from the two tables.
struct LoopEffect {
  bool allowed = false;
  bool reads_memory = false;  // a data read (and, through a pointer, the pointer's bytes)
  bool transfer = false;      // a branch or a jump
  unsigned reads = 0;
  unsigned writes = 0;
};

constexpr std::array<LoopEffect, 256> make_loop_effects() {
  std::array<LoopEffect, 256> effects{};
  for (int opcode = 0; opcode < 256; ++opcode) {
    const OpcodeInfo& info = opcodes::opcode_table[opcode];
    for (const LoopInstruction& instruction : loop_instructions) {
      if (instruction.mnemonic != info.mnemonic) continue;
      if (instruction.only != M::none && instruction.only != info.mode) continue;
      LoopEffect& effect = effects[static_cast<std::size_t>(opcode)];
      effect.allowed = true;
      effect.reads = instruction.reads;
      effect.writes = instruction.writes;
      effect.transfer = info.mode == M::relative || instruction.mnemonic == "JMP";
      switch (info.mode) {
        case M::zero_page_x:
        case M::absolute_x:
        case M::indexed_indirect: effect.reads |= reg_x; break;
        case M::zero_page_y:
        case M::absolute_y:
        case M::indirect_indexed: effect.reads |= reg_y; break;
        default: break;
      }
      switch (info.mode) {
        case M::zero_page:
        case M::zero_page_x:
        case M::zero_page_y:
        case M::absolute:
        case M::absolute_x:
        case M::absolute_y:
        case M::indexed_indirect:
        case M::indirect_indexed: effect.reads_memory = !effect.transfer; break;
        default: break;
      }
    }
  }
  return effects;
}
constexpr std::array<LoopEffect, 256> loop_effects = make_loop_effects();

// The registers A, X, Y, S and P.
std::array<std::uint8_t, 5> registers(const Cpu& cpu) {
  return {cpu.a, cpu.x, cpu.y, cpu.s, cpu.p};
}
std::uint8_t& register_of(Cpu& cpu, int index) {
  switch (index) {
    case 0: return cpu.a;
    case 1: return cpu.x;
    case 2: return cpu.y;
    case 3: return cpu.s;
    default: return cpu.p;
  }
}

// The registers and flags in which two sets of them differ, as a mask.
unsigned differences(const std::array<std::uint8_t, 5>& one,
                     const std::array<std::uint8_t, 5>& two) {
  unsigned mask = static_cast<unsigned>((one[reg_p] ^ two[reg_p]) << 8) & p_flags;
  for (int i = 0; i < reg_p; ++i) {
    if (one[static_cast<std::size_t>(i)] != two[static_cast<std::size_t>(i)]) mask |= 1u << i;
  }
  return mask;
}

// The core takes an interrupt, or notes an NMI line that fell, before its next instruction.
bool interrupt_pending(const Cpu& cpu) {
  return cpu.nmi != cpu.nmi_previous || (cpu.irq && !(cpu.p & flag_i));
}

// The data address of the instruction at the PC, as the core computes it from the registers,
// and the zero-page address of the pointer it goes through (-1: none).
struct Operand {
  std::uint16_t address = 0;
  int pointer = -1;
};
Operand operand_of(const Cpu& cpu, const Memory& memory, AddressMode mode) {
  const auto& ram = memory.ram;
  const std::uint8_t low = ram[static_cast<std::uint16_t>(cpu.pc + 1)];
  const auto word =
      static_cast<std::uint16_t>(low | ram[static_cast<std::uint16_t>(cpu.pc + 2)] << 8);
  const auto pointer_at = [&](std::uint8_t zero_page) {
    return static_cast<std::uint16_t>(ram[zero_page] | ram[static_cast<std::uint8_t>(zero_page + 1)]
                                                           << 8);
  };
  switch (mode) {
    case M::zero_page: return {low};
    case M::zero_page_x: return {static_cast<std::uint8_t>(low + cpu.x)};
    case M::zero_page_y: return {static_cast<std::uint8_t>(low + cpu.y)};
    case M::absolute: return {word};
    case M::absolute_x: return {static_cast<std::uint16_t>(word + cpu.x)};
    case M::absolute_y: return {static_cast<std::uint16_t>(word + cpu.y)};
    case M::indexed_indirect: {
      const auto pointer = static_cast<std::uint8_t>(low + cpu.x);
      return {pointer_at(pointer), pointer};
    }
    case M::indirect_indexed: return {static_cast<std::uint16_t>(pointer_at(low) + cpu.y), low};
    default: return {};
  }
}

// How a pass that was stepped came out.
enum class Seen {
  loop,         // a pass that can be skipped
  not_a_wait,   // a pass that cannot
  other_head,   // the pass ran into the head of another loop: the PC is there
  out_of_time,  // the cycle limit came first
  stopped,      // the core stopped
};

// The pass seen either ends as it began in every register and flag that it reads before it
// writes it, or counts X or Y (sim/sim.h).
bool repeats(WaitLoop& loop, const std::array<LoopEffect, wait_loop_longest>& effects) {
  const unsigned changed = differences(loop.start, loop.end) & loop.live & loop.written;
  loop.counter = -1;
  if (changed == 0) return true;
  const int n = loop.instructions;
  if (n < 2 || (changed != reg_x && changed != reg_y)) return false;
  // The counting instruction and the branch back are the pass's last two.
  const auto step_at = static_cast<std::size_t>(n - 2);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < step_at; ++i) offset += loop.lengths[i];
  const std::uint8_t count_opcode = loop.code[offset];
  const std::uint8_t branch = loop.code[offset + 1];
  int delta = 0;
  switch (count_opcode) {
    case 0xE8: delta = changed == reg_x ? 1 : 0; break;   // INX
    case 0xCA: delta = changed == reg_x ? -1 : 0; break;  // DEX
    case 0xC8: delta = changed == reg_y ? 1 : 0; break;   // INY
    case 0x88: delta = changed == reg_y ? -1 : 0; break;  // DEY
    default: break;
  }
  const bool branch_tests_count = branch == 0xD0 || branch == 0x10 || branch == 0x30;
  if (delta == 0 || !branch_tests_count) return false;
  // Nothing else reads or writes the count, and nothing reads the flags it sets before it.
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    if (i != step_at && ((effects[i].reads | effects[i].writes) & changed)) return false;
  }
  if (loop.live & (p_n | p_z)) return false;
  const int index = changed == reg_x ? 1 : 2;
  const auto at = static_cast<std::size_t>(index);
  if (static_cast<std::uint8_t>(loop.start[at] + delta) != loop.end[at]) return false;
  loop.counter = index;
  loop.step = delta;
  loop.branch = branch;
  return true;
}

// Steps one pass of the loop whose head the PC is at, back to the head, and keeps in `loop`
// what it did.
Seen see_pass(Machine& machine, WaitLoop& loop, std::uint64_t cycle_limit, CpuStop& stop) {
  Cpu& cpu = machine.cpu;
  Memory& memory = machine.memory;
  loop = WaitLoop{};
  loop.head = cpu.pc;
  loop.start = registers(cpu);
  const std::uint64_t begin = cpu.cycles;
  std::array<LoopEffect, wait_loop_longest> effects{};
  std::size_t code = 0;
  unsigned defined = 0;
  for (int i = 0;; ++i) {
    if (i == wait_loop_longest || interrupt_pending(cpu)) return Seen::not_a_wait;
    if (cpu.cycles >= cycle_limit) return Seen::out_of_time;
    const std::uint16_t pc = cpu.pc;
    const std::uint8_t opcode = memory.ram[pc];
    const LoopEffect& effect = loop_effects[opcode];
    if (!effect.allowed) return Seen::not_a_wait;
    const AddressMode mode = opcode_info(opcode).mode;
    const int length = instruction_length(mode);
    Operand operand;
    if (effect.reads_memory) {
      operand = operand_of(cpu, memory, mode);
      if (!machine_read_is_pure(machine, operand.address)) return Seen::not_a_wait;
    }
    const auto at = static_cast<std::size_t>(i);
    effects[at] = effect;
    loop.pcs[at] = pc;
    loop.starts[at] = static_cast<std::uint8_t>(cpu.cycles - begin);
    loop.lengths[at] = static_cast<std::uint8_t>(length);
    for (int b = 0; b < length; ++b) {
      const auto address = static_cast<std::uint16_t>(pc + b);
      loop.code[code++] = memory.ram[address];
      // The code as runs of bytes in a row, none past $FFFF.
      auto& [first, bytes] = loop.runs[static_cast<std::size_t>(std::max(loop.code_runs - 1, 0))];
      if (loop.code_runs > 0 && first + bytes == address) {
        ++bytes;
      } else {
        loop.runs[static_cast<std::size_t>(loop.code_runs++)] = {address, std::uint8_t{1}};
      }
    }
    loop.live |= effect.reads & ~defined;
    defined |= effect.writes;
    stop = cpu_step(cpu, memory);
    if (stop != CpuStop::none && stop != CpuStop::loop) return Seen::stopped;
    const auto read_at = static_cast<std::uint8_t>(cpu.cycles - begin);
    const auto add_read = [&](std::uint16_t address, std::uint8_t value) {
      loop.read[static_cast<std::size_t>(loop.reads++)] = {address, value, read_at};
    };
    if (operand.pointer >= 0) {
      const auto pointer = static_cast<std::uint8_t>(operand.pointer);
      add_read(pointer, memory.ram[pointer]);
      add_read(static_cast<std::uint8_t>(pointer + 1),
               memory.ram[static_cast<std::uint8_t>(pointer + 1)]);
    }
    // The value the read got: the parts read now as they read at the end of the instruction.
    if (effect.reads_memory) add_read(operand.address, machine_peek(machine, operand.address));
    if (cpu.pc == loop.head) {
      loop.instructions = i + 1;
      break;
    }
    if (stop == CpuStop::loop) return Seen::other_head;
  }
  loop.cycles = cpu.cycles - begin;
  loop.written = defined;
  loop.end = registers(cpu);
  for (int i = 0; i < loop.instructions; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (effects[at].transfer) {
      loop.landing[static_cast<std::size_t>(loop.landings++)] =
          loop.pcs[static_cast<std::size_t>((i + 1) % loop.instructions)];
    }
  }
  stop = CpuStop::none;
  return repeats(loop, effects) ? Seen::loop : Seen::not_a_wait;
}

// The passes after this one in which a counting pass still branches back: those whose count
// stays within what the branch takes (BNE: not 0; BPL: $00-$7F; BMI: $80-$FF).
std::uint64_t counted_passes(const WaitLoop& loop, std::uint8_t count) {
  const int low = loop.branch == 0xD0 ? 1 : loop.branch == 0x30 ? 0x80 : 0;
  const int high = loop.branch == 0x10 ? 0x7F : 0xFF;
  const int first = static_cast<std::uint8_t>(count + loop.step);
  if (first < low || first > high) return 0;
  return static_cast<std::uint64_t>(loop.step < 0 ? first - low + 1 : high - first + 1);
}

// Skips the passes of `loop` that cannot differ from the one seen, from the start of a pass
// (the PC at its head); false when there are none.
bool skip_passes(Machine& machine, const WaitLoop& loop, std::uint64_t cycle_limit) {
  Cpu& cpu = machine.cpu;
  const std::uint64_t now = cpu.cycles;
  if (now >= cycle_limit || interrupt_pending(cpu)) return false;
  const auto n = static_cast<std::size_t>(loop.instructions);
  if (cpu.fetch_watch_address >= 0) {
    for (std::size_t i = 0; i < n; ++i) {
      if (loop.pcs[i] == cpu.fetch_watch_address) return false;
    }
  }
  for (int i = 0; i < loop.landings; ++i) {
    if (loop.landing[static_cast<std::size_t>(i)] == cpu.watch_address) return false;
  }
  // The registers and flags that the pass reads first hold what they held, but the count.
  const unsigned count_mask = loop.counter < 0 ? 0 : 1u << loop.counter;
  if (differences(registers(cpu), loop.start) & loop.live & ~count_mask) return false;
  // The code is as it was, and so is every value it reads.
  const Memory& memory = machine.memory;
  const std::uint8_t* code = loop.code.data();
  for (int r = 0; r < loop.code_runs; ++r) {
    const auto& [first, length] = loop.runs[static_cast<std::size_t>(r)];
    if (std::memcmp(memory.ram.data() + first, code, length) != 0) return false;
    code += length;
  }
  std::uint64_t passes = (cycle_limit - now) / loop.cycles;
  for (int r = 0; r < loop.reads; ++r) {
    const WaitLoopRead& read = loop.read[static_cast<std::size_t>(r)];
    if (!memory.io_page[read.address >> 8]) {
      if (memory.ram[read.address] != read.value) return false;
      continue;
    }
    std::uint8_t value = 0;
    const std::uint64_t steady = machine_read_steady(machine, read.address, value);
    if (value != read.value) return false;
    // This read, pass after pass, must come before its value may change.
    if (steady == never) continue;
    if (steady <= now + read.at) return false;
    passes = std::min(passes, (steady - 1 - now - read.at) / loop.cycles + 1);
  }
  std::uint8_t count = 0;
  if (loop.counter >= 0) {
    count = register_of(cpu, loop.counter);
    passes = std::min(passes, counted_passes(loop, count));
  }
  if (passes == 0) return false;

  // The registers and flags as the passes leave them: those the pass writes as it wrote them,
  // the count as it counted.
  for (int i = 0; i < reg_p; ++i) {
    if (loop.written & (1u << i)) register_of(cpu, i) = loop.end[static_cast<std::size_t>(i)];
  }
  const auto written_flags = static_cast<std::uint8_t>(loop.written >> 8);
  cpu.p = static_cast<std::uint8_t>((cpu.p & ~written_flags) | (loop.end[reg_p] & written_flags));
  if (loop.counter >= 0) {
    const auto counted =
        static_cast<std::uint8_t>(count + static_cast<int>(passes % 256) * loop.step);
    register_of(cpu, loop.counter) = counted;
    cpu.p = static_cast<std::uint8_t>((cpu.p & ~(flag_n | flag_z)) | (counted & flag_n) |
                                      (counted == 0 ? flag_z : 0));
  }
  // The history holds the last instructions of the passes, as the core would have recorded
  // them: each at its pass's start and its own cycles into the pass, with the bytes from its
  // address (the code is as the pass ran it, compared above, and nothing in the passes writes).
  // They are kept as one record, written into the ring when it is read; of the record before,
  // what the ring would still hold after these is written now.
  const std::uint64_t instructions = passes * n;
  cpu_history_settle(
      cpu, static_cast<unsigned>(std::min<std::uint64_t>(instructions, cpu_history_ring)));
  CpuHistoryRun& run = cpu.history_run;
  run.first = cpu.instructions;
  run.end = cpu.instructions + instructions;
  run.start = now;
  run.cycles = loop.cycles;
  run.length = loop.instructions;
  for (std::size_t i = 0; i < n; ++i) {
    run.pcs[i] = loop.pcs[i];
    run.starts[i] = loop.starts[i];
    run.bytes[i] = cpu_history_bytes(memory, loop.pcs[i]);
  }
  const unsigned slot = static_cast<unsigned>((cpu.history_next + instructions) % cpu_history_ring);
  cpu.history_next = slot;
  cpu.cycles = now + passes * loop.cycles;
  cpu.instructions += instructions;
  WaitLoops& waits = machine.waits;
  ++waits.skips;
  waits.passes += passes;
  waits.instructions += instructions;
  waits.cycles += passes * loop.cycles;
  return true;
}

// The record of the loop at `head`, or a slot for it: one that holds no loop to skip, if any.
WaitLoop& loop_at(WaitLoops& waits, std::uint16_t head) {
  for (WaitLoop& loop : waits.loops) {
    if (loop.head == head && loop.instructions > 0) return loop;
  }
  for (WaitLoop& loop : waits.loops) {
    if (!loop.skips) {
      loop = WaitLoop{};
      return loop;
    }
  }
  WaitLoop& loop = waits.loops[waits.next++ % waits.loops.size()];
  loop = WaitLoop{};
  return loop;
}

// A pass that could not be skipped: if the last one at the head could not either, the core runs
// on through the head for a while, twice as long each time after that. (One alone may be a
// wait that its device ended while the pass was seen.)
void not_a_wait(Machine& machine, WaitLoop& loop, std::uint16_t head) {
  loop = WaitLoop{};
  WaitLoops& waits = machine.waits;
  auto known = std::find_if(waits.passed_heads.begin(), waits.passed_heads.end(),
                            [&](const PassedHead& passed) { return passed.head == head; });
  if (known == waits.passed_heads.end()) {
    waits.passed_heads.push_back(PassedHead{head});
    known = waits.passed_heads.end() - 1;
  }
  if (++known->failures < 2) return;
  const int doublings = std::min(known->failures - 2, 20);
  known->until = machine.cpu.cycles + (std::uint64_t{passed_cycles_first} << doublings);
  known->passed = true;
  waits.passed[head >> 3] = static_cast<std::uint8_t>(waits.passed[head >> 3] | 1u << (head & 7));
}

// A pass that can be skipped: the head's record of passes that could not goes.
void a_wait(WaitLoops& waits, std::uint16_t head) {
  std::erase_if(waits.passed_heads, [&](const PassedHead& passed) { return passed.head == head; });
}

// The core stopped at a loop's head: skips what can be skipped of it, seeing a pass of it
// first when it is new or its pass might differ now. Returns the core's stop, if it stopped
// while a pass was stepped.
CpuStop at_loop(Machine& machine, std::uint64_t cycle_limit) {
  WaitLoops& waits = machine.waits;
  // A pass may run into the head of another loop (an inner one): that one is looked at next.
  for (int look = 0; look < 4; ++look) {
    const std::uint16_t head = machine.cpu.pc;
    WaitLoop& loop = loop_at(waits, head);
    if (loop.skips && skip_passes(machine, loop, cycle_limit)) return CpuStop::none;
    CpuStop stop = CpuStop::none;
    switch (see_pass(machine, loop, cycle_limit, stop)) {
      case Seen::loop:
        loop.skips = true;
        a_wait(waits, head);
        skip_passes(machine, loop, cycle_limit);
        return CpuStop::none;
      case Seen::other_head: not_a_wait(machine, loop, head); break;
      case Seen::not_a_wait: not_a_wait(machine, loop, head); return CpuStop::none;
      case Seen::out_of_time: loop.skips = false; return CpuStop::none;
      case Seen::stopped: loop.skips = false; return stop;
    }
  }
  return CpuStop::none;
}

// Runs the core to the limit or a stop, skipping the waiting loops it stops at.
CpuStop run_skipping(Machine& machine, std::uint64_t cycle_limit) {
  WaitLoops& waits = machine.waits;
  if (waits.passed.empty()) waits.passed.assign(0x10000 / 8, 0);
  // The heads whose while is over are looked at again.
  const std::uint64_t now = machine.cpu.cycles;
  for (PassedHead& passed : waits.passed_heads) {
    if (passed.passed && now >= passed.until) {
      passed.passed = false;
      waits.passed[passed.head >> 3] =
          static_cast<std::uint8_t>(waits.passed[passed.head >> 3] & ~(1u << (passed.head & 7)));
    }
  }
  machine.memory.loop_stops = waits.passed.data();
  CpuStop stop = CpuStop::none;
  while (true) {
    stop = cpu_run(machine.cpu, machine.memory, cycle_limit);
    if (stop != CpuStop::loop) break;
    stop = at_loop(machine, cycle_limit);
    if (stop != CpuStop::none) break;
  }
  machine.memory.loop_stops = nullptr;
  return stop;
}

}  // namespace

CpuStop machine_run(Machine& machine, std::uint64_t cycle_limit) {
  Cpu& cpu = machine.cpu;
  CpuStop stop = CpuStop::none;
  while (machine.tracer.before != nullptr && cpu.cycles < cycle_limit && stop == CpuStop::none) {
    // The fetch watch stops before the instruction, which the tracer must not see.
    if (cpu.pc == cpu.fetch_watch_address) {
      stop = cpu_step(cpu, machine.memory);
      break;
    }
    if (!machine.tracer.before(machine.tracer.context, machine)) {
      machine.tracer = MachineTracer{};
      break;
    }
    stop = cpu_step(cpu, machine.memory);
  }
  // Without a tracer, or once it has seen enough, the core runs on, skipping what it waits for.
  if (stop == CpuStop::none && machine.tracer.before == nullptr) {
    stop = machine.skip_waits ? run_skipping(machine, cycle_limit)
                              : cpu_run(cpu, machine.memory, cycle_limit);
  }
  cpu.stop = stop;
  cpu_history_settle(cpu);  // the history whole in its ring after a run
  machine_sync_serial(machine, cpu.cycles);
  return stop;
}
