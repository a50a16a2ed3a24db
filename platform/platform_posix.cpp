// POSIX: arguments and paths are byte strings.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/output_in_place.h"
#include "platform/platform.h"

NativeString native(const char* ascii) {
  return NativeString(ascii);
}

std::string message_text(const NativeString& text) {
  return text;
}

NativeString native_from_utf8(const std::string& text) {
  return text;
}

std::FILE* open_native(const NativeString& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool remove_native(const NativeString& path) {
  return std::remove(path.c_str()) == 0;
}

PathKind path_kind(const NativeString& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return PathKind::missing;
  return S_ISDIR(status.st_mode) ? PathKind::directory : PathKind::other;
}

namespace {

// A read starts with a buffer this large and doubles it while the file fills it.
constexpr std::size_t first_read_size = 64 * 1024;

bool stream_mode(std::FILE* stream, mode_t& mode) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0) return false;
  mode = status.st_mode;
  return true;
}

// The folder part of a path, with its slash ("" for a bare name), and the name after it.
void split_path(const std::string& path, std::string& folder, std::string& name) {
  const std::size_t slash = path.rfind('/');
  folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates ".NAME.vellacor-PID-N" beside `final_path`, exclusively, with `mode` (less the
// umask for a new file; exactly the replaced file's bits otherwise).
int create_temp_beside(const std::string& final_path, mode_t mode, bool exact_mode,
                       std::string& temp_path) {
  std::string folder, name;
  split_path(final_path, folder, name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = folder + "." + name + ".vellacor-" + std::to_string(getpid()) + "-" +
                std::to_string(attempt);
    const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (exact_mode && fchmod(fd, mode) != 0) {
        close(fd);
        unlink(temp_path.c_str());
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// Makes the rename itself durable; a folder that cannot be opened or synced is no failure of
// the write, which is complete by then.
void sync_folder_of(const std::string& path) {
  std::string folder, name;
  split_path(path, folder, name);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Moves `from` to `to` unless `to` exists. Where the file system cannot rename that way, a
// hard link does the same, and where it cannot link either, a plain rename after a last look.
bool move_without_replacing(const std::string& from, const std::string& to, bool& appeared) {
  appeared = false;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) {
    appeared = true;
    return false;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  if (link(from.c_str(), to.c_str()) == 0) {
    unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) {
    appeared = true;
    return false;
  }
  struct stat status {};
  if (lstat(to.c_str(), &status) == 0) {
    appeared = true;
    return false;
  }
  return rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

bool is_directory_stream(std::FILE* stream) {
  mode_t mode = 0;
  return stream_mode(stream, mode) && S_ISDIR(mode);
}

bool is_regular_stream(std::FILE* stream) {
  mode_t mode = 0;
  return stream_mode(stream, mode) && S_ISREG(mode);
}

bool truncate_stream(std::FILE* stream, long size) {
  return ftruncate(fileno(stream), static_cast<off_t>(size)) == 0;
}

void write_native(std::FILE* stream, const NativeString& path) {
  std::fwrite(path.data(), 1, path.size(), stream);
}

void use_binary_console() {}

bool read_file_bounded(const NativeString& path, std::size_t limit,
                       std::vector<std::uint8_t>& bytes, std::string& reason) {
  bytes.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // The buffer starts at the file's size (and a byte, to see it grow) and grows as the file
  // fills it, so that a small file costs no more than its size.
  std::size_t first = first_read_size;
  struct stat status {};
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0) {
    first = static_cast<std::size_t>(status.st_size) + 1;
  }
  std::size_t got = 0;
  while (got < limit) {
    if (got == bytes.size()) bytes.resize(std::min(limit, std::max(got * 2, first)));
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      close(fd);
      bytes.clear();
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  bytes.resize(got);
  return true;
}

bool output_path_writable(const NativeString& path, std::string& reason) {
  std::string folder, name;
  split_path(path, folder, name);
  struct stat status {};
  const bool exists = stat(path.c_str(), &status) == 0;
  int fault = 0;
  if (exists && S_ISDIR(status.st_mode)) {
    fault = EISDIR;
  } else if (exists && access(path.c_str(), W_OK) != 0) {
    fault = errno;
  } else if (!exists && errno != ENOENT) {
    fault = errno;
  } else if (!exists) {
    // The folder that the file would be made in.
    const std::string in = folder.empty() ? "." : folder;
    if (stat(in.c_str(), &status) != 0) {
      fault = errno;
    } else if (!S_ISDIR(status.st_mode)) {
      fault = ENOTDIR;
    } else if (access(in.c_str(), W_OK | X_OK) != 0) {
      fault = errno;
    }
  }
  if (fault != 0) reason = std::strerror(fault);
  return fault == 0;
}

bool is_same_file(std::FILE* stream, const NativeString& path) {
  struct stat open_file {
  }, named{};
  return fstat(fileno(stream), &open_file) == 0 && stat(path.c_str(), &named) == 0 &&
         S_ISREG(open_file.st_mode) && S_ISREG(named.st_mode) && open_file.st_dev == named.st_dev &&
         open_file.st_ino == named.st_ino;
}

bool open_output_file(OutputFile& output, const NativeString& path, bool existing,
                      bool may_replace) {
  output = OutputFile{};
  output.final_path = path;
  struct stat status {};
  const bool exists_now = existing && stat(path.c_str(), &status) == 0;
  if (exists_now && !S_ISREG(status.st_mode)) {
    // A device or FIFO is written as it is: it has no contents to lose and cannot be renamed
    // over.
    return open_output_in_place(output, path, true);
  }
  if (exists_now) {
    // A link stays a link: the file it names is the one replaced.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) output.final_path = resolved;
  }
  const mode_t mode = exists_now ? (status.st_mode & 07777) : 0666;
  std::string temp_path;
  const int fd = create_temp_beside(output.final_path, mode, exists_now, temp_path);
  if (fd >= 0) {
    output.stream = fdopen(fd, "wb");
    if (output.stream == nullptr) {
      close(fd);
      unlink(temp_path.c_str());
      return false;
    }
    output.temp_path = temp_path;
    output.replace = exists_now || may_replace;
    return true;
  }
  // No temporary file can be made beside the output (its folder may not be written, or is
  // full): a file that may be written is updated in place, as the only way left to write it;
  // a new file is created in place, and is removed if the run fails.
  return open_output_in_place(output, path, exists_now);
}

OutputCommit commit_output_file(OutputFile& output) {
  std::FILE* stream = output.stream;
  output.stream = nullptr;
  bool written = std::fflush(stream) == 0;
  if (output.temp_path.empty()) return commit_output_in_place(output, stream, written);
  written = written && fsync(fileno(stream)) == 0;
  written = std::fclose(stream) == 0 && written;
  bool appeared = false;
  if (written) {
    written = output.replace
                  ? rename(output.temp_path.c_str(), output.final_path.c_str()) == 0
                  : move_without_replacing(output.temp_path, output.final_path, appeared);
  }
  if (!written) {
    unlink(output.temp_path.c_str());
    return appeared ? OutputCommit::appeared : OutputCommit::failed;
  }
  sync_folder_of(output.final_path);
  return OutputCommit::done;
}
