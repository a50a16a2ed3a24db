// The checker's reading of HFE files, then the report and a boot of what they hold. An input
// that begins with the HFE signature is the file itself; any other damages a valid HFE file
// made by the builder: its first byte picks the disk size, the rest are (offset, value)
// patches of four bytes: three bytes of offset into the file, high byte first, and the value.
#include <cstring>
#include <vector>

#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "fuzz/damaged_input.h"

namespace {

std::vector<std::uint8_t> damaged_hfe(const std::uint8_t* data, std::size_t size) {
  DiskFormat format;
  const std::vector<std::uint8_t> image = selected_image(data[0], format);
  std::vector<std::uint8_t> hfe(hfe_size(format));
  write_hfe(image, format, hfe);
  apply_patches(hfe, data, size);
  // A last byte of $FF cuts the file in half.
  if (size >= 5 && data[size - 1] == 0xFF) hfe.resize(hfe.size() / 2);
  return hfe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::vector<std::uint8_t> file;
  if (size >= 8 && std::memcmp(data, hfe_signature, 8) == 0) {
    file.assign(data, data + size);
  } else {
    file = damaged_hfe(data, size);
  }
  std::vector<std::uint8_t> raw;
  DiskMedium medium;
  std::vector<std::string> notes;
  std::string reason;
  if (!disk_from_hfe(file, raw, medium, notes, reason)) {
    if (reason.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  BootOptions options;
  const ImageSummary summary = inspect_image(raw, options.machine, medium, notes);
  if (!summary.size_ok) __builtin_trap();  // the raw image has the disk's size
  options.time_limit_seconds = 2.5;
  const BootReport report = boot_image(raw, summary, options, &medium);
  describe_image("fuzz.hfe", summary);
  describe_boot(summary, report);
  return 0;
}
