// The screen written as a PNG file (check/cli/outputs.h), through libpng where the build has it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "check/cli/outputs.h"

#ifdef VELLACOR_PNG
#include <png.h>
#endif

#ifdef VELLACOR_PNG
bool png_available() {
  return true;
}

// The picture is made in memory and written as every output is (write_whole_file): a file
// through a temporary file beside it, moved over the name when it is whole, so that a failed
// write leaves what was there.
bool write_screen_png(const NativeString& path, const Screen& screen, const PictureOptions& options,
                      std::string& reason, const volatile std::sig_atomic_t* interrupt) {
  const Picture picture = screen_picture(screen, options);
  if (picture.width == 0 || picture.height == 0) {
    reason = "the machine has no screen to draw";
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = picture.rgb ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  // The first call measures, the second writes.
  png_alloc_size_t size = 0;
  bool made =
      png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr) != 0;
  std::vector<std::uint8_t> bytes(size);
  made = made && png_image_write_to_memory(&image, bytes.data(), &size, 0, picture.pixels.data(), 0,
                                           nullptr) != 0;
  if (!made) reason = image.message;
  png_image_free(&image);
  if (!made) return false;
  return write_whole_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), size),
                          reason, interrupt);
}
#else
bool png_available() {
  return false;
}

bool write_screen_png(const NativeString&, const Screen&, const PictureOptions&,
                      std::string& reason, const volatile std::sig_atomic_t*) {
  reason = "this build has no PNG writer";
  return false;
}
#endif
