// Windows: arguments and paths are wide (UTF-16) strings, opened as native wide paths.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/output_in_place.h"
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

bool is_regular_stream(std::FILE* stream) {
  unsigned mode = 0;
  return stream_mode(stream, mode) && (mode & _S_IFMT) == _S_IFREG;
}

bool truncate_stream(std::FILE* stream, long size) {
  return _chsize_s(_fileno(stream), size) == 0;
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
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool read_file_bounded(const NativeString& path, std::size_t limit,
                       std::vector<std::uint8_t>& bytes, std::string& reason) {
  bytes.clear();
  std::FILE* in = _wfopen(path.c_str(), L"rb");
  if (in == nullptr) {
    reason = std::strerror(errno);
    return false;
  }
  // The buffer grows as the file fills it, so that a small file costs no more than its size.
  std::size_t got = 0;
  while (got < limit) {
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

// Creates "NAME.vellacor-PID-N.tmp" beside `final_path`, exclusively.
int create_temp_beside(const NativeString& final_path, NativeString& temp_path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp_path = final_path + L".vellacor-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(attempt) + L".tmp";
    const int fd =
        _wopen(temp_path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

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
  if (fault != 0) reason = std::strerror(fault);
  return fault == 0;
}

bool is_same_file(std::FILE* stream, const NativeString& path) {
  const auto open_handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  BY_HANDLE_FILE_INFORMATION open_file{}, named_file{};
  if (open_handle == INVALID_HANDLE_VALUE || GetFileType(open_handle) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(open_handle, &open_file)) {
    return false;
  }
  const HANDLE named =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  const bool known = GetFileInformationByHandle(named, &named_file) != 0;
  CloseHandle(named);
  return known && !(named_file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         open_file.dwVolumeSerialNumber == named_file.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named_file.nFileIndexHigh &&
         open_file.nFileIndexLow == named_file.nFileIndexLow;
}

bool open_output_file(OutputFile& output, const NativeString& path, bool existing,
                      bool may_replace) {
  output = OutputFile{};
  output.final_path = path;
  struct _stat64 status {};
  const bool exists_now = existing && _wstat64(path.c_str(), &status) == 0;
  if (exists_now && (status.st_mode & _S_IFMT) != _S_IFREG) {
    // A device (NUL, CON) is written as it is.
    return open_output_in_place(output, path, true);
  }
  NativeString temp_path;
  const int fd = create_temp_beside(path, temp_path);
  if (fd >= 0) {
    output.stream = _wfdopen(fd, L"wb");
    if (output.stream == nullptr) {
      _close(fd);
      _wremove(temp_path.c_str());
      return false;
    }
    output.temp_path = temp_path;
    output.replace = exists_now || may_replace;
    return true;
  }
  // No temporary file can be made beside the output: it is written in place.
  return open_output_in_place(output, path, exists_now);
}

OutputCommit commit_output_file(OutputFile& output) {
  std::FILE* stream = output.stream;
  output.stream = nullptr;
  bool written = std::fflush(stream) == 0;
  if (output.temp_path.empty()) return commit_output_in_place(output, stream, written);
  written = written && _commit(_fileno(stream)) == 0;
  written = std::fclose(stream) == 0 && written;
  bool appeared = false;
  if (written) {
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (output.replace ? MOVEFILE_REPLACE_EXISTING : 0);
    written = MoveFileExW(output.temp_path.c_str(), output.final_path.c_str(), flags) != 0;
    appeared = !written && !output.replace && GetLastError() == ERROR_ALREADY_EXISTS;
  }
  if (!written) {
    _wremove(output.temp_path.c_str());
    return appeared ? OutputCommit::appeared : OutputCommit::failed;
  }
  return OutputCommit::done;
}
