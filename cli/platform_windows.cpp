// Windows: arguments and paths are wide (UTF-16) strings, opened as native wide paths.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "cli/platform.h"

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
void write_native(std::FILE* stream, const NativeString& path) {
  if (path.empty()) return;
  const int length = static_cast<int>(path.size());
  const int bytes =
      WideCharToMultiByte(CP_ACP, 0, path.data(), length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, path.data(), length, text.data(), bytes, nullptr, nullptr);
  std::fwrite(text.data(), 1, text.size(), stream);
}

void use_binary_console() {
  // Every message carries its own "\r\n"; text mode would turn it into "\r\r\n".
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}
