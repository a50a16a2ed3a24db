// The checker's reading and boot of an image. An input of either image size is the image
// itself; any other input damages a valid image made by the builder: its first byte picks the
// disk size and the program's length, the rest are (offset, value) patches of four bytes:
// three bytes of offset into the image, high byte first, and the value.
#include <vector>

#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "fuzz/damaged_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> image;
  if (size == 92160 || size == 295680) {
    image.assign(data, data + size);
  } else {
    DiskFormat format;
    image = selected_image(data[0], format);
    apply_patches(image, data, size);
  }
  const ImageSummary summary = inspect_image(image);
  BootOptions options;
  options.time_limit_seconds = 2.5;  // shorter than the tool's 60 s, to keep runs quick
  options.run_cycles = 20'000;
  const BootReport report = boot_image(image, summary, options);
  // The boot ends within its time limit, give or take the instruction that crosses it.
  const auto limit =
      static_cast<std::uint64_t>(options.time_limit_seconds * static_cast<double>(report.clock_hz));
  if (report.boot_cycles > limit + 10'000) __builtin_trap();
  describe_image("fuzz.65d", summary);
  describe_boot(summary, report);
  screen_lines(report);
  return 0;
}
