// POSIX: arguments and paths are byte strings.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/output_stream.h"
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
// A wait that a signal may end (for a FIFO's writer or reader) looks at the flag this often.
constexpr int wait_slice_ms = 100;
// A wait for another writer's lock looks again this often.
constexpr int lock_slice_ms = 20;
// The longest name a folder holds where the system does not say.
constexpr std::size_t default_name_max = 255;

bool interrupted(const volatile std::sig_atomic_t* interrupt) {
  return interrupt != nullptr && *interrupt != 0;
}

// The temporary files being written, for the signal handler: a path is copied in before its
// slot is marked used, and the slot is unmarked before it is reused, so that the handler only
// ever reads a whole path. A tool writes one output at a time; a few slots spare.
constexpr int temp_slots = 8;
char temp_slot_paths[temp_slots][PATH_MAX];
volatile std::sig_atomic_t temp_slot_used[temp_slots];
constexpr int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The signals that remove the temporary files, held back while one is made or put in place.
struct HeldSignals {
  HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int number : cleanup_signals) sigaddset(&held, number);
    sigprocmask(SIG_BLOCK, &held, &before);
  }
  ~HeldSignals() { sigprocmask(SIG_SETMASK, &before, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  sigset_t before;
};

void note_temporary_file(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (int slot = 0; slot < temp_slots; ++slot) {
    if (temp_slot_used[slot] != 0) continue;
    std::memcpy(temp_slot_paths[slot], path.c_str(), path.size() + 1);
    temp_slot_used[slot] = 1;
    return;
  }
}

void forget_temporary_file(const std::string& path) {
  for (int slot = 0; slot < temp_slots; ++slot) {
    if (temp_slot_used[slot] != 0 && path == temp_slot_paths[slot]) temp_slot_used[slot] = 0;
  }
}

void remove_temporary_files_and_end(int number) {
  for (int slot = 0; slot < temp_slots; ++slot) {
    if (temp_slot_used[slot] != 0) unlink(temp_slot_paths[slot]);
  }
  // The handler was reset as it was called (SA_RESETHAND): once it returns, the signal, held
  // back until then, ends the tool as it would have.
  raise(number);
}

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

// The name of the temporary file beside `name`: ".NAME.vellacor-PID-N", the name cut so that
// the whole is no longer than the folder's longest name nor than the name itself (where that
// is longer than the suffix), so that it fits wherever the output's own name fits.
std::string temp_name(const std::string& folder, const std::string& name, int attempt) {
  const std::string suffix =
      ".vellacor-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
  const long name_max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  std::size_t longest = name_max > 0 ? static_cast<std::size_t>(name_max) : default_name_max;
  longest = std::min(longest, std::max(name.size(), 1 + suffix.size() + 1));
  const std::size_t kept = longest - 1 - suffix.size();
  return folder + "." + name.substr(0, kept) + suffix;
}

// Creates the temporary file beside `final_path`, exclusively, with `mode` (less the umask for
// a new file; exactly the replaced file's bits otherwise). -1 with errno when none can be made.
int create_temp_beside(const std::string& final_path, mode_t mode, bool exact_mode,
                       std::string& temp_path) {
  std::string folder, name;
  split_path(final_path, folder, name);
  const HeldSignals held;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = temp_name(folder, name, attempt);
    const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      if (exact_mode && fchmod(fd, mode) != 0) {
        const int fault = errno;
        close(fd);
        unlink(temp_path.c_str());
        errno = fault;
        return -1;
      }
      note_temporary_file(temp_path);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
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

bool same_node(const struct stat& one, const struct stat& two) {
  return one.st_dev == two.st_dev && one.st_ino == two.st_ino;
}

// Waits until `fd` has bytes to read or its writer has gone, a slice at a time; false when the
// interrupt flag is set first.
bool wait_readable(int fd, const volatile std::sig_atomic_t* interrupt) {
  while (true) {
    if (interrupted(interrupt)) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, interrupt != nullptr ? wait_slice_ms : -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
  }
}

// Opens a stream output for writing as it is: never cut, never created. A FIFO without a
// reader waits for one (a slice at a time, while the interrupt flag may end it).
int open_stream(const std::string& path, const volatile std::sig_atomic_t* interrupt) {
  const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  if (interrupt == nullptr) return open(path.c_str(), flags);
  while (true) {
    const int fd = open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) {
      // Written as any stream is: a write waits for room.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO && errno != EINTR) return -1;  // ENXIO: a FIFO that no one reads yet
    if (interrupted(interrupt)) {
      errno = EINTR;
      return -1;
    }
    poll(nullptr, 0, wait_slice_ms);
  }
}

}  // namespace

bool is_directory_stream(std::FILE* stream) {
  mode_t mode = 0;
  return stream_mode(stream, mode) && S_ISDIR(mode);
}

void write_native(std::FILE* stream, const NativeString& path) {
  std::fwrite(path.data(), 1, path.size(), stream);
}

void use_binary_console() {}

bool read_file_bounded(const NativeString& path, std::size_t limit,
                       std::vector<std::uint8_t>& bytes, std::string& reason,
                       const volatile std::sig_atomic_t* interrupt) {
  bytes.clear();
  // Without O_NONBLOCK a FIFO's open would wait for its writer where no signal can end it;
  // with it, the open returns at once and the waits below are the reads'.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // The buffer starts at the file's size (and a byte, to see it grow) and grows as the file
  // fills it, so that a small file costs no more than its size.
  std::size_t first = first_read_size;
  struct stat status {};
  const bool regular = fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (regular && status.st_size >= 0) first = static_cast<std::size_t>(status.st_size) + 1;
  std::size_t got = 0;
  while (got < limit) {
    if (got == bytes.size()) bytes.resize(std::min(limit, std::max(got * 2, first)));
    // A FIFO or terminal is waited on until it has bytes or its writer has gone: read at once,
    // a FIFO that no one has opened yet would look empty.
    if (!regular && !wait_readable(fd, interrupt)) {
      reason = "interrupted";
      close(fd);
      bytes.clear();
      return false;
    }
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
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

OutputKind output_kind(const NativeString& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return OutputKind::file;
  if (console_stream_of(path) != nullptr) return OutputKind::console;
  return S_ISREG(status.st_mode) ? OutputKind::file : OutputKind::stream;
}

std::FILE* console_stream_of(const NativeString& path) {
  struct stat named {
  }, console{};
  if (stat(path.c_str(), &named) != 0) return nullptr;
  for (std::FILE* stream : {stdout, stderr}) {
    if (fstat(fileno(stream), &console) == 0 && same_node(named, console)) return stream;
  }
  return nullptr;
}

bool output_path_writable(const NativeString& path, std::string& reason) {
  struct stat status {};
  int fault = 0;
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      fault = EISDIR;
    } else if (access(path.c_str(), W_OK) != 0) {
      fault = errno;
    }
  } else if (errno != ENOENT) {
    fault = errno;
  } else {
    std::string folder, name;
    split_path(path, folder, name);
    const std::string in = folder.empty() ? "." : folder;
    if (stat(in.c_str(), &status) != 0) {
      fault = errno;
    } else if (!S_ISDIR(status.st_mode)) {
      fault = ENOTDIR;
    } else if (access(in.c_str(), W_OK | X_OK) != 0) {
      fault = errno;
    }
  }
  if (fault != 0) {
    reason = std::strerror(fault);
    return false;
  }
  if (output_kind(path) != OutputKind::file) return true;
  // The temporary file that the output will be written to must be possible beside it.
  std::string resolved = path;
  char real[PATH_MAX];
  if (stat(path.c_str(), &status) == 0 && realpath(path.c_str(), real) != nullptr) {
    resolved = real;
  }
  std::string temp_path;
  const int fd = create_temp_beside(resolved, 0600, false, temp_path);
  if (fd < 0) {
    reason = std::string("no temporary file can be made beside it: ") + std::strerror(errno);
    return false;
  }
  close(fd);
  remove_temporary_file(temp_path);
  return true;
}

FileIdentity file_identity(const NativeString& path) {
  FileIdentity identity;
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) {
    identity.known = true;
    identity.stream = !S_ISREG(status.st_mode) || console_stream_of(path) != nullptr;
    identity.volume = static_cast<std::uint64_t>(status.st_dev);
    identity.index = static_cast<std::uint64_t>(status.st_ino);
    return identity;
  }
  std::string folder, name;
  split_path(path, folder, name);
  if (name.empty() || stat(folder.empty() ? "." : folder.c_str(), &status) != 0) return identity;
  identity.known = true;
  identity.volume = static_cast<std::uint64_t>(status.st_dev);
  identity.index = static_cast<std::uint64_t>(status.st_ino);
  identity.name = name;
  return identity;
}

bool is_same_file(std::FILE* stream, const NativeString& path) {
  struct stat open_file {
  }, named{};
  return fstat(fileno(stream), &open_file) == 0 && stat(path.c_str(), &named) == 0 &&
         S_ISREG(open_file.st_mode) && S_ISREG(named.st_mode) && same_node(open_file, named);
}

OutputOpen open_output_file(OutputFile& output, const NativeString& path, bool existing,
                            bool may_replace, std::string& reason,
                            const volatile std::sig_atomic_t* interrupt) {
  output = OutputFile{};
  output.final_path = path;
  struct stat status {};
  const bool exists_now = existing && stat(path.c_str(), &status) == 0;
  if (exists_now && S_ISDIR(status.st_mode)) {
    reason = std::strerror(EISDIR);
    return OutputOpen::failed;
  }
  if (std::FILE* console = console_stream_of(path); exists_now && console != nullptr) {
    open_console_output(output, console);
    return OutputOpen::opened;
  }
  if (exists_now && !S_ISREG(status.st_mode)) {
    output.kind = OutputKind::stream;
    const int fd = open_stream(path, interrupt);
    output.stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (output.stream == nullptr) {
      reason = errno == EINTR && interrupted(interrupt) ? "interrupted" : std::strerror(errno);
      if (fd >= 0) close(fd);
      return OutputOpen::failed;
    }
    return OutputOpen::opened;
  }
  if (exists_now) {
    // A link stays a link: the file it names is the one replaced.
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) != nullptr) output.final_path = resolved;
  }
  std::string folder, name;
  split_path(output.final_path, folder, name);
  const long name_max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  if (name.size() > (name_max > 0 ? static_cast<std::size_t>(name_max) : default_name_max)) {
    // No file of that name can be made at all.
    reason = std::strerror(ENAMETOOLONG);
    return OutputOpen::failed;
  }
  const mode_t mode = exists_now ? (status.st_mode & 07777) : 0666;
  std::string temp_path;
  const int fd = create_temp_beside(output.final_path, mode, exists_now, temp_path);
  if (fd < 0) {
    // Writing in place would put the only copy at risk: the output fails, and a file there
    // stays as it was.
    reason = std::strerror(errno);
    return OutputOpen::no_temporary_file;
  }
  output.stream = fdopen(fd, "wb");
  if (output.stream == nullptr) {
    reason = std::strerror(errno);
    close(fd);
    remove_temporary_file(temp_path);
    return OutputOpen::failed;
  }
  output.temp_path = temp_path;
  output.replace = exists_now || may_replace;
  return OutputOpen::opened;
}

OutputCommit commit_output_file(OutputFile& output) {
  std::FILE* stream = output.stream;
  output.stream = nullptr;
  if (output.kind != OutputKind::file) return commit_stream_output(output, stream);
  errno = 0;
  bool written = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  written = written && fsync(fileno(stream)) == 0;
  int fault = written ? 0 : errno;
  written = std::fclose(stream) == 0 && written;
  if (!written && fault == 0) fault = errno;
  bool appeared = false;
  {
    const HeldSignals held;
    if (written) {
      written = output.replace
                    ? rename(output.temp_path.c_str(), output.final_path.c_str()) == 0
                    : move_without_replacing(output.temp_path, output.final_path, appeared);
      if (!written) fault = errno;
    }
    if (!written) unlink(output.temp_path.c_str());
    forget_temporary_file(output.temp_path);
  }
  if (!written) {
    output.failure = appeared     ? "another file took its name meanwhile"
                     : fault != 0 ? std::strerror(fault)
                                  : "it could not be written whole";
    return appeared ? OutputCommit::appeared : OutputCommit::failed;
  }
  sync_folder_of(output.final_path);
  return OutputCommit::done;
}

void remove_temporary_file(const NativeString& path) {
  const HeldSignals held;
  unlink(path.c_str());
  forget_temporary_file(path);
}

void remove_temporary_files_on_signals() {
  for (int number : cleanup_signals) {
    struct sigaction action {};
    if (sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = remove_temporary_files_and_end;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int other : cleanup_signals) sigaddset(&action.sa_mask, other);
    sigaction(number, &action, nullptr);
  }
}

LockResult lock_file(const NativeString& path, double wait_seconds, FileLock& lock,
                     std::string& reason, const volatile std::sig_atomic_t* interrupt) {
  lock = FileLock{};
  const int slices = static_cast<int>(wait_seconds * 1000 / lock_slice_ms);
  for (int slice = 0;; ++slice) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT) return LockResult::locked;  // nothing there to lock
      reason = std::strerror(errno);
      return LockResult::failed;
    }
    struct stat open_file {};
    if (fstat(fd, &open_file) != 0 || !S_ISREG(open_file.st_mode)) {
      close(fd);
      return LockResult::locked;  // a device or FIFO is written as it is: nothing to lock
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // The name may have been given a new file while this waited: the lock is on the file
      // that the name holds now, or it is taken again.
      struct stat named {};
      if (stat(path.c_str(), &named) == 0 && same_node(named, open_file)) {
        lock.fd = fd;
        lock.held = true;
        return LockResult::locked;
      }
      close(fd);
      continue;
    }
    const int fault = errno;
    close(fd);
    if (fault != EWOULDBLOCK && fault != EINTR) {
      reason = std::strerror(fault);
      return LockResult::failed;
    }
    if (interrupted(interrupt)) {
      reason = "interrupted";
      return LockResult::failed;
    }
    if (slice >= slices) return LockResult::busy;
    poll(nullptr, 0, lock_slice_ms);
  }
}

void unlock_file(FileLock& lock) {
  if (lock.held) close(lock.fd);  // closing it lets the lock go
  lock = FileLock{};
}
