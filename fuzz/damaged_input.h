// What the fuzz targets build from a fuzzer's bytes when these are not a file of their own: a
// valid image made by the builder, then damaged by (offset, value) patches.
#pragma once

#include <cstdint>
#include <vector>

#include "image/image.h"

// The image of a program at $0200 whose disk size (bit 0) and length (the other bits, up to
// four 5.25-inch tracks) the selector byte picks.
inline std::vector<std::uint8_t> selected_image(std::uint8_t selector, DiskFormat& format) {
  ImageSettings settings;
  settings.format = format = (selector & 1) ? DiskFormat::eight_inch : DiskFormat::five_inch;
  settings.load_address = settings.exec_address = 0x0200;
  const DiskGeometry& geometry = geometry_of(settings.format);
  const long length = 1 + (selector >> 1) * 53L;
  std::vector<std::uint8_t> program(static_cast<std::size_t>(length));
  for (std::size_t i = 0; i < program.size(); ++i) program[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> image(static_cast<std::size_t>(geometry.image_size));
  MemorySource memory{program};
  build_image(image, settings, geometry, memory_source(memory), length);
  return image;
}

// Applies the patches in data[1..size): four bytes each, three of offset (high byte first,
// taken modulo the size of `bytes`) and the value.
inline void apply_patches(std::vector<std::uint8_t>& bytes, const std::uint8_t* data,
                          std::size_t size) {
  for (std::size_t i = 1; i + 4 <= size; i += 4) {
    const std::size_t offset =
        (static_cast<std::size_t>(data[i]) << 16 | data[i + 1] << 8 | data[i + 2]) % bytes.size();
    bytes[offset] = data[i + 3];
  }
}
