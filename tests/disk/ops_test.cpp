// vellacor-disk's commands on bytes, as the page calls them: an image's file in, the text and
// the new image out, in the form the file came in (the tool's own runs are its e2e tests).
#include "disk/ops.h"

#include <gtest/gtest.h>

#include "image/image.h"

namespace {

TEST(DiskOps, AFileThatIsNoDiskIsRefusedWithTheToolsWords) {
  DiskImage image;
  std::string error;
  // 1000 bytes of 0x55 match neither raw image size and carry no HFE signature, so the refusal has
  // to name both sizes.
  const std::vector<std::uint8_t> junk(1000, 0x55);
  EXPECT_FALSE(disk_image_from_file("junk.bin", junk, image, error));
  EXPECT_EQ(error,
            "'junk.bin' is not a disk image: 1000 bytes (a 5.25-inch image has 92160, an 8-inch "
            "one 295680, or an HFE file)");
  // One byte past the limit, the smallest file that must be refused for its size.
  const std::vector<std::uint8_t> huge(disk_file_largest + 1, 0);
  EXPECT_FALSE(disk_image_from_file("huge.65d", huge, image, error));
  EXPECT_EQ(error, "'huge.65d' is larger than 4 MiB");
  std::vector<std::uint8_t> damaged(600, 0xFF);
  // The signature, without its array's last element, marks the file as HFE; the 0xFF bytes left
  // after it make no usable header, so the error must say damaged, not unknown.
  std::copy(std::begin(hfe_signature), std::end(hfe_signature) - 1, damaged.begin());
  EXPECT_FALSE(disk_image_from_file("d.hfe", damaged, image, error));
  EXPECT_TRUE(error.starts_with("'d.hfe' is a damaged HFE file: ")) << error;
}

TEST(DiskOps, APutChangesTheDiskInMemoryAndTheFileKeepsItsForm) {
  for (const bool hfe : {false, true}) {
    DiskImage blank;
    blank.name = hfe ? "data.hfe" : "data.65d";
    blank.hfe = hfe;
    const DiskOutcome formatted = disk_format(blank, 5, "MINE", false);
    ASSERT_TRUE(formatted.ok && formatted.changed);
    DiskImage image;
    std::string error;
    // Going through the file's bytes means the form checked next is the one loading found, not the
    // flag set on blank above.
    ASSERT_TRUE(disk_image_from_file(blank.name, disk_image_file(blank), image, error)) << error;
    EXPECT_EQ(image.hfe, hfe);
    const std::string program = "10 PRINT \"HI\"\n";
    const std::vector<std::uint8_t> bytes(program.begin(), program.end());
    PutOptions options;
    options.dry_run = true;
    // The name is given as "hi" and reported as HI.
    DiskOutcome put = disk_put(image, "hi.bas", bytes, "hi", options, {});
    EXPECT_FALSE(put.changed) << "a dry run changes nothing";
    ASSERT_EQ(put.lines.size(), 1u);
    EXPECT_TRUE(put.lines[0].starts_with("would put 'hi.bas' as HI (BASIC source, 1 track)"))
        << put.lines[0];
    // The same image takes the real put, so the dry run must have left it usable.
    put = disk_put(image, "hi.bas", bytes, "hi", PutOptions{}, {});
    ASSERT_TRUE(put.ok && put.changed) << put.error;
    DiskImage again;
    // A second image read from the written bytes shows that the put reached the file, not only
    // memory.
    ASSERT_TRUE(disk_image_from_file(image.name, disk_image_file(image), again, error));
    const DiskOutcome listed = disk_list(again, "HI", {});
    // The text went in as "10 PRINT" ending in a line feed; the listing adds a leading space and
    // ends in CR LF.
    EXPECT_EQ(std::string(listed.bytes.begin(), listed.bytes.end()), " 10 PRINT \"HI\"\r\n");
    const DiskOutcome missing = disk_remove(again, {"NOPE"}, false);
    EXPECT_FALSE(missing.ok);
    EXPECT_EQ(missing.error, "'" + image.name + "' has no file named NOPE");
  }
}

}  // namespace
