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
// first to its last. A free track is one that no entry names; DELETE leaves a file's tracks as
// they were, so a free track may hold data (a deleted file's, or code a disk keeps unlisted).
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
//   (a word), and the number of tracks that LOAD reads. BASIC starts at $327F behind a $00 at $327E
//   (further up when buffers lie before it); the assembler's text at $327E.
//   OS65D's LOAD reads the first track, then as many tracks from the file's first as the
//   header asks for: the kind is told from those bytes. The count may be more than the source
//   fills (genuine files ask for 4 tracks where 3 hold it), never less.
// - A BASIC program: lines of the link (the address of the next line, low byte first), the
//   line number (low, high), the text with keywords as tokens from $80, and $00; a link of
//   $0000 ends the program, and the end address is that link's address plus 3 (as BASIC sets
//   it when lines are typed; some of OS65D 3.2's own files have plus 2, and genuine files an
//   end further on, which LOAD takes too: LIST follows the links).
// - Assembler source: lines of the line number (low, high) and the text, ending in $0D. The
//   editor keeps a run of one character short: the character, then a byte $100 - n for n
//   more of it ("AS" $FF "EMBLY" is ASSEMBLY; "LABEL" " " $FE "=" is LABEL, three spaces, =).
// - Machine code with the same five-byte header: the load address, the address one past its
//   last byte, the tracks; then the code.
// - The system itself, from track 0: machine code, its first part loaded where track 0's boot
//   header says.
// - Data: anything else, the bytes as a program wrote them; a sequential file is records of
//   text ending in CR ($0D), the unwritten rest of its tracks $00.
//
// BASIC's keywords. Each disk's BASIC keeps its keyword table on its system tracks: the
// keywords in token order from $80, each one's last letter with bit 7 set, starting "EN" $C4
// "FO" $D2 and ending with $00. OS65D 3.2 keeps LIST and NEW locked on the disk (their first
// letter $0A) until the menu unlocks them; a keyword whose first letter is a control character
// is taken as its unlocked 3.x name. Two tables are built in: OS65D 3.1's, 3.2's and 3.3's
// (one table), and 3.3.8's, which has EDIT and TRAP at $91 and $92 (3.x's NULL and WAIT) and
// no keyword at $BA (3.x's ATN).
//
// LIST prints each line as a space, the line number, a space, then the text with each token's
// keyword, adding no spaces, and CR LF; BASIC starts a new line (CR LF) before a printable
// character once 132 of them stand on the line (the terminal width OS65D's BASIC starts with).
// A byte from $80 past the table's last keyword is printed as itself.
//
// Typing a line: OS65D's input keeps at most 71 characters a line (more are dropped with a
// bell), takes "@" as cancelling the line typed so far and "_" as rubbing out the character
// before it, and the keyboard has no key for ` { | } ~ nor, but with CTRL, for control codes;
// lower-case letters are kept as typed. A text that holds any of these is not what BASIC
// would keep, and the tokenizer refuses it, naming the line.
//
// Tokenizing (as BASIC does it for a typed line, measured against OS65D 3.2 itself): a line is
// its line number (0 to 63999, its digits may be spaced), the spaces after it dropped, then the
// text. In the text, spaces are kept, a string in quotes is kept as typed, "?" is PRINT,
// digits, ":" and ";" stand for themselves, and elsewhere the first keyword of the table (in
// table order) that the text continues with becomes its token, spaces among its letters passed
// over ("GO TO" is GOTO, "PRI NT" PRINT, "TAB (" TAB(, "A ND" AND); after DATA the text up to
// ":" is kept as typed, after REM the rest of the line. A line with a number and no text
// deletes that line; lines are kept in line-number order, a later line replacing an earlier of
// the same number.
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
// A track holds data unless it is unformatted or formatted and empty: a sector whose data are
// not all $00, bytes after its sectors that are not, or bytes that do not read as OS65D's track.
bool track_holds_data(const Os65dDisk& disk, int track);
// A track as OS65D's DIR NN (its track dump at the A* prompt) shows it, "TRACK 12" and a line
// " 01-01" for each sector (its number and page count, two hexadecimal digits each) on CR LF
// ends, then its raw bytes as the image holds them, sixteen a line after their offset (a run
// of lines of zeros as one line "0050-07FF: $00").
std::string dump_track(const Os65dDisk& disk, int track);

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
// Of the free tracks, those that hold data: what a file deleted, or never listed, left there.
std::vector<bool> free_tracks_holding_data(const Os65dDisk& disk, const Directory& directory);
// Free tracks as runs ("35-39", "4, 6-9"), or "none".
std::string track_runs_text(const std::vector<bool>& free);

// A name as OS65D takes it: one to six characters, the first a letter, the rest printable
// and neither a space, a comma nor a quote; lower case is made upper case (OS65D's keyboard
// gives capitals). Padded with spaces. False with the reason.
bool parse_file_name(std::string_view text, FileName& name, std::string& reason);
// A name as the directory holds it, trailing spaces cut; bytes outside $20-$7E, and "\", as
// \xHH.
std::string name_text(const FileName& name);
// The file of that name: exactly, or else ignoring case. -1 when there is none.
int find_file(const Directory& directory, const FileName& name);
// The file entry of `slot`, or null.
const DirectoryEntry* file_in_slot(const Directory& directory, int slot);

// A name as the directory holds it, to find its entry: one to six characters, any printable
// (blanks too, as in a genuine "USR CA") and \xHH for any other byte, as name_text shows it;
// padded with spaces.
bool parse_entry_name(std::string_view text, FileName& name, std::string& reason);
// The files that `given` names, in directory order: "#N" the entry N (0 to 63, as the check
// numbers entries); a name a file has (parse_entry_name; exactly, else ignoring case); else a
// pattern, "*" any run of characters and "?" one, matched against name_text ignoring case.
// False with the reason when it names no file.
bool select_files(const Directory& directory, std::string_view given, std::vector<int>& slots,
                  std::string& reason);

// Writes the disk's label: `label` six characters an entry from entry 0, as vellacor writes it
// on a Vellacor image (at least four entries, blank ones after the text, each entry's track
// bytes its line number modulo the tracks, the entry after the label "######" with the next),
// else as format does ($00 $00, the label's old entries freed). Files in the entries the label
// needs move down the directory in their order. An empty label removes it. False with the reason (a
// line beginning with "#", which OS65D takes as a free entry; no room for the label and the files)
// and the disk untouched.
bool set_label(Os65dDisk& disk, std::string_view label, std::string& reason);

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
  int header_tracks = 0;             // source and code: the track count of its header
  std::vector<int> empty_tracks;     // of its tracks, those that hold no sector
  std::string fault;                 // a track that does not read: empty when all do
};
// Reads the tracks of `entry` (fault set and bytes empty when one of them does not read; a
// track with no sector, unformatted or a header only, gives no bytes).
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
// A file of `tracks` tracks read from a disk of `from`, for a disk of `to`. On a disk of the
// same size it is the same bytes on as many tracks. On the other size every byte is kept but
// what OS65D reads in tracks, mended for the new tracks: a source file's header asks for as
// many tracks as hold what its old count brought in, a code file's for those its code fills,
// on as many tracks as its bytes need (the zeros that end its last sector left out); a data
// file keeps its bytes and as much room as its tracks held.
FilePayload payload_from_file(const FileInfo& info, int tracks, DiskFormat from, DiskFormat to);
// Assembler source from a text of numbered lines ("10 START LDA #0"): each line's number (0 to
// 65535), the text after the one space behind it kept as typed, its runs of one character kept
// short as the editor keeps them, CR; in line-number order, a later line of a number replacing
// an earlier, a number alone deleting it. The workspace from $327E. False with the reason,
// naming the line.
bool assembler_payload(std::string_view text, DiskFormat format, FilePayload& payload,
                       std::string& reason);
// An assembler source as the editor keeps it: each line's number, a space, the text with its
// short runs written out, CR LF (what assembler_payload takes back as the same bytes).
bool list_assembler(const FileInfo& info, std::string& text, std::string& reason);
// A sequential data file as text: its bytes up to the first $00 (or its end), CR as LF. False
// when they hold other bytes than printable ASCII, tab, CR and LF.
bool list_text(const FileInfo& info, std::string& text, std::string& reason);
// The workspace for a BASIC program's lines (link, number, text, $00 each), from $327F.
bool basic_payload(const std::vector<std::vector<std::uint8_t>>& lines,
                   const std::vector<int>& numbers, DiskFormat format, FilePayload& payload,
                   std::string& reason);

// Where a put goes: into the entry of that name when its tracks hold the file, else into a new
// run of free tracks (the old entry's slot, or the first free one): the first run of tracks
// that hold no data, else the first run of free tracks, naming those that hold data.
struct PutPlan {
  int slot = -1;
  bool new_entry = false;  // no file had the name
  bool moved = false;      // the file had the name but too few tracks
  int first = 0, last = 0;
  std::vector<int> overwrites;  // free tracks it writes that hold data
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

// The check of a disk. A fault is what OS65D would fail to read of what the directory and the
// files' headers ask for: a track or sector out of its format, a directory entry that names no
// run of the disk's tracks or another's, a track a source or code file's header asks LOAD to
// read that holds no data. A note is what is sound but worth knowing: a file's track that holds
// no data where OS65D never reads it (past what the header asks for, a data file's not yet
// written, a system track left empty), free tracks that hold data.
struct DiskCheck {
  std::vector<std::string> faults;
  std::vector<std::string> notes;
};
DiskCheck check_disk(const Os65dDisk& disk);

// A whole disk made for the other size (convert): every file but the system moved as copy moves
// it (payload_from_file), in directory order onto the first tracks that fit, the label kept.
// The system (a file from track 0) is left out, named in `left_out`: OS65D's code for one size
// does not run from the other's tracks. False with the reason when a Vellacor image's program
// is on it (build it anew for the size), a file does not read, or the files do not fit.
struct Conversion {
  Os65dDisk disk;
  std::vector<std::string> moved;     // "NAME: tracks 13-14 to 9" for each file
  std::vector<std::string> left_out;  // "NAME (tracks 0-12): the system"
};
bool convert_disk(const Os65dDisk& from, DiskFormat to, Conversion& conversion,
                  std::string& reason);

// ---------------------------------------------------------------------------------------------
// BASIC.

struct KeywordTable {
  std::vector<std::string> words;  // token $80 + i
  std::string source;              // where it came from, for messages
};
// The OS65D 3.x table (3.1, 3.2, 3.3).
const KeywordTable& builtin_keywords();
// A built-in table by OS65D's version: "3.1", "3.2", "3.3" or "3.3.8"; false for another.
bool builtin_keywords_for(std::string_view version, KeywordTable& table);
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
  std::vector<std::string> warnings;             // what is stored as typed but BASIC will not take
};
// Tokenizes a program's text (lines ending in CR, LF or CR LF); false with the reason, which
// names the line. A line with lower-case letters outside quotes is kept as typed, with a
// warning: BASIC takes its keywords and names in capitals only.
bool tokenize_program(std::string_view text, const KeywordTable& table, TokenizedProgram& program,
                      std::string& reason);
// One line's text after its number, as BASIC crunches it.
std::vector<std::uint8_t> crunch_line(std::string_view text, const KeywordTable& table);
