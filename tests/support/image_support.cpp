#include "tests/support/image_support.h"

#include <algorithm>

Built build(DiskFormat format, int load, const Bytes& program, int exec, const std::string& label) {
  BuildSettings settings;
  settings.format = format;
  settings.load_address = load;
  settings.exec_address = exec < 0 ? load : exec;
  settings.label = label;
  const DiskGeometry& geometry = geometry_of(format);
  // Filled with a byte that nothing writes, so that bytes left unset are caught.
  Built built{Bytes(static_cast<std::size_t>(geometry.image_size), 0xEE), &geometry, false};
  MemorySource memory{program};
  built.complete = build_image(built.image, settings, geometry, memory_source(memory),
                               static_cast<long>(program.size()));
  return built;
}

bool all_zero(const std::uint8_t* from, const std::uint8_t* to) {
  return std::all_of(from, to, [](std::uint8_t b) { return b == 0; });
}
