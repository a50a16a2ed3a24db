// How this platform spells arguments and paths, and the few file operations beyond the
// standard streams that the run needs. Everything that differs between a build with narrow
// (POSIX) and wide (Windows) arguments lives behind this header.
#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

// Widens an ASCII literal to a native string.
NativeString native(const char* ascii);

std::FILE* open_native(const NativeString& path, const char* mode);
bool remove_native(const NativeString& path);

enum class PathKind { missing, directory, other };
PathKind path_kind(const NativeString& path);

bool is_directory_stream(std::FILE* stream);
bool is_regular_stream(std::FILE* stream);
// Cuts the file behind `stream` to `size` bytes; the stream must be flushed.
bool truncate_stream(std::FILE* stream, long size);

// Writes a path into a message as the platform's bytes.
void write_native(std::FILE* stream, const NativeString& path);

// Standard output and standard error pass the messages' bytes through unchanged.
void use_binary_console();
