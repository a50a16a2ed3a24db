// The screen as a picture: our character set, and the PNG file that vellacor-check writes.
#include <gtest/gtest.h>

#include "check/check.h"
#include "tests/support/test_support.h"

#ifdef VELLACOR_PNG
#include <png.h>
#endif

namespace fs = std::filesystem;

namespace {

BootReport screen_of(const std::string& text, int columns, int lines) {
  BootReport report;
  report.screen.columns = columns;
  report.screen.lines = lines;
  report.screen.cells.assign(static_cast<std::size_t>(columns * lines), ' ');
  std::copy(text.begin(), text.end(), report.screen.cells.begin());
  return report;
}

// The 8x8 cell of character `index` of line 0, at the picture's scale of 2, one bit a pixel.
std::vector<std::string> cell_of(const std::vector<std::uint8_t>& pixels, int width, int index) {
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) {
      const std::size_t at =
          static_cast<std::size_t>(y * 2) * width + static_cast<std::size_t>(index * 16 + x * 2);
      row.push_back(pixels[at] ? '#' : '.');
      // Each pixel is drawn two by two.
      EXPECT_EQ(pixels[at], pixels[at + 1]);
      EXPECT_EQ(pixels[at], pixels[at + width]);
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(ScreenPicture, GlyphsAndBoxesInTheScreensFormat) {
  int width = 0, height = 0;
  const std::vector<std::uint8_t> pixels =
      screen_picture(screen_of(std::string("A ") + '\x01' + '\x80', 32, 32), width, height);
  EXPECT_EQ(width, 512);
  EXPECT_EQ(height, 512);
  EXPECT_EQ(cell_of(pixels, width, 0),
            (std::vector<std::string>{"..###...", ".#...#..", ".#...#..", ".#####..", ".#...#..",
                                      ".#...#..", ".#...#..", "........"}));
  EXPECT_EQ(cell_of(pixels, width, 1), std::vector<std::string>(8, "........"));
  const std::vector<std::string> box{".######.", ".#....#.", ".#....#.", ".#....#.",
                                     ".#....#.", ".#....#.", ".######.", "........"};
  EXPECT_EQ(cell_of(pixels, width, 2), box);
  EXPECT_EQ(cell_of(pixels, width, 3), box);
  // 64x16 and 64x32 screens.
  screen_picture(screen_of("", 64, 16), width, height);
  EXPECT_EQ(width, 1024);
  EXPECT_EQ(height, 256);
  screen_picture(screen_of("", 64, 32), width, height);
  EXPECT_EQ(height, 512);
}

// Every printable character has a glyph of its own, and none is blank but the space.
TEST(ScreenPicture, EveryPrintableCharacterIsDistinct) {
  std::string all;
  for (int c = 0x20; c < 0x7F; ++c) all.push_back(static_cast<char>(c));
  int width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = screen_picture(screen_of(all, 95, 1), width, height);
  std::vector<std::vector<std::string>> cells;
  for (int i = 0; i < 95; ++i) cells.push_back(cell_of(pixels, width, i));
  for (int i = 0; i < 95; ++i) {
    for (int j = i + 1; j < 95; ++j) {
      EXPECT_NE(cells[static_cast<std::size_t>(i)], cells[static_cast<std::size_t>(j)])
          << char(0x20 + i) << " and " << char(0x20 + j);
    }
    if (i > 0) {
      EXPECT_NE(cells[static_cast<std::size_t>(i)], cells[0]) << char(0x20 + i) << " is blank";
    }
  }
}

#ifdef VELLACOR_PNG
TEST(ScreenPicture, TheCheckerWritesThePictureAsPng) {
  TempDir dir;
  const RunOptions here = in_folder(dir.path);
  fs::copy_file(fs::path(VELLACOR_SOURCE_DIR) / "examples/greeting/greeting.bin",
                dir / "greeting.bin");
  ASSERT_EQ(run_program(VELLACOR_BINARY, {"-l0200", "greeting.bin"}, here).status, 0);
  RunResult run = run_program(
      VELLACOR_CHECK_BINARY, {"--run", "100000", "--screen-png", "shot.png", "greeting.65d"}, here);
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, (dir / "shot.png").c_str()), 0) << image.message;
  image.format = PNG_FORMAT_GRAY;
  std::vector<std::uint8_t> read(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr), 0) << image.message;
  EXPECT_EQ(image.width, 512u);
  EXPECT_EQ(image.height, 512u);
  // "HELLO FROM VELLACOR" at line 4, column 4: the H's top-left stroke is lit.
  const auto pixel = [&](int x, int y) { return read[static_cast<std::size_t>(y) * 512 + x]; };
  EXPECT_EQ(pixel(4 * 16 + 2, 4 * 16), 0xFF);
  EXPECT_EQ(pixel(4 * 16 + 4, 4 * 16), 0x00);
  EXPECT_EQ(pixel(0, 0), 0x00);

  // A picture that cannot be written is an error of its own, found before the boot.
  fs::create_directory(dir / "folder.png");
  run = run_program(VELLACOR_CHECK_BINARY, {"--screen-png", "folder.png", "greeting.65d"}, here);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "vellacor-check: can't write 'folder.png': Is a directory\n");
  EXPECT_EQ(run.out, "");
  // One picture, one image.
  run = run_program(VELLACOR_CHECK_BINARY,
                    {"--screen-png", "x.png", "greeting.65d", "greeting.65d"}, here);
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("vellacor-check: --screen-png takes one image\n")) << run.err;
}
#endif

}  // namespace
