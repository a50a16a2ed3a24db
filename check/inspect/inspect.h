// Reading a disk without running it: what an image says as the boot ROM, Vellacor's loader
// and OS65D will read it (the summary that vellacor-check's report begins with), HFE files
// read as a drive emulator plays them, and a disk file taken in and given back as the machine's
// drive left it. Bytes in, records out: nothing here opens a file or runs the machine.
//
// The summary: the disk size, the boot header (track 0's first three bytes: the address, high
// byte first, and the pages the ROM loads there), whether track 0 holds Vellacor's loader and
// where it jumps, the header of each track from track 1 to the terminating track as the loader
// reads it ("CW" <track in BCD> "X", then the sector's $76 $01, pages per sector, pages used,
// the address), each range that the program tracks load, the OS65D directory entries and the
// label. What it finds comes in two kinds: a problem stops the boot or spoils what it loads
// (the program would load over the loader, the stack or past the RAM), and makes the image
// fail; a note is an observation that does neither (an execution address outside what the
// program tracks load: a program may start in a ROM).
//
// An HFE file (image/image.h), told apart by its signature: the drive turns each track whole,
// from the index, as a drive emulator plays it: a side longer than one revolution at the disk's
// rate and rpm is a slower revolution, not a revolution and a tail. The emulated disk turns at
// one speed for all its tracks, that of its longest track (at least one revolution of a real
// drive); a shorter track is idle (1s) after its last bit, to the end of the revolution. A note
// says where the file's tracks are longer or shorter than one revolution, and how the disk
// turns them. The raw bytes of a track are those that the disk's ACIA takes from it
// (frames_in) from the end of the index pulse, where the boot ROM, the loader and OS65D start
// reading, up to a raw track's length.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "image/image.h"
#include "session/session.h"
#include "sim/drive.h"

struct TrackView {
  int number = 0;
  bool header_ok = false;   // "CW" <track number in BCD> "X"
  bool has_sector = false;  // the loader's search finds $76 $01 on the track
  int sector_offset = 0;    // where the $76 is
  int pages_per_sector = 0;
  int pages_used = 0;
  std::uint16_t address = 0;
  long bytes_loaded = 0;   // pages_used * 256 - 3 on a program track
  bool ends_load = false;  // pages used 0, or 14 and more
  bool fits = true;        // the loaded bytes lie on the track before the index hole
};

struct DirectoryEntryView {
  std::string name;
  int first_track;
  int last_track;
};

// A file of the directory as vellacor-disk's dir lists it: its name (os65d.h's name_text) and
// its tracks, where they are BCD track numbers.
struct DirectoryFileView {
  std::string name;
  bool tracks_known = false;
  int first = 0, last = 0;
};

struct ImageSummary {
  bool size_ok = false;
  bool from_hfe = false;  // read from an HFE file
  DiskFormat format = DiskFormat::five_inch;
  int tracks = 0;
  int track_length = 0;
  std::uint16_t boot_address = 0;
  int boot_pages = 0;
  bool vellacor_layout = false;    // track 0 holds Vellacor's loader, track 1 a track header
  std::uint16_t exec_address = 0;  // the loader's jump target
  std::string track0;  // for a disk of another layout: what track 0 holds, as the report says
  std::vector<TrackView> tracks_read;  // from track 1 to where the loader stops
  int terminating_track = -1;
  int program_tracks = 0;
  long bytes_loaded = 0;
  // The loaded bytes up to the last that is not zero, in load order: the program's own size as
  // far as the image tells it (the rest of its pages are the zeros that fill them).
  long program_bytes = 0;
  std::uint16_t program_last = 0;  // the address of that last byte
  bool directory_found = false;
  std::vector<DirectoryEntryView> directory;  // every entry in use, as its bytes are
  // The label where the disk has one in the layout that vellacor and vellacor-disk's format
  // write (os65d.h): its entries' names, run together as they stand. Other disks (OS65D's own)
  // have none, and their files are shown as dir lists them.
  bool has_label = false;
  std::string label;
  std::vector<DirectoryFileView> files;
  int free_entries = 0;
  std::string free_tracks;            // as runs: "35-39"
  std::vector<std::string> problems;  // each one stops the boot or spoils what it loads
  std::vector<std::string> notes;     // observations that do neither
};

// Reads the image for the machine that its size boots by default; with a machine choice, for
// the machine that the choice makes (its RAM).
ImageSummary inspect_image(std::span<const std::uint8_t> image);
ImageSummary inspect_image(std::span<const std::uint8_t> image, const MachineChoice& machine);
// The raw image of an HFE file's disk (disk_from_hfe): every byte of it is on the disk, which
// the drive turns as `medium` holds it; `hfe_notes` go to the summary's notes first.
ImageSummary inspect_image(std::span<const std::uint8_t> image, const MachineChoice& machine,
                           const DiskMedium& medium, const std::vector<std::string>& hfe_notes);

// A run of addresses, first to last inclusive.
struct AddressRange {
  unsigned first;
  unsigned last;
};
// What a program track stores: one range, or two where it wraps past $FFFF onto $0000.
std::vector<AddressRange> track_ranges(const TrackView& view);
// What the program tracks store, in address order, touching and overlapping ranges joined:
// each range one that the loader fills. Empty when they store nothing.
std::vector<AddressRange> loaded_ranges(const ImageSummary& summary);

// HFE files. `disk_from_hfe` gives the disk that the drive turns and the raw image of the bytes
// that the ACIA takes from each track after the index pulse (in order, gaps left out, zero
// after the last), with notes on tracks longer or shorter than one revolution, or false with
// the reason the file is damaged.
bool is_hfe_file(std::span<const std::uint8_t> file);
bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::string& reason);
bool disk_from_hfe(std::span<const std::uint8_t> file, std::vector<std::uint8_t>& raw,
                   DiskMedium& medium, std::vector<std::string>& notes, std::string& reason);

// A disk as its file gives it: the file's bytes, its raw tracks (the file itself when it is raw)
// and what they say, and for an HFE file the medium that the drive turns.
struct DiskFile {
  std::vector<std::uint8_t> file;
  bool hfe = false;
  std::vector<std::uint8_t> raw;
  DiskMedium medium;                   // an HFE file's; a raw image's is made from its tracks
  std::vector<std::string> hfe_notes;  // an HFE file's tracks longer or shorter than a revolution
  ImageSummary summary;
};
// Takes a disk file's bytes: raw tracks as they are, an HFE file decoded. False with the reason
// when it is a damaged HFE file. Its summary is left to the caller.
bool open_disk_file(std::vector<std::uint8_t> file, DiskFile& disk, std::string& reason);
// As open_disk_file, with vellacor-check's message for a damaged HFE file in `error`, naming the
// file as `name`: "'NAME' is a damaged HFE file: ...".
bool open_named_disk_file(const std::string& name, std::vector<std::uint8_t> file, DiskFile& disk,
                          std::string& error);
// The disk's summary as vellacor-check reads it for the machine that `machine` makes (an HFE
// file's with its notes), marked as from an HFE file where it is.
void summarize_disk_file(DiskFile& disk, const MachineChoice& machine);
// vellacor-check's refusals of the disks of drives B, C and D: "'NAME' is not a disk image: 92160
// bytes (5.25-inch) or 295680 bytes (8-inch) expected, or an HFE file", and a disk of the other
// size than drive A's: "drive B's 'b.65d' is a 5.25-inch disk, and 'a.65d' in drive A an 8-inch
// one: the drives take disks of one size".
std::string not_a_disk_image_text(const std::string& name);
std::string drive_size_mismatch_text(int drive, const std::string& name, DiskFormat format,
                                     const std::string& drive_a_name, DiskFormat drive_a_format);
// The medium that the disk gives its drive (none, of no tracks, for a file that is no disk
// image).
DiskMedium disk_medium(const DiskFile& disk);
// The disk after a run: as it came where nothing changed it, else from the drive's medium: as a
// raw image, each track the run changed as the bytes of the frames it holds now; as an HFE
// file, the drive's bits of each such track (of every track, from an HFE file), exactly as the
// head left them, and the other tracks as vellacor lays them out. `input` is the file as read,
// `raw` its raw tracks, `original` the medium it gave the drive.
std::vector<std::uint8_t> saved_disk(std::span<const std::uint8_t> input, bool input_hfe,
                                     std::span<const std::uint8_t> raw, const DiskMedium& original,
                                     const DiskMedium& final_disk, const ImageSummary& summary,
                                     bool output_hfe);
