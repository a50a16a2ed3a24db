// Building images in memory for the tests.
#pragma once

#include <functional>
#include <span>

#include "image/image.h"
#include "tests/support/test_support.h"

struct Built {
  Bytes image;
  const DiskGeometry* geometry;
  bool complete;
  const std::uint8_t* track(int t) const { return image.data() + t * geometry->track_length; }
  Bytes header(int t) const { return Bytes(track(t), track(t) + 10); }
  Bytes bytes(int t, int from, int to) const { return Bytes(track(t) + from, track(t) + to); }
};

// The image of `program` loaded at `load`; exec -1 starts it at the load address.
Built build(DiskFormat format, int load, const Bytes& program, int exec = -1,
            const std::string& label = "");

bool all_zero(const std::uint8_t* from, const std::uint8_t* to);

// Frames as other tools write them: the parity bit even (OSI's 8E1), odd, always 1 (mark, as
// CP/M-65 writes its tracks), always 0 (space), or no parity bit (8N1: ten bits a frame).
enum class FrameKind { even, odd, mark, space, none };
const char* frame_kind_name(FrameKind kind);
// Puts `bytes` as frames of `kind` back to back into `bits` (one byte a bit, 0 or 1) from bit
// `at`; returns the bit after the last. Frames that do not fit are left out.
int put_frames(std::span<std::uint8_t> bits, int at, const Bytes& bytes, FrameKind kind);
// Track `track` of a raw image laid out as Vellacor's HFE files lay it out (serial_track), its
// frames of `kind`, in `bits` (idle after what the layout holds).
void framed_track(const Bytes& image, DiskFormat format, int track, FrameKind kind,
                  std::span<std::uint8_t> bits);
// An HFE file of `format` whose sides hold `bits_per_side` serial bits, track t's as
// `track_bits` gives them.
Bytes hfe_of_tracks(DiskFormat format, int bits_per_side,
                    const std::function<void(int, std::span<std::uint8_t>)>& track_bits);
