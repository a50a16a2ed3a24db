// build_image with any settings and program: the first bytes choose the settings, the rest
// is the program. The image must hold the program's bytes behind the track headers.
#include <cstring>
#include <vector>

#include "image/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  ImageSettings settings;
  settings.format = (data[0] & 1) ? DiskFormat::eight_inch : DiskFormat::five_inch;
  settings.load_address = data[1] << 8 | data[2];
  settings.exec_address = data[3] << 8 | data[4];
  const std::size_t label_length = std::min<std::size_t>(data[5] * 2u, max_label_length);
  data += 6;
  size -= 6;
  const std::size_t label_taken = std::min(label_length, size);
  settings.label.assign(reinterpret_cast<const char*>(data), label_taken);
  data += label_taken;
  size -= label_taken;

  const DiskGeometry& geometry = geometry_of(settings.format);
  // Programs may be larger than the input: the rest repeats it.
  std::vector<std::uint8_t> program(size == 0 ? 1 : size);
  if (size > 0) std::memcpy(program.data(), data, size);
  if (program.size() > static_cast<std::size_t>(geometry.largest_input)) {
    program.resize(static_cast<std::size_t>(geometry.largest_input));
  }
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  if (!build_image(image, settings, geometry, memory_source(memory),
                   static_cast<long>(program.size()))) {
    __builtin_trap();
  }
  // Every program byte lies behind its track's header (unless the directory came later, which
  // it never does).
  const std::size_t per_track = static_cast<std::size_t>(geometry.program_bytes_per_track);
  for (std::size_t i = 0; i < program.size(); ++i) {
    const std::size_t track = 1 + i / per_track;
    const std::size_t at =
        track * static_cast<std::size_t>(geometry.track_length) + track_header_size + i % per_track;
    if (image[at] != program[i]) __builtin_trap();
  }
  return 0;
}
