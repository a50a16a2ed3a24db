// vellacor-disk's commands on bytes: an image's file in, what the command prints, its message
// and, for a command that changes the disk, the new image out. vellacor-disk reads and writes
// the files around them (disk/commands.cpp); the page calls them on the disk in a drive. Both
// print the same.
//
// An outcome carries what the command prints on standard output (`out`), a note it prints on
// standard error that is no failure (get --memory's range), and the error that ends it, without
// the tool's name before it ("'d.65d' has no file named X"). `changed`: the disk in the image
// was changed in memory, and is to be written back (disk_image_file) before `out` is printed.
// Names in messages are given as the messages show them (quoted where the tool quotes them).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "os65d/os65d.h"

// The largest file taken: an 8-inch HFE file is 3.1 MiB.
inline constexpr std::size_t disk_file_largest = 4 * 1024 * 1024;

// An image as read: its name in messages, the disk, and the form to write it back in.
struct DiskImage {
  std::string name;
  Os65dDisk disk;
  bool hfe = false;
};

struct DiskOutcome {
  bool ok = true;
  std::string out;
  std::string note;
  std::string error;
  bool changed = false;
  std::vector<std::uint8_t> bytes;  // what get and list give
};

// The image's file as a disk: an HFE file decoded, or raw tracks of either size. False with the
// error ("'d.hfe' is a damaged HFE file: ...", "'x' is not a disk image: 1000 bytes (a 5.25-inch
// image has 92160, an 8-inch one 295680, or an HFE file)"); `bytes` may be one byte past
// disk_file_largest, which is said as "more than 4 MiB".
bool disk_image_from_file(const std::string& name, std::span<const std::uint8_t> bytes,
                          DiskImage& image, std::string& error);
// The image's file as it is written back: an HFE file of the disk, or its raw tracks.
std::vector<std::uint8_t> disk_image_file(const DiskImage& image);

// A hexadecimal address: 1 to 4 digits, "$" or "0x" before them allowed.
bool parse_disk_address(const std::string& text, int& address);
// True for a name that ends in ".bas", in any case: put tokenizes it as BASIC.
bool names_basic_file(const std::string& name);

// Where list and put take BASIC's keywords from, when they need them: `load` fills the table
// (false with the error); null: the disk's own BASIC's, else OS65D 3.x's.
struct KeywordSource {
  bool (*load)(void* context, KeywordTable& table, std::string& error) = nullptr;
  void* context = nullptr;
};

// The commands.
DiskOutcome disk_dir(const DiskImage& image, bool long_listing);
DiskOutcome disk_list(const DiskImage& image, const std::string& name, KeywordSource keywords);
DiskOutcome disk_get(const DiskImage& image, const std::string& name, bool memory);

// The error of a name that a put, rename or copy gives that OS65D cannot use ("'1X' is not a
// name OS65D can use: ..."), or "".
std::string disk_new_name_fault(const std::string& name);
// The error of a file to put that is larger than any disk ("'f' is larger than 4 MiB"), or "".
std::string disk_input_fault(const std::string& file_name, std::size_t size);

enum class PutMode { by_name, basic, bytes, load };
// Puts the file `file_name` (by whose ending a .bas file is BASIC) with `bytes` on the disk as
// `name`.
DiskOutcome disk_put(DiskImage& image, const std::string& file_name,
                     std::span<const std::uint8_t> bytes, const std::string& name, PutMode mode,
                     int load_address, KeywordSource keywords, bool dry_run);
DiskOutcome disk_remove(DiskImage& image, const std::string& name, bool dry_run);
DiskOutcome disk_rename(DiskImage& image, const std::string& name, const std::string& new_name,
                        bool dry_run);
// A copy in two steps, as the tool reads its two images: the file `name` of `source` read, and
// the name it is to have (`new_name`; empty: its own); then put on `destination`.
struct CopiedFile {
  FileInfo info;
  FileName from;
  int slot = -1;
  FileName name{};
  std::string what;  // "NAME of 'source'"
  std::vector<std::uint8_t> source_tracks;
  DiskFormat source_format = DiskFormat::five_inch;
};
DiskOutcome disk_copy_from(const DiskImage& source, const std::string& name,
                           const std::string& new_name, CopiedFile& file);
DiskOutcome disk_copy_to(const CopiedFile& file, DiskImage& destination, bool dry_run);
// A blank data disk of 5 or 8 inches with the label, into `image` (its name and form set by the
// caller): the outcome says what was formatted.
DiskOutcome disk_format(DiskImage& image, int size, const std::string& label, bool dry_run);
// Every fault of the disk, a line each, then "sound: ..." or the count of faults; not ok when
// there is one.
DiskOutcome disk_check(const DiskImage& image);
