// vellacor-disk's commands on bytes: an image's file in, what the command prints, its warnings
// and its error, and for a command that changes the disk the new image out. vellacor-disk reads
// and writes the files around them (disk/*.cpp); the page calls them on the disk in a drive, so
// that both print the same.
//
// An outcome carries the command's lines (each printed as a line where the tool says what it
// did), its text (dir's listing, printed as it is), its warnings ("vellacor-disk: warning: "
// before each), a note for standard error that is no failure (get --memory's range), and the
// error that ends it, without the tool's name ("'d.65d' has no file named X"); an error already
// told (by a KeywordSource) is empty. The lines of a dry run say "would ..." already. `changed`:
// the disk was changed in memory, and is to be written back (disk_image_file) before the lines are
// printed, unless the image is write-protected (disk_write_protected_error). Names are as
// messages show them, quoted with their control bytes as \xHH (quoted_text).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "os65d/os65d.h"

// What put makes of its file: as its name says (.bas BASIC, .asm assembler, else bytes), BASIC
// text, assembler source, data bytes, or machine code at an address.
enum class PutMode { by_name, basic, assembler, bytes, load };

// How put takes its file: what it makes of it, machine code's load address, BASIC text in
// capitals outside its strings first (--upper: OS65D's BASIC reads only capital keywords),
// whether the system's own file (its entry from track 0) may take the name (--system: a new
// file, on free tracks, the system's tracks left as they are), and a dry run.
struct PutOptions {
  PutMode mode = PutMode::by_name;
  int load_address = -1;
  bool upper = false;
  bool system = false;
  bool dry_run = false;
};

// The largest file taken: an 8-inch HFE file is 3.1 MiB.
inline constexpr std::size_t disk_file_largest = 4 * 1024 * 1024;

// An image as read: its name in messages, the disk, and the form to write it back in. A
// write-protected image (an HFE file whose header's write-allowed byte is 0) is never written.
struct DiskImage {
  std::string name;
  Os65dDisk disk;
  bool hfe = false;
  bool write_protected = false;
};

// "'text'" as messages quote a name, a file or an operand, each control byte (NUL, ESC, a line
// feed) as \xHH, so that it neither cuts the message nor works on a terminal; and the text
// with its control bytes so, unquoted.
std::string quoted_text(const std::string& text);
std::string controls_escaped(const std::string& text);
// "track 3", "tracks 3-5": a run of tracks as messages give it.
std::string tracks_text(int first, int last);

// A file's kind, size and range as dir --long shows them: whether the entry names a run of the
// disk's tracks (else "bad entry"), the file read as OS65D reads it, and its kind's name
// ("unreadable" where its tracks cannot be read).
struct EntryView {
  bool readable = false;
  FileInfo info;
  std::string kind;
};
EntryView entry_view(const Os65dDisk& disk, const DirectoryEntry& entry);

struct DiskOutcome {
  bool ok = true;
  std::vector<std::string> lines;
  std::string text;
  std::vector<std::string> warnings;
  std::string note;
  std::string error;
  bool changed = false;
  std::vector<std::uint8_t> bytes;  // what get and list give
};

// A disk image file's bytes as a disk: an HFE file decoded (with its write protection), or raw
// tracks of either size; false with the reason, as it follows the file's quoted name ("is a
// damaged HFE file: ...", "is not a disk image: 1000 bytes (a 5.25-inch image has 92160, an
// 8-inch one 295680, or an HFE file)").
bool disk_from_file_bytes(std::span<const std::uint8_t> bytes, Os65dDisk& disk, bool& hfe,
                          bool& write_protected, std::string& reason);
// The same, into `image` named `name`, with the whole message: "'d.hfe' is a damaged HFE file:
// ...".
bool disk_image_from_file(const std::string& name, std::span<const std::uint8_t> bytes,
                          DiskImage& image, std::string& error);
// A disk as its image file is written: an HFE file, or its raw tracks.
std::vector<std::uint8_t> disk_file_bytes(const Os65dDisk& disk, bool hfe);
std::vector<std::uint8_t> disk_image_file(const DiskImage& image);
// The refusal of a change to a write-protected image, named `name`: "'p.hfe' is write-protected
// (its HFE header's write-allowed byte is 0): nothing was written".
std::string disk_write_protected_error(const std::string& name);

// The files that NAME operands select (os65d.h's select_files), in the order named, each once;
// false with the error naming the image.
bool disk_select(const DiskImage& image, const Directory& directory,
                 const std::vector<std::string>& names, std::vector<const DirectoryEntry*>& entries,
                 std::string& error);
// "" for a name a file may be given (one OS65D can use), else the error: "'1X' is not a name
// OS65D can use: ...".
std::string disk_new_name_fault(const std::string& name);

// Whether a file has the load range that get --memory gives and dir --long shows: a source's or
// machine code's (the system's code lies in several places, and has none).
inline bool has_memory_range(const FileInfo& info) {
  return info.has_range && (info.kind == FileKind::basic || info.kind == FileKind::assembler ||
                            info.kind == FileKind::machine_code);
}

// put --load's address: 1 to 4 hexadecimal digits, "$" or "0x" before them allowed; false with
// the error: "--load: 'x' is not an address (1 to 4 hexadecimal digits, such as 0200 or $0200)".
bool disk_load_address(const std::string& text, int& address, std::string& error);

// Where list and put take BASIC's keywords from: `load` fills the table and says whether it
// fell back on OS65D 3.x's (`defaulted`), or fails having told why; null: the disk's own
// BASIC's, else OS65D 3.x's (defaulted).
struct KeywordSource {
  bool (*load)(void* context, KeywordTable& table, bool& defaulted) = nullptr;
  void* context = nullptr;
};
// Whether a table given for the disk (`given` as messages name it: "--keywords: 'two.txt'")
// has a word for each of the tokens of the disk's own BASIC, else OS65D 3.x's; false with the
// error: "--keywords: 'two.txt' holds 2 keywords, fewer than the N of SOURCE (tokens $80 to
// $XX): give one keyword a line for every token". A shorter table would list the last tokens as
// raw bytes, and a put could not make them.
bool disk_keywords_cover(const Os65dDisk& disk, const KeywordTable& table, const std::string& given,
                         std::string& error);

// dir, as text (--long: each file's kind, size and load range).
DiskOutcome disk_dir(const DiskImage& image, bool long_listing);
// list: the one file `name` selects, as text (BASIC as LIST prints it), in `bytes`.
DiskOutcome disk_list(const DiskImage& image, const std::string& name, KeywordSource keywords);
// get of one file: its bytes as its tracks hold them (memory: from its start to its end
// address, with the range as the note).
DiskOutcome disk_get(const DiskImage& image, const std::string& name, bool memory);

// A file to put as the options say (by its name: .bas BASIC, .asm assembler, else bytes), named
// `file_name` in messages; false with the error (empty when the keywords told it). Warnings are
// added to `warnings`: a BASIC text's lower-case keywords name their lines, and --upper.
bool disk_payload(const DiskImage& image, const std::string& file_name,
                  std::span<const std::uint8_t> bytes, const PutOptions& options,
                  KeywordSource keywords, FilePayload& payload, std::vector<std::string>& warnings,
                  std::string& error);
// Puts the payload under `name` in memory, with its line ("put 'f' as NAME (...) on tracks ...
// of 'image', a new entry") and its warning where it writes over free tracks that hold data;
// `verb` is "put", "copy" or "create". It never writes the directory track but as the
// directory, nor track 0: an entry of the name whose tracks cover either is refused, and the
// system's own file (its entry from track 0) takes the file only with `system`, on free
// tracks. False with the error when it is refused or does not fit.
bool disk_put_payload(DiskImage& image, const FileName& name, const FilePayload& payload,
                      const std::string& what, const std::string& verb, bool system, bool dry_run,
                      DiskOutcome& outcome);
// put of one file as `name`.
DiskOutcome disk_put(DiskImage& image, const std::string& file_name,
                     std::span<const std::uint8_t> bytes, const std::string& name,
                     const PutOptions& options, KeywordSource keywords);
// rm of the files the names select.
DiskOutcome disk_remove(DiskImage& image, const std::vector<std::string>& names, bool dry_run);
DiskOutcome disk_rename(DiskImage& image, const std::string& name, const std::string& new_name,
                        bool dry_run);
// A blank data disk of 5 or 8 inches with the label, into `image` (its name and form set by the
// caller).
DiskOutcome disk_format(DiskImage& image, int size, const std::string& label, bool dry_run);
