// Track 0: the boot header and the loader, patched with the execution address.
#include <gtest/gtest.h>

#include "tests/support/image_support.h"

namespace {

// Checks the start of track 0, where the loader's jump target is the one thing that changes with
// the build settings. The first 197 bytes are compared between builds, and the rest of the track
// must be zero. The target sits low byte first at offsets 194 and 195, and falls back to the load
// address when no execution address is given.
Bytes boot_track_start(const Built& built) {
  return built.bytes(0, 0, 197);
}

TEST(BootTrack, BeginsWithTheHeaderAndTheLoadersFirstStage) {
  const Built built = build(DiskFormat::five_inch, 0x0300, {0x60});
  EXPECT_EQ(built.bytes(0, 0, 18), (Bytes{0x22, 0x00, 0x01, 0xA2, 0x00, 0xBD, 0x0F, 0x22, 0x95,
                                          0x00, 0xE8, 0xE0, 0xB2, 0xD0, 0xF6, 0x4C, 0x00, 0x00}));
  // Without -e the loader keeps its own jump target, the load address $0300.
  EXPECT_EQ(built.bytes(0, 193, 197), (Bytes{0x4C, 0x00, 0x03, 0x00}));
}

TEST(BootTrack, ExecutionAddressLandsLowByteFirstAndNowhereElse) {
  const Bytes unpatched = boot_track_start(build(DiskFormat::five_inch, 0x0300, {0x60}));
  const Built built = build(DiskFormat::five_inch, 0x0300, {0x60}, 0x1234);
  const Bytes patched = boot_track_start(built);
  // The baseline differs only in having no execution address, so any other changed byte is a stray
  // write.
  for (std::size_t i = 0; i < patched.size(); ++i) {
    if (i == 194) {
      EXPECT_EQ(patched[i], 0x34);
    } else if (i == 195) {
      EXPECT_EQ(patched[i], 0x12);
    } else {
      EXPECT_EQ(patched[i], unpatched[i]) << "offset " << i;
    }
  }
  EXPECT_EQ(built.track(0)[193], 0x4C);
  EXPECT_EQ(built.track(0)[196], 0x00);
}

TEST(BootTrack, LoadAddressIsTheJumpTargetWithoutE) {
  // Two unequal, nonzero bytes make a swapped or missing patch visible.
  const Built built = build(DiskFormat::five_inch, 0xA0F1, {0x60});
  EXPECT_EQ(built.bytes(0, 194, 196), (Bytes{0xF1, 0xA0}));
}

TEST(BootTrack, SameOnBothDiskSizesAndZeroBehindTheLoader) {
  const Built five = build(DiskFormat::five_inch, 0x0200, {0x60}, 0xBEEF);
  const Built eight = build(DiskFormat::eight_inch, 0x0200, {0x60}, 0xBEEF);
  EXPECT_EQ(boot_track_start(five), boot_track_start(eight));
  EXPECT_TRUE(all_zero(five.track(0) + 197, five.track(1)));
  EXPECT_TRUE(all_zero(eight.track(0) + 197, eight.track(1)));
}

}  // namespace
