// Windows: arguments and paths are wide (UTF-16) strings, opened as native wide paths.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwctype>
#include <utility>

#include "platform/output_stream.h"
#include "platform/platform.h"

NativeString native(const char* ascii) {
  NativeString wide;
  for (; *ascii != 0; ++ascii) wide.push_back(static_cast<wchar_t>(*ascii));
  return wide;
}

std::FILE* open_native(const NativeString& path, const char* mode) {
  return _wfopen(path.c_str(), native(mode).c_str());
}

bool remove_native(const NativeString& path) {
  return _wremove(path.c_str()) == 0;
}

PathKind path_kind(const NativeString& path) {
  struct _stat64 status {};
  if (_wstat64(path.c_str(), &status) != 0) return PathKind::missing;
  return (status.st_mode & _S_IFMT) == _S_IFDIR ? PathKind::directory : PathKind::other;
}

namespace {

// A read starts with a buffer this large and doubles it while the file fills it.
constexpr std::size_t first_read_size = 64 * 1024;

bool stream_mode(std::FILE* stream, unsigned& mode) {
  struct _stat64 status {};
  if (_fstat64(_fileno(stream), &status) != 0) return false;
  mode = status.st_mode;
  return true;
}
}  // namespace

bool is_directory_stream(std::FILE* stream) {
  unsigned mode = 0;
  return stream_mode(stream, mode) && (mode & _S_IFMT) == _S_IFDIR;
}

// Paths appear in messages in the ANSI code page, as a program with narrow strings sees them.
std::string message_text(const NativeString& path) {
  if (path.empty()) return {};
  const int length = static_cast<int>(path.size());
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, path.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, path.data(), length, text.data(), bytes, nullptr, nullptr);
  return text;
}

NativeString native_from_utf8(const std::string& text) {
  if (text.empty()) return {};
  const int length = static_cast<int>(text.size());
  const int characters = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  NativeString wide(static_cast<std::size_t>(characters), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), characters);
  return wide;
}

void write_native(std::FILE* stream, const NativeString& path) {
  const std::string text = message_text(path);
  std::fwrite(text.data(), 1, text.size(), stream);
}

void use_binary_console() {
  // Every message carries its own "\r\n"; text mode would turn it into "\r\r\n".
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

// Windows delivers Ctrl-C on a thread of its own and does not end a read that waits: the flag
// is looked at only between the reads.
bool read_file_bounded(const NativeString& path, std::size_t limit,
                       std::vector<std::uint8_t>& bytes, std::string& reason,
                       const volatile std::sig_atomic_t* interrupt) {
  bytes.clear();
  std::FILE* in = _wfopen(path.c_str(), L"rb");
  if (in == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  // The buffer grows as the file fills it, so that a small file costs no more than its size.
  std::size_t got = 0;
  while (got < limit) {
    if (interrupt != nullptr && *interrupt != 0) {
      std::fclose(in);
      bytes.clear();
      reason = "interrupted";
      return false;
    }
    if (got == bytes.size()) bytes.resize(std::min(limit, std::max(got * 2, first_read_size)));
    const std::size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, in);
    got += n;
    if (got < bytes.size()) break;
  }
  const bool failed = std::ferror(in) != 0;
  if (failed) reason = std::strerror(errno);
  std::fclose(in);
  bytes.resize(failed ? 0 : got);
  return !failed;
}

namespace {

// The longest name a folder holds (NTFS and FAT's long names).
constexpr std::size_t name_max = 255;

// The folder part of a path, up to its last separator of either kind, and the name after it.
void split_path(const NativeString& path, NativeString& folder, NativeString& name) {
  const std::size_t separator = path.find_last_of(L"/\\:");
  folder = separator == NativeString::npos ? NativeString() : path.substr(0, separator + 1);
  name = separator == NativeString::npos ? path : path.substr(separator + 1);
}

// "NAME.vellacor-PID-N.tmp" beside `final_path`, the name cut so that the whole is no longer
// than the longest name nor than the name itself (where that is longer than the suffix).
NativeString temp_name(const NativeString& final_path, int attempt) {
  NativeString folder, name;
  split_path(final_path, folder, name);
  const NativeString suffix = L".vellacor-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(attempt) + L".tmp";
  const std::size_t longest = std::min(name_max, std::max(name.size(), suffix.size() + 1));
  return folder + name.substr(0, longest - suffix.size()) + suffix;
}

// The temporary files being written, for the console's handler (remove_temporary_files_on_
// signals), which runs on a thread of its own: the list is guarded.
constexpr int temp_slots = 8;
CRITICAL_SECTION temp_guard;
bool temp_guard_made = false;
NativeString temp_slot_paths[temp_slots];

void guard_temporary_files(bool take) {
  if (!temp_guard_made) return;
  if (take) {
    EnterCriticalSection(&temp_guard);
  } else {
    LeaveCriticalSection(&temp_guard);
  }
}

void note_temporary_file(const NativeString& path) {
  guard_temporary_files(true);
  for (NativeString& slot : temp_slot_paths) {
    if (slot.empty()) {
      slot = path;
      break;
    }
  }
  guard_temporary_files(false);
}

void forget_temporary_file(const NativeString& path) {
  guard_temporary_files(true);
  for (NativeString& slot : temp_slot_paths) {
    if (slot == path) slot.clear();
  }
  guard_temporary_files(false);
}

BOOL WINAPI remove_temporary_files_and_end(DWORD) {
  // The files are open with FILE_SHARE_DELETE: each goes once the process's handle closes,
  // as it ends. The guard stays taken: nothing makes or moves a file after this.
  guard_temporary_files(true);
  for (const NativeString& slot : temp_slot_paths) {
    if (!slot.empty()) DeleteFileW(slot.c_str());
  }
  return FALSE;  // the next handler, the system's, ends the process
}

// Creates the temporary file beside `final_path`, exclusively, deletable while it is open (so
// that the console's handler can remove it); -1 with errno when none can be made.
int create_temp_beside(const NativeString& final_path, NativeString& temp_path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = temp_name(final_path, attempt);
    const HANDLE handle =
        CreateFileW(temp_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD fault = GetLastError();
      if (fault == ERROR_FILE_EXISTS || fault == ERROR_ALREADY_EXISTS) continue;
      errno = fault == ERROR_DISK_FULL || fault == ERROR_HANDLE_DISK_FULL ? ENOSPC
              : fault == ERROR_PATH_NOT_FOUND                             ? ENOENT
                                                                          : EACCES;
      return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(handle);
      DeleteFileW(temp_path.c_str());
      return -1;
    }
    note_temporary_file(temp_path);
    return fd;
  }
  errno = EEXIST;
  return -1;
}

struct HandleIdentity {
  bool known = false;
  bool disk = false;
  BY_HANDLE_FILE_INFORMATION information{};
};

HandleIdentity identity_of(HANDLE handle) {
  HandleIdentity identity;
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return identity;
  identity.disk = GetFileType(handle) == FILE_TYPE_DISK;
  identity.known = !identity.disk || GetFileInformationByHandle(handle, &identity.information);
  return identity;
}

HandleIdentity identity_of_path(const NativeString& path) {
  const HANDLE named =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  HandleIdentity identity = identity_of(named);
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  return identity;
}

bool same_disk_file(const HandleIdentity& one, const HandleIdentity& two) {
  return one.known && two.known && one.disk && two.disk &&
         one.information.dwVolumeSerialNumber == two.information.dwVolumeSerialNumber &&
         one.information.nFileIndexHigh == two.information.nFileIndexHigh &&
         one.information.nFileIndexLow == two.information.nFileIndexLow;
}

// The console's own names, in any case.
bool names_console(const NativeString& path) {
  NativeString upper;
  for (wchar_t c : path) upper.push_back(static_cast<wchar_t>(towupper(c)));
  return upper == L"CON" || upper == L"CONOUT$";
}

bool is_directory_path(const NativeString& path) {
  struct _stat64 status {};
  return _wstat64(path.c_str(), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

}  // namespace

std::FILE* console_stream_of(const NativeString& path) {
  if (names_console(path)) return stdout;
  const HandleIdentity named = identity_of_path(path);
  const std::pair<DWORD, std::FILE*> consoles[] = {{STD_OUTPUT_HANDLE, stdout},
                                                   {STD_ERROR_HANDLE, stderr}};
  for (const auto& [which, stream] : consoles) {
    if (same_disk_file(named, identity_of(GetStdHandle(which)))) return stream;
  }
  return nullptr;
}

OutputKind output_kind(const NativeString& path) {
  struct _stat64 status {};
  if (_wstat64(path.c_str(), &status) != 0 && !names_console(path)) return OutputKind::file;
  if (console_stream_of(path) != nullptr) return OutputKind::console;
  return (status.st_mode & _S_IFMT) == _S_IFREG ? OutputKind::file : OutputKind::stream;
}

bool output_path_writable(const NativeString& path, std::string& reason) {
  struct _stat64 status {};
  int fault = 0;
  if (_wstat64(path.c_str(), &status) == 0) {
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
      fault = EISDIR;
    } else if (_waccess(path.c_str(), 2) != 0) {
      fault = errno;
    }
  } else {
    // The folder that the file would be made in: up to the last separator of either kind.
    const std::size_t separator = path.find_last_of(L"/\\");
    NativeString folder = separator == NativeString::npos ? L"." : path.substr(0, separator + 1);
    // "dir\\" is looked at as "dir"; a root ("\\", "C:\\") keeps its separator.
    if (folder.size() > 1 && folder[folder.size() - 2] != L':') folder.pop_back();
    if (_wstat64(folder.c_str(), &status) != 0) {
      fault = errno;
    } else if ((status.st_mode & _S_IFMT) != _S_IFDIR) {
      fault = ENOTDIR;
    }
  }
  if (fault != 0) {
    reason = std::strerror(fault);
    return false;
  }
  if (output_kind(path) != OutputKind::file) return true;
  NativeString temp_path;
  const int fd = create_temp_beside(path, temp_path);
  if (fd < 0) {
    reason = std::string("no temporary file can be made beside it: ") + std::strerror(errno);
    return false;
  }
  _close(fd);
  remove_temporary_file(temp_path);
  return true;
}

FileIdentity file_identity(const NativeString& path) {
  FileIdentity identity;
  if (names_console(path)) {
    identity.known = identity.stream = true;
    return identity;
  }
  const HandleIdentity named = identity_of_path(path);
  if (named.known) {
    identity.known = true;
    identity.stream = !named.disk || is_directory_path(path) || console_stream_of(path) != nullptr;
    identity.volume = named.information.dwVolumeSerialNumber;
    identity.index = static_cast<std::uint64_t>(named.information.nFileIndexHigh) << 32 |
                     named.information.nFileIndexLow;
    return identity;
  }
  NativeString folder, name;
  split_path(path, folder, name);
  const HandleIdentity in = identity_of_path(folder.empty() ? NativeString(L".") : folder);
  if (name.empty() || !in.known || !in.disk) return identity;
  identity.known = true;
  identity.volume = in.information.dwVolumeSerialNumber;
  identity.index = static_cast<std::uint64_t>(in.information.nFileIndexHigh) << 32 |
                   in.information.nFileIndexLow;
  // Names differ only in case on the same file in Windows' folders.
  for (wchar_t c : name) identity.name.push_back(static_cast<wchar_t>(towupper(c)));
  return identity;
}

bool is_same_file(std::FILE* stream, const NativeString& path) {
  const HandleIdentity open_file =
      identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))));
  return same_disk_file(open_file, identity_of_path(path)) && !is_directory_path(path);
}

OutputOpen open_output_file(OutputFile& output, const NativeString& path, bool existing,
                            bool may_replace, std::string& reason,
                            const volatile std::sig_atomic_t*) {
  output = OutputFile{};
  output.final_path = path;
  struct _stat64 status {};
  const bool exists_now = existing && (_wstat64(path.c_str(), &status) == 0 || names_console(path));
  if (exists_now && !names_console(path) && (status.st_mode & _S_IFMT) == _S_IFDIR) {
    reason = std::strerror(EISDIR);
    return OutputOpen::failed;
  }
  if (std::FILE* console = console_stream_of(path); exists_now && console != nullptr) {
    open_console_output(output, console);
    return OutputOpen::opened;
  }
  if (exists_now && (status.st_mode & _S_IFMT) != _S_IFREG) {
    // A device (NUL) is written as it is.
    output.kind = OutputKind::stream;
    output.stream = _wfopen(path.c_str(), L"wb");
    if (output.stream == nullptr) {
      reason = std::strerror(errno);
      return OutputOpen::failed;
    }
    return OutputOpen::opened;
  }
  NativeString folder, name;
  split_path(path, folder, name);
  if (name.size() > name_max) {
    // No file of that name can be made at all.
    reason = std::strerror(ENAMETOOLONG);
    return OutputOpen::failed;
  }
  NativeString temp_path;
  const int fd = create_temp_beside(path, temp_path);
  if (fd < 0) {
    // Writing in place would put the only copy at risk: the output fails instead.
    reason = std::strerror(errno);
    return OutputOpen::no_temporary_file;
  }
  output.stream = _wfdopen(fd, L"wb");
  if (output.stream == nullptr) {
    reason = std::strerror(errno);
    _close(fd);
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
  written = written && _commit(_fileno(stream)) == 0;
  int fault = written ? 0 : errno;
  written = std::fclose(stream) == 0 && written;
  if (!written && fault == 0) fault = errno;
  bool appeared = false;
  guard_temporary_files(true);
  if (written) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (output.replace ? MOVEFILE_REPLACE_EXISTING : 0);
    written = MoveFileExW(output.temp_path.c_str(), output.final_path.c_str(), flags) != 0;
    appeared = !written && !output.replace && GetLastError() == ERROR_ALREADY_EXISTS;
    if (!written) fault = EACCES;
  }
  if (!written) _wremove(output.temp_path.c_str());
  for (NativeString& slot : temp_slot_paths) {
    if (slot == output.temp_path) slot.clear();
  }
  guard_temporary_files(false);
  if (!written) {
    output.failure = appeared     ? "another file took its name meanwhile"
                     : fault != 0 ? std::strerror(fault)
                                  : "it could not be written whole";
    return appeared ? OutputCommit::appeared : OutputCommit::failed;
  }
  return OutputCommit::done;
}

void remove_temporary_file(const NativeString& path) {
  _wremove(path.c_str());
  forget_temporary_file(path);
}

void remove_temporary_files_on_signals() {
  if (!temp_guard_made) {
    InitializeCriticalSection(&temp_guard);
    temp_guard_made = true;
  }
  SetConsoleCtrlHandler(remove_temporary_files_and_end, TRUE);
}

LockResult lock_file(const NativeString& path, double wait_seconds, FileLock& lock,
                     std::string& reason, const volatile std::sig_atomic_t* interrupt) {
  lock = FileLock{};
  // A file that is open cannot be replaced on Windows, so no handle of the file itself can be
  // held across its replace: the lock is a named mutex of the file's full path, which every
  // Vellacor tool takes, and which the system lets go if its holder ends.
  wchar_t full[32768];
  const DWORD length = GetFullPathNameW(path.c_str(), 32768, full, nullptr);
  if (length == 0 || length >= 32768) return LockResult::locked;  // no name to lock by
  NativeString name = L"Local\\vellacor-lock-";
  for (DWORD i = 0; i < length; ++i) {
    const wchar_t c = full[i];
    name.push_back(c == L'\\' ? L'/' : static_cast<wchar_t>(towupper(c)));
  }
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    reason = "no lock can be made for it";
    return LockResult::failed;
  }
  constexpr DWORD slice_ms = 20;
  const int slices = static_cast<int>(wait_seconds * 1000 / slice_ms);
  for (int slice = 0;; ++slice) {
    const DWORD waited = WaitForSingleObject(mutex, slice_ms);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
      lock.handle = mutex;
      lock.held = true;
      return LockResult::locked;
    }
    if (waited != WAIT_TIMEOUT) {
      CloseHandle(mutex);
      reason = "its lock can't be taken";
      return LockResult::failed;
    }
    if (interrupt != nullptr && *interrupt != 0) {
      CloseHandle(mutex);
      reason = "interrupted";
      return LockResult::failed;
    }
    if (slice >= slices) {
      CloseHandle(mutex);
      return LockResult::busy;
    }
  }
}

void unlock_file(FileLock& lock) {
  if (lock.held) {
    ReleaseMutex(static_cast<HANDLE>(lock.handle));
    CloseHandle(static_cast<HANDLE>(lock.handle));
  }
  lock = FileLock{};
}
