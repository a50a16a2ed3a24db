// The largest program that vellacor-check boots: found with the checker itself, by building
// images of a program at $0200 of each length with vellacor's builder and booting them as
// vellacor-check does (boot_image, then the verdict `boots`: the loader reads every track, memory
// holds it, and nothing in the image stops or spoils the boot). Used by bench/largest_program
// (which prints the figures) and by the test that keeps the building guide's figures true.
#pragma once

#include <string>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "cli/cli.h"

struct LargestProgram {
  long bytes = 0;       // 0: no program boots
  std::string machine;  // as the report names it, "C1P", "C2/C4" or "serial"
  int ram_kib = 0;      // the RAM the boot had
};

// Whether a program of `length` bytes at `load` boots on `format` with `options`.
inline bool program_boots(DiskFormat format, int load, long length, const BootOptions& options,
                          LargestProgram* found = nullptr) {
  const DiskGeometry& geometry = geometry_of(format);
  std::vector<std::uint8_t> program(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < program.size(); ++i)
    program[i] = static_cast<std::uint8_t>(i * 7 + 1);
  ImageSettings settings;
  settings.format = format;
  settings.load_address = load;
  settings.exec_address = load;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  if (!build_image(image, settings, geometry, memory_source(memory), length)) return false;
  const ImageSummary summary = inspect_image(image, options.machine);
  const BootReport report = boot_image(image, summary, options);
  if (found != nullptr) {
    found->machine = report.machine;
    found->ram_kib = report.ram_kib;
  }
  return boots(summary, report);
}

// The machines of the building guide's table: each with its own RAM, and the C1P with 48 KiB too.
struct MachineRow {
  MachineKind machine;
  int ram_kib;  // 0: the machine's own
};
inline constexpr MachineRow machine_rows[] = {
    {MachineKind::c1p, 0},
    {MachineKind::c1p, 48},
    {MachineKind::c2c4, 0},
    {MachineKind::serial, 0},
};
inline BootOptions row_options(const MachineRow& row) {
  BootOptions options;
  options.machine.kind = row.machine;
  options.machine.kind_given = true;
  options.machine.ram_kib = row.ram_kib;
  return options;
}

// 48568 as the building guide writes it: "48,568".
inline std::string with_thousands(long number) {
  const std::string digits = std::to_string(number);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

// The table's row of a machine, as the building guide gives it.
inline std::string table_row(const LargestProgram& five, const LargestProgram& eight) {
  std::string row = "| ";
  row += five.machine;
  row += ", " + std::to_string(five.ram_kib) + " KiB | ";
  row += with_thousands(five.bytes) + " bytes | ";
  row += with_thousands(eight.bytes) + " bytes |";
  return row;
}

// The largest length from 1 to the disk's largest input that boots. A longer program loads
// at least as far, so the lengths that boot are the ones below a bound: a binary search finds
// it, and the lengths on either side of it are booted again to be sure.
inline LargestProgram largest_booting_program(DiskFormat format, const BootOptions& options,
                                              int load = 0x0200) {
  LargestProgram largest;
  program_boots(format, load, 1, options, &largest);
  long low = 0;                                       // boots (0: none known to)
  long high = geometry_of(format).largest_input + 1;  // does not boot
  if (program_boots(format, load, high - 1, options)) {
    low = high - 1;
  } else {
    high -= 1;
    while (high - low > 1) {
      const long middle = low + (high - low) / 2;
      (program_boots(format, load, middle, options) ? low : high) = middle;
    }
  }
  largest.bytes = low;
  return largest;
}
