// Building images in memory for the tests.
#pragma once

#include "cli/cli.h"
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
