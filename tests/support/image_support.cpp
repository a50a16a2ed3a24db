/*
 * Builds raw disk images, serial bit tracks and HFE files in memory. build() turns a program into
 * an image; framed_track() takes one track of an image, has serial_track() lay it out as bits, and
 * puts each frame again through put_frames() with another parity. hfe_of_tracks() asks a callback
 * for the bits of each track, so framed_track() can serve inside that callback. Serial bits are
 * held one to a byte.
 */
#include "tests/support/image_support.h"

#include <algorithm>

Built build(DiskFormat format, int load, const Bytes& program, int exec, const std::string& label) {
  ImageSettings settings;
  settings.format = format;
  settings.load_address = load;
  // Each negative value means the load address, not only the default of -1.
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

const char* frame_kind_name(FrameKind kind) {
  switch (kind) {
    case FrameKind::even: return "8E1";
    case FrameKind::odd: return "8O1";
    case FrameKind::mark: return "8 data bits, parity always 1";
    case FrameKind::space: return "8 data bits, parity always 0";
    case FrameKind::none: break;
  }
  return "8N1";
}

int put_frames(std::span<std::uint8_t> bits, int at, const Bytes& bytes, FrameKind kind) {
  // Start bit, eight data bits, parity and stop bit make 11; without parity it is 10.
  const int length = kind == FrameKind::none ? 10 : 11;
  for (const std::uint8_t value : bytes) {
    // Only whole frames are put: with 25 bits from 0 and 11-bit frames, two go in and 22 is
    // returned.
    if (at + length > static_cast<int>(bits.size())) break;
    const auto bit = [&](int i) -> std::uint8_t& { return bits[static_cast<std::size_t>(at + i)]; };
    bit(0) = 0;
    int ones = 0;
    for (int i = 0; i < 8; ++i) {
      bit(1 + i) = (value >> i) & 1;
      ones += (value >> i) & 1;
    }
    // 0x43 goes out lowest bit first as 1,1,0,0,0,0,1,0; its three ones give parity 1 for even and
    // 0 for odd.
    switch (kind) {
      case FrameKind::even: bit(9) = ones & 1; break;
      case FrameKind::odd: bit(9) = !(ones & 1); break;
      case FrameKind::mark: bit(9) = 1; break;
      case FrameKind::space: bit(9) = 0; break;
      case FrameKind::none: break;
    }
    bit(length - 1) = 1;
    at += length;
  }
  return at;
}

void framed_track(const Bytes& image, DiskFormat format, int track, FrameKind kind,
                  std::span<std::uint8_t> bits) {
  Bytes even(static_cast<std::size_t>(serial_format_of(format).bits_per_side));
  serial_track(image, format, track, even);
  std::fill(bits.begin(), bits.end(), 1);
  // Vellacor's layout holds 8E1 frames and idle bits: each frame is put again in `kind`.
  std::size_t from = 0;
  int to = 0;
  while (from < even.size() && to < static_cast<int>(bits.size())) {
    // A 1 here is idle, since `from` skips whole frames and so never stops on a data bit; a 0 is a
    // start bit.
    if (even[from] == 1) {
      ++from;
      ++to;
      continue;
    }
    std::uint8_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint8_t>(even[from + 1 + i] << i);
    to = put_frames(bits, to, {value}, kind);
    from += 11;
  }
}

Bytes hfe_of_tracks(DiskFormat format, int bits_per_side,
                    const std::function<void(int, std::span<std::uint8_t>)>& track_bits) {
  Bytes hfe(hfe_size(format, bits_per_side));
  // The lambda captures nothing and gets the callback back from the context pointer; the
  // const_cast only fits the pointer's type, as the lambda restores the const.
  write_hfe_tracks(format, hfe,
                   {[](void* context, int track, std::span<std::uint8_t> bits) {
                      (*static_cast<const std::function<void(int, std::span<std::uint8_t>)>*>(
                          context))(track, bits);
                    },
                    const_cast<void*>(static_cast<const void*>(&track_bits))},
                   bits_per_side);
  return hfe;
}
