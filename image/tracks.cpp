// build_image and the program tracks.
#include <cstring>

#include "image/image.h"

namespace {

// Hands over whatever is left at the cursor, at most count bytes, and moves the cursor past it. At
// the end it returns fewer than asked, or 0, which write_data_tracks takes as a source that came
// up short.
std::size_t read_memory(void* context, std::uint8_t* destination, std::size_t count) {
  auto& memory = *static_cast<MemorySource*>(context);
  const std::size_t left = memory.bytes.size() - memory.cursor;
  const std::size_t n = count < left ? count : left;
  if (n > 0) std::memcpy(destination, memory.bytes.data() + memory.cursor, n);
  memory.cursor += n;
  return n;
}

void write_track_header(std::uint8_t* track, int number, int pages_per_sector, int pages_used,
                        int address) {
  track[0] = 'C';
  track[1] = 'W';
  track[2] = to_bcd(number);
  track[3] = 'X';
  track[4] = 0x76;
  track[5] = 0x01;
  track[6] = static_cast<std::uint8_t>(pages_per_sector);
  track[7] = static_cast<std::uint8_t>(pages_used);
  track[8] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
  track[9] = static_cast<std::uint8_t>(address & 0xFF);
}

}  // namespace

// The source keeps a pointer to memory, so memory has to outlive it. Reading moves its cursor: a
// second build from the same object goes on where the first stopped.
ByteSource memory_source(MemorySource& memory) {
  return ByteSource{read_memory, &memory};
}

DataTracks write_data_tracks(std::span<std::uint8_t> image, const DiskGeometry& geometry,
                             int load_address, ByteSource source, long length) {
  const long per_track = geometry.program_bytes_per_track;
  // Rounds up: were per_track 2000, a length of 4001 would give 3 tracks. A length of 0 gives
  // none, and only the terminating track is written, as track 1.
  const int program_tracks = static_cast<int>((length + per_track - 1) / per_track);
  bool complete = true;
  long address = load_address;
  long remaining = length;
  // Runs one track past the program: by then remaining is 0, so that track gets a header with 0
  // pages used, which ends the load. The image must have room for that extra track.
  for (int t = 1; t <= program_tracks + 1; ++t) {
    long n = 0;
    int pages_used = 0;
    if (remaining > per_track) {
      n = per_track;
      pages_used = geometry.pages_per_sector;
    } else if (remaining > 0) {
      n = remaining;
      // Counts three bytes beyond the data before rounding up to pages: 253 bytes make 1 page, 254
      // make 2.
      pages_used = static_cast<int>((remaining + 3 + 255) / 256);
    }
    std::uint8_t* track = image.data() + static_cast<std::size_t>(t) * geometry.track_length;
    write_track_header(track, t, geometry.pages_per_sector, pages_used,
                       static_cast<int>(address & 0xFFFF));
    if (n > 0) {
      const auto wanted = static_cast<std::size_t>(n);
      if (source.read(source.context, track + track_header_size, wanted) != wanted) {
        // A short read does not stop the loop, so the later headers and the terminating track are
        // still written.
        complete = false;
      }
    }
    address += n;
    remaining -= n;
  }
  return DataTracks{program_tracks, complete};
}

bool build_image(std::span<std::uint8_t> image, const ImageSettings& settings,
                 const DiskGeometry& geometry, ByteSource source, long length) {
  std::memset(image.data(), 0, image.size());
  write_directory_track(image, geometry);
  if (!settings.label.empty()) apply_disk_label(image, geometry, settings.label);
  write_boot_track(image, settings.exec_address);
  const DataTracks tracks =
      write_data_tracks(image, geometry, settings.load_address, source, length);
  std::uint8_t* terminating =
      image.data() + static_cast<std::size_t>(tracks.program_tracks + 1) * geometry.track_length;
  // Has to follow write_data_tracks, which put "CW" and the track number in these three bytes. The
  // rest of that header stays, with its 0 pages used at byte 7.
  terminating[0] = static_cast<std::uint8_t>((settings.exec_address >> 8) & 0xFF);
  terminating[1] = static_cast<std::uint8_t>(settings.exec_address & 0xFF);
  terminating[2] = 0x00;
  return tracks.complete;
}
