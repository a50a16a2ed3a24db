// How this platform spells arguments and paths, and the file operations beyond the standard
// streams that the tools need. Everything that differs between a build with narrow (POSIX) and
// wide (Windows) arguments lives behind this header; both tools use it.
//
// Output files are written so that nothing is lost when a run fails or is killed: the bytes go
// to a new temporary file beside the output, which is flushed to the disk and then moved over
// the output's name in one step. Until that step the output's name holds what it held before
// the run (its old file, or nothing).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

// Widens an ASCII literal to a native string.
NativeString native(const char* ascii);
// A path or argument as the bytes that messages show it in (the ANSI code page on Windows).
std::string message_text(const NativeString& text);
// A path or argument that a text file gives in UTF-8, as the platform spells it.
NativeString native_from_utf8(const std::string& text);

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

// Reads a whole file, at most `limit` bytes of it (a longer file yields `limit` bytes, so the
// caller can tell it is too long without holding more). On failure `reason` says why, in the
// system's words.
bool read_file_bounded(const NativeString& path, std::size_t limit,
                       std::vector<std::uint8_t>& bytes, std::string& reason);

// True when a file may be written at `path`: its folder exists and may be written, and `path`
// is no folder, nor a file that may not be written; else `reason` says why, in the system's
// words. For a check before long work; the write itself may still fail.
bool output_path_writable(const NativeString& path, std::string& reason);

// True when `path` names the very regular file open in `stream` (the same device and inode,
// or on Windows the same volume and file index), under whatever name or link.
bool is_same_file(std::FILE* stream, const NativeString& path);

// An output file being written.
struct OutputFile {
  std::FILE* stream = nullptr;
  NativeString final_path;  // what the output becomes: the given name, or the file a link names
  NativeString temp_path;   // the temporary file, or empty when the output is written in place
  bool replace = false;     // the temporary file may replace a file at final_path
  bool created_in_place = false;  // written in place into a file this run created
};

enum class OutputCommit { done, failed, appeared };

// Opens an output. `existing` says whether a file is at `path` now; the caller has checked
// that it may be replaced. `may_replace` lets a new output replace a file that takes its name
// while it is written (the -o of vellacor); without it such a file is kept. A regular file (or a
// new one) is written through a temporary file; a device, FIFO or other special file is written in
// place, and so is a file beside which no temporary file can be made (a folder that may not be
// written holding a file that may).
bool open_output_file(OutputFile& output, const NativeString& path, bool existing,
                      bool may_replace);
// Flushes the bytes to the disk and puts the file in place: `appeared` when a new output's
// name was taken by another file meanwhile (nothing is replaced then). On anything but `done`
// the temporary file is gone, and so is a file this run created in place.
OutputCommit commit_output_file(OutputFile& output);
// Gives the output up: the temporary file (or a file this run created) is removed.
void abandon_output_file(OutputFile& output);
