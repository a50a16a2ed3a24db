/*
 * Answers the run's file questions through POSIX calls and the C library, with stat for a path and
 * fstat for an open stream, and passes narrow paths and messages through byte for byte.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "cli/platform.h"

NativeString native(const char* ascii) {
  return NativeString(ascii);
}

std::FILE* open_native(const NativeString& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

bool remove_native(const NativeString& path) {
  return std::remove(path.c_str()) == 0;
}

PathKind path_kind(const NativeString& path) {
  struct stat status {};
  // Any failure counts as missing, including a dangling link, since stat follows links, and a
  // parent directory that may not be searched.
  if (stat(path.c_str(), &status) != 0) return PathKind::missing;
  return S_ISDIR(status.st_mode) ? PathKind::directory : PathKind::other;
}

namespace {
bool stream_mode(std::FILE* stream, mode_t& mode) {
  struct stat status {};
  if (fstat(fileno(stream), &status) != 0) return false;
  mode = status.st_mode;
  return true;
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

// POSIX streams make no difference between text and binary, so "\r\n" already goes out unchanged.
void use_binary_console() {}
