// What vellacor-disk's commands share: the streams, messages, reading and writing images and
// files ("-" as standard input or output), and finding the files that names select. Private to
// disk/: each command file includes it.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "disk/ops.h"
#include "os65d/os65d.h"
#include "platform/platform.h"

inline constexpr int status_ok = 0;
inline constexpr int status_faults = 1;
inline constexpr int status_error = 2;

// The streams of a run: `in` for "-" read, `out` for what a command prints and for "-"
// written, `err` for messages. `say` is where the commands' own lines go: `out`, or `err` when
// `out` carries an image or a file.
struct Streams {
  std::FILE* in;
  std::FILE* out;
  std::FILE* err;
  std::FILE* say;
};

// "'path'" as messages quote a file ('-' for standard input or output); a control byte (NUL,
// ESC, a line feed) as \xHH, so that it neither cuts the message nor works on the terminal
// (disk/ops.h's quoted_text).
std::string quoted_path(const NativeString& path);
bool is_standard(const NativeString& path);
// "vellacor-disk: " and the message on standard error; returns status_error.
int fail(const Streams& streams, const std::string& message);
void warn(const Streams& streams, const std::string& message);
void say(const Streams& streams, const std::string& text);

// An image as read: the disk, the form to write it back in, and the lock of an image that is
// to be changed (load_image_to_change), held until the image is let go.
struct LoadedImage {
  NativeString path;
  Os65dDisk disk;
  bool hfe = false;
  bool write_protected = false;  // an HFE file whose write-allowed byte is 0: never written
  FileLock lock;

  LoadedImage() = default;
  LoadedImage(const LoadedImage&) = delete;
  LoadedImage& operator=(const LoadedImage&) = delete;
  ~LoadedImage() { unlock_file(lock); }
};
// The image as disk/ops.h's commands take it: its name as messages show it, its disk and its
// write protection.
DiskImage disk_view(const LoadedImage& image);
// The lines, warnings and note of an outcome of disk/ops.h, and its error; the status.
int print_outcome(const DiskOutcome& outcome, const Streams& streams);
// The keywords as --keywords and --os give them, for disk/ops.h's commands (the context is a
// KeywordChoice).
struct KeywordChoice {
  const DiskCommandLine* line;
  const LoadedImage* image;
  const Streams* streams;
};
bool load_chosen_keywords(void* context, KeywordTable& table, bool& defaulted);
KeywordSource keyword_source(KeywordChoice& choice);

// Reads a file whole ("-": standard input), at most 4 MiB; fails with the message.
bool read_input(const NativeString& path, std::vector<std::uint8_t>& bytes, const Streams& streams);
bool load_image(const NativeString& path, LoadedImage& image, const Streams& streams);
// For a command that changes the image: takes its lock (waiting up to lock_wait_seconds for
// another writer), then reads it. `missing_hint` is added to the message of a file that is
// not there ("format it first: ...").
bool load_image_to_change(const NativeString& path, LoadedImage& image, const Streams& streams,
                          const std::string& missing_hint = {});
// Whether `path` holds a disk image (raw of either size, or HFE), without a message.
bool holds_disk_image(const NativeString& path);
// Writes `bytes` to `path` through a temporary file moved over it ("-": standard output). A
// write-protected image is refused by write_image, with disk_write_protected_error's words.
bool write_output(const NativeString& path, std::span<const std::uint8_t> bytes,
                  const Streams& streams);
bool write_image(const LoadedImage& image, const Streams& streams);
// Whether get, list -o or dump -o may write the file `path`: never the image it reads (under
// any name or link), and an existing file only with --overwrite; fails with the message.
bool output_allowed(const DiskCommandLine& line, const NativeString& path,
                    const NativeString& image, const Streams& streams);
// The image's disk in the form a new image at `path` takes: HFE for a name ending in ".hfe".
bool write_new_image(const NativeString& path, const Os65dDisk& disk, const Streams& streams);

// The files a command's NAME operands select, in the order named, each once; fails with the
// message naming the image.
bool select_named(const LoadedImage& image, const Directory& directory,
                  std::span<const NativeString> names, std::vector<const DirectoryEntry*>& entries,
                  const Streams& streams);
// Whether a NAME operand is a pattern ("*" or "?" in it, and no file of that very name).
bool is_pattern(const Directory& directory, const NativeString& name);
// A name a file is given: one OS65D can use.
bool parse_new_name(const NativeString& given, FileName& name, const Streams& streams);
// Reads the entry's file; fails with the message when a track does not read.
bool read_entry(const LoadedImage& image, const DirectoryEntry& entry, FileInfo& info,
                const Streams& streams);

// The keywords for list and put: --keywords, --os, else the image's own, else OS65D 3.x's
// (`defaulted`, which a put warns of: the disk does not say which BASIC it is for).
bool choose_keywords(const DiskCommandLine& line, const LoadedImage& image, KeywordTable& table,
                     bool& defaulted, const Streams& streams);

// The commands, each on its parsed command line.
int run_dir(const DiskCommandLine& line, const Streams& streams);
int run_list(const DiskCommandLine& line, const Streams& streams);
int run_dump(const DiskCommandLine& line, const Streams& streams);
int run_check_command(const DiskCommandLine& line, const Streams& streams);
int run_get(const DiskCommandLine& line, const Streams& streams);
int run_put(const DiskCommandLine& line, const Streams& streams);
int run_rm(const DiskCommandLine& line, const Streams& streams);
int run_rename(const DiskCommandLine& line, const Streams& streams);
int run_copy(const DiskCommandLine& line, const Streams& streams);
int run_create(const DiskCommandLine& line, const Streams& streams);
int run_label(const DiskCommandLine& line, const Streams& streams);
int run_format(const DiskCommandLine& line, const Streams& streams);
int run_convert(const DiskCommandLine& line, const Streams& streams);
