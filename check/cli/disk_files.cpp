// A disk read from its file (check/cli/disk_files.h).
#include "check/cli/disk_files.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace {

// The largest file taken: an HFE file of an 8-inch disk is 3,233,792 bytes; 4 MiB leaves room
// for other writers' layouts. One byte more tells a longer file from it unread.
constexpr std::size_t read_limit = 4 * 1024 * 1024 + 1;

}  // namespace

bool read_disk_file(const NativeString& path, DiskFile& disk, std::string& error,
                    const volatile std::sig_atomic_t* interrupt) {
  const std::string name = message_text(path);
  std::string reason;
  if (!read_file_bounded(path, read_limit, disk.file, reason, interrupt)) {
    error = "can't read '" + name + "': " + reason;
    return false;
  }
  std::vector<std::uint8_t> bytes = std::move(disk.file);
  return open_named_disk_file(name, std::move(bytes), disk, error);
}

bool hfe_name(const NativeString& path) {
  if (path.size() < 4) return false;
  const NativeString end = path.substr(path.size() - 4);
  const NativeString lower = native(".hfe"), upper = native(".HFE");
  for (std::size_t i = 0; i < 4; ++i) {
    if (end[i] != lower[i] && end[i] != upper[i]) return false;
  }
  return true;
}
