/*
 * Works out each disk size's figures at compile time from four numbers and returns a reference to
 * one of two constants, valid for the whole run.
 */
#include "image/image.h"

namespace {

constexpr DiskGeometry make_geometry(int tracks, int track_length, int pages_per_sector,
                                     int directory_track) {
  // The used pages start at the track's byte 7 but the program at byte 10, hence three bytes less:
  // 8 * 256 - 3 = 2045, and 37 program tracks then hold 75665 bytes.
  const int program_bytes = pages_per_sector * 256 - 3;
  return DiskGeometry{
      .tracks = tracks,
      .track_length = track_length,
      .image_size = tracks * track_length,
      .pages_per_sector = pages_per_sector,
      .program_bytes_per_track = program_bytes,
      .most_program_tracks = tracks - 3,
      .largest_input = static_cast<long>(tracks - 3) * program_bytes,
      .directory_track = directory_track,
      .label_modulus = tracks,
  };
}

constexpr DiskGeometry five_inch_geometry = make_geometry(40, 0x900, 8, 12);
constexpr DiskGeometry eight_inch_geometry = make_geometry(77, 0xF00, 12, 8);

static_assert(five_inch_geometry.image_size == 92160);
static_assert(five_inch_geometry.largest_input == 75665);
static_assert(eight_inch_geometry.image_size == 295680);
static_assert(eight_inch_geometry.largest_input == 227106);

}  // namespace

const DiskGeometry& geometry_of(DiskFormat format) {
  return format == DiskFormat::eight_inch ? eight_inch_geometry : five_inch_geometry;
}
