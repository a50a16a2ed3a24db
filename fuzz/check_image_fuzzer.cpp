// The checker's reading and boot of an image. An input of either image size is the image
// itself; any other input damages a valid image made by the builder: its first byte picks the
// disk size and the program's length, the rest are (offset, value) patches of four bytes:
// three bytes of offset into the image, high byte first, and the value.
#include <vector>

#include "check/check.h"
#include "cli/cli.h"
#include "image/image.h"

namespace {

std::vector<std::uint8_t> damaged_image(const std::uint8_t* data, std::size_t size) {
  BuildSettings settings;
  settings.format = (data[0] & 1) ? DiskFormat::eight_inch : DiskFormat::five_inch;
  settings.load_address = settings.exec_address = 0x0200;
  const DiskGeometry& geometry = geometry_of(settings.format);
  const long length = 1 + (data[0] >> 1) * 53L;  // up to four 5.25-inch tracks
  std::vector<std::uint8_t> program(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  build_image(image, settings, geometry, memory_source(memory), length);
  for (std::size_t i = 1; i + 4 <= size; i += 4) {
    const std::size_t offset =
        (static_cast<std::size_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2]) % image.size();
    image[offset] = data[i + 3];
  }
  return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> image;
  if (size == 92160 || size == 295680) {
    image.assign(data, data + size);
  } else {
    image = damaged_image(data, size);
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
