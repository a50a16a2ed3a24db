// The files of an OS65D disk: its tracks, its directory, the kinds of file it keeps and the
// BASIC workspace, read and written on the raw tracks of an image (image/image.h). Used by
// vellacor-disk and by vellacor-check's report.
//
// Tracks. Track 0 is the boot track: no header, the load address (high, low), a page count and
// that many pages. Every other formatted track begins with the track header "C" "W" <track
// number in BCD> "X", then its sectors back to back as the drive reads them (the gaps between
// them are idle bits, not bytes): $76, the sector number (1, 2, ... in order), the page count
// p, p * 256 bytes of data, "G" "S". OS65D writes one sector 1 of 8 pages on a 5.25-inch
// track and of 12 pages on an 8-inch one; some tracks hold several shorter sectors. A track
// formatted with no data has only its header; an unformatted one is all zeros.
//
// Directory. Track 12 (5.25-inch) or 8 (8-inch), sectors 1 and 2 of one page each, 32
// entries of 8 bytes in each: six name characters, then the first and the last track in BCD.
// A free entry begins with "#" (OS65D writes "######" $00 $00). On a system disk further
// sectors of the directory track hold OS65D's code. A file is the run of whole tracks from its
// first to its last.
//
// A label is the run of entries from entry 0 that name no file: on any disk entries whose two
// track bytes are $00 (track 0 is no file's on a data disk; format writes its label so); on a
// Vellacor image (track 0 holds Vellacor's loader) also entries whose two track bytes are both
// the entry's line number (1, 2, ...) modulo the disk's tracks, and the default label's
// fourth entry ("OS65D " $04 $39), as vellacor writes them. A Vellacor image's program is
// tracks 0 to the terminating track, which no entry names.
//
// Kinds of file, told from their bytes (the directory does not say):
// - Source files (BASIC and assembler): the workspace as it lies in memory from $3279, the
//   first track from $3279, the next from $3279 plus one track's data, and so on. The five
//   bytes at $3279: the address where the source starts (a word), the address one past its end
//   (a word), and the number of tracks it fills. BASIC starts at $327F behind a $00 at $327E
//   (further up when buffers lie before it); the assembler's text at $327E.
// - A BASIC program: lines of the link (the address of the next line, low byte first), the
//   line number (low, high), the text with keywords as tokens from $80, and $00; a link of
//   $0000 ends the program, and the end address is that link's address plus 3 (as BASIC sets
//   it when lines are typed; some of OS65D 3.2's own files have plus 2, which LOAD takes too).
// - Assembler source: lines of the line number (low, high) and the text, ending in $0D.
// - Machine code with the same five-byte header: the load address, the address one past its
//   last byte, the tracks; then the code.
// - The system itself, from track 0: machine code, its first part loaded where track 0's boot
//   header says.
// - Data: anything else, the bytes as a program wrote them.
//
// BASIC's keywords. Each disk's BASIC keeps its keyword table on its system tracks: the
// keywords in token order from $80, each one's last letter with bit 7 set, starting "EN" $C4
// "FO" $D2 and ending with $00. OS65D 3.2 keeps LIST and NEW locked on the disk (their first
// letter $0A) until the menu unlocks them; a keyword whose first letter is a control character
// is taken as its unlocked 3.x name. The OS65D 3.x table (3.1, 3.2, 3.3) is built in.
//
// LIST prints each line as a space, the line number, a space, then the text with each token's
// keyword, adding no spaces, and CR LF; BASIC starts a new line (CR LF) before a printable
// character once 132 of them stand on the line (the terminal width OS65D's BASIC starts with).
// A byte from $80 past the table's last keyword is printed as itself.
//
// Tokenizing (as BASIC does it for a typed line): a line is its line number (0 to 63999, its
// digits may be spaced), the spaces after it dropped, then the text: a line of more than 71
// characters as typed is more than BASIC's input takes. In the text, spaces are kept, a
// string in quotes is kept as typed, "?" is PRINT, digits, ":" and ";" stand for themselves,
// and elsewhere the first keyword of the table (in table order) that the text continues with
// becomes its token; after DATA the text up to ":" is kept as typed, after REM the rest of the
// line. A line with a number and no text deletes that line; lines are kept in line-number
// order, a later line replacing an earlier of the same number.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image.h"

// A disk's raw tracks, geometry_of(format).image_size bytes.
struct Os65dDisk {
  DiskFormat format = DiskFormat::five_inch;
  std::vector<std::uint8_t> tracks;
};

// The image's bytes as a disk: false when its size is neither disk's.
bool disk_from_raw(std::span<const std::uint8_t> image, Os65dDisk& disk);
std::span<std::uint8_t> track_bytes(Os65dDisk& disk, int track);
std::span<const std::uint8_t> track_bytes(const Os65dDisk& disk, int track);
// The data bytes of one track that OS65D writes: 8 pages (5.25-inch) or 12 (8-inch).
int track_data_size(DiskFormat format);
// The raw bytes of a track that one revolution of the disk holds.
int track_bytes_on_disk(DiskFormat format);

// ---------------------------------------------------------------------------------------------
// Tracks.

struct Sector {
  int number = 0;
  int pages = 0;
  int offset = 0;  // of the $76 in the track
};
struct TrackRead {
  bool blank = false;   // all zeros: never formatted
  bool header = false;  // the track header (on track 0: a boot header whose pages fit)
  std::vector<Sector> sectors;
  std::vector<std::uint8_t> data;  // the sectors' data in order (track 0: header and pages)
  std::string fault;               // empty when the track reads as OS65D wrote it
};
TrackRead read_track(const Os65dDisk& disk, int track);
// Writes a formatted track: its header, then one sector 1 of `data` (whole pages, at most one
// track's data, zero-padded to whole pages) and "GS"; with no data, only the header. The rest
// of the track is zeros.
void write_track(Os65dDisk& disk, int track, std::span<const std::uint8_t> data);

// ---------------------------------------------------------------------------------------------
// The directory.

inline constexpr int name_length = 6;
using FileName = std::array<std::uint8_t, name_length>;

struct DirectoryEntry {
  int slot = 0;  // 0..63
  FileName name{};
  std::uint8_t first_byte = 0, last_byte = 0;  // the track bytes as the entry holds them
  bool bcd = false;                            // both are BCD track numbers
  int first = 0, last = 0;                     // the tracks they name, where bcd
};

struct Directory {
  bool found = false;                   // the directory track holds its two sectors
  std::vector<DirectoryEntry> entries;  // every entry in use, label lines included, by slot
  std::vector<DirectoryEntry> files;    // the entries in use that are files
  int free_entries = 0;
  int label_lines = 0;    // the entries from slot 0 that are the label
  std::string label;      // their names, trailing spaces cut
  bool vellacor = false;  // track 0 holds Vellacor's loader
  int program_last = -1;  // a Vellacor image's terminating track (its program is 0..this)
};
Directory read_directory(const Os65dDisk& disk);
// Where the entry of `slot` lies in the directory track.
std::span<std::uint8_t> entry_bytes(Os65dDisk& disk, int slot);
// Writes the directory track as a blank disk has it: both sectors of free entries.
void write_empty_directory(Os65dDisk& disk);

// The tracks that no file, no label and no Vellacor program takes: neither track 0 nor the
// directory track. `except` (a slot, or -1) counts that entry's tracks as free.
std::vector<bool> free_tracks(const Os65dDisk& disk, const Directory& directory, int except);
// Free tracks as runs ("35-39", "4, 6-9"), or "none".
std::string track_runs_text(const std::vector<bool>& free);

// A name as OS65D takes it: one to six characters, the first a letter, the rest printable
// and neither a space, a comma nor a quote; lower case is made upper case (OS65D's keyboard
// gives capitals). Padded with spaces. False with the reason.
bool parse_file_name(std::string_view text, FileName& name, std::string& reason);
// A name as the directory holds it, trailing spaces cut; bytes outside $20-$7E as \xHH.
std::string name_text(const FileName& name);
// The file of that name: exactly, or else ignoring case. -1 when there is none.
int find_file(const Directory& directory, const FileName& name);

// ---------------------------------------------------------------------------------------------
// Files.

enum class FileKind { basic, assembler, machine_code, system, data, program };
const char* kind_name(FileKind kind);

inline constexpr std::uint16_t workspace_base = 0x3279;
inline constexpr std::uint16_t basic_start = 0x327F;

struct FileInfo {
  FileKind kind = FileKind::data;
  std::vector<std::uint8_t> bytes;  // the sector data of its tracks, in order
  long size = 0;                    // source and code: end - start; data: bytes.size()
  bool has_range = false;
  std::uint16_t start = 0, end = 0;  // the load range, end one past its last byte
  std::string fault;                 // a track that does not read: empty when all do
};
// Reads the tracks of `entry` (fault set and bytes empty when one of them does not read).
FileInfo read_file(const Os65dDisk& disk, const DirectoryEntry& entry);
// Tells a file's kind from its bytes (with `first_track` 0: the system).
void classify_file(FileInfo& info, int first_track, DiskFormat format);
// The source's bytes from its start to its end address (machine code: the code).
std::vector<std::uint8_t> memory_bytes(const FileInfo& info);

// A file to put: its bytes, laid out for the disk's track size, and what it is.
struct FilePayload {
  FileKind kind = FileKind::data;
  std::vector<std::uint8_t> bytes;
  int tracks = 1;  // whole tracks it needs
};
// Machine code at `load` with the five-byte header; false when it runs past $FFFF.
bool machine_code_payload(std::span<const std::uint8_t> code, int load, DiskFormat format,
                          FilePayload& payload, std::string& reason);
// A data file of the bytes as they are.
FilePayload data_payload(std::span<const std::uint8_t> bytes, DiskFormat format);
// A source or machine-code file read from another disk, its track count set for this one.
FilePayload payload_from_file(const FileInfo& info, DiskFormat format);
// The workspace for a BASIC program's lines (link, number, text, $00 each), from $327F.
bool basic_payload(const std::vector<std::vector<std::uint8_t>>& lines,
                   const std::vector<int>& numbers, DiskFormat format, FilePayload& payload,
                   std::string& reason);

// Where a put goes: into the entry of that name when its tracks hold the file, else into a new
// run of free tracks (the old entry's slot, or the first free one).
struct PutPlan {
  int slot = -1;
  bool new_entry = false;  // no file had the name
  bool moved = false;      // the file had the name but too few tracks
  int first = 0, last = 0;
};
bool plan_put(const Os65dDisk& disk, const Directory& directory, const FileName& name, int tracks,
              PutPlan& plan, std::string& reason);
// Writes the payload on the plan's tracks (each a formatted track of one sector; the tracks
// past the payload's get empty sectors of zeros) and the entry.
void apply_put(Os65dDisk& disk, const FileName& name, const FilePayload& payload,
               const PutPlan& plan);
// Frees the entry: "######" $00 $00, as OS65D's DELETE writes it. The tracks keep their bytes.
void remove_entry(Os65dDisk& disk, int slot);
void rename_entry(Os65dDisk& disk, int slot, const FileName& name);

// A blank data disk: track 0 zeros, every other track formatted with no data, the directory of
// free entries; a label goes six characters to an entry from entry 0, each naming no track
// ($00 $00), at most 64 entries.
void format_disk(Os65dDisk& disk, DiskFormat format, std::string_view label);

// Every fault of the disk: tracks, sectors, the directory and its entries. Empty when sound.
std::vector<std::string> check_disk(const Os65dDisk& disk);

// ---------------------------------------------------------------------------------------------
// BASIC.

struct KeywordTable {
  std::vector<std::string> words;  // token $80 + i
  std::string source;              // where it came from, for messages
};
// The OS65D 3.x table (3.1, 3.2, 3.3).
const KeywordTable& builtin_keywords();
// The table a disk's BASIC keeps on its system tracks; false when it has none.
bool keywords_on_disk(const Os65dDisk& disk, KeywordTable& table);
// A table from a text file: one keyword a line, in token order from $80.
bool keywords_from_text(std::string_view text, KeywordTable& table, std::string& reason);

// The program's lines as LIST prints them; false with the reason when the program's links
// leave the file or do not advance.
bool list_basic(const FileInfo& info, const KeywordTable& table, std::string& text,
                std::string& reason);

struct TokenizedProgram {
  std::vector<int> numbers;
  std::vector<std::vector<std::uint8_t>> lines;  // the text of each, tokens in it
};
// Tokenizes a program's text (lines ending in CR, LF or CR LF); false with the reason, which
// names the line.
bool tokenize_program(std::string_view text, const KeywordTable& table, TokenizedProgram& program,
                      std::string& reason);
// One line's text after its number, as BASIC crunches it.
std::vector<std::uint8_t> crunch_line(std::string_view text, const KeywordTable& table);
