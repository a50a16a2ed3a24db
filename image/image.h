// The disk image builder: what an OSI boot disk image holds and how it is filled.
//
// Image format. A raw track layout with no file header: track t of the disk is the run of
// bytes from t * track_length up to (t + 1) * track_length, track 0 first, no gaps.
//
//   5.25-inch (five_inch):  40 tracks of 2304 bytes =  92160 bytes
//   8-inch    (eight_inch): 77 tracks of 3840 bytes = 295680 bytes
//
//   track 0        boot header ($22 $00 $01: load one page at $2200) and the loader
//   tracks 1..k    program tracks
//   track k+1      terminating track (pages used 0)
//   track 12 / 8   OS65D directory track, unless a program track lands on it
//   the rest       zero
//
// A program track and the terminating track begin with
//
//   0..3   "C" "W" <track number in BCD> "X"     track header
//   4..5   $76 $01                               start of sector 1
//   6      pages per sector (8 or 12)
//   7      pages used p: the pages that hold bytes 7.. of the track
//   8..9   load address of the track's bytes, high byte first
//   10..   the program's next bytes (2045 or 3069 on a full track)
//
// The loader stores p * 256 - 3 bytes from each track; p = 0 ends the load. The terminating
// track's first three bytes are replaced by the execution address (high, low) and $00.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class DiskFormat { five_inch, eight_inch };

// Every number that follows from the disk size.
struct DiskGeometry {
  int tracks;
  int track_length;             // bytes of one track in the image
  int image_size;               // tracks * track_length
  int pages_per_sector;         // of a program track's sector
  int program_bytes_per_track;  // pages_per_sector * 256 - 3
  int most_program_tracks;      // tracks - 3
  long largest_input;           // most_program_tracks * program_bytes_per_track
  int directory_track;
  int label_modulus;  // modulus of the label entries' track bytes
};

const DiskGeometry& geometry_of(DiskFormat format);

// Where the program's bytes come from: read up to `count` bytes into `destination` and return
// how many were delivered. Fewer than asked means the source has failed or ended early.
struct ByteSource {
  std::size_t (*read)(void* context, std::uint8_t* destination, std::size_t count);
  void* context;
};

// A source over bytes already in memory; `cursor` advances as they are read.
struct MemorySource {
  std::span<const std::uint8_t> bytes;
  std::size_t cursor = 0;
};
ByteSource memory_source(MemorySource& memory);

inline constexpr std::size_t max_label_length = 64 * 6;

// What an image is made with: the disk size, the addresses and the label.
struct ImageSettings {
  DiskFormat format = DiskFormat::five_inch;
  int load_address = -1;  // -1: not given
  int exec_address = -1;  // the load address where none was given
  std::string label;      // the label's characters, each cut to its low 8 bits (at most 384)
};

// Fills the whole image (geometry.image_size bytes) from the settings and `length` bytes of
// `source`. Returns false when the source delivered fewer than `length` bytes; the image is
// then incomplete and must not be written.
bool build_image(std::span<std::uint8_t> image, const ImageSettings& settings,
                 const DiskGeometry& geometry, ByteSource source, long length);

// Program tracks and the terminating track; returns the number of program tracks k.
struct DataTracks {
  int program_tracks;
  bool complete;  // every byte of the program was delivered
};
DataTracks write_data_tracks(std::span<std::uint8_t> image, const DiskGeometry& geometry,
                             int load_address, ByteSource source, long length);

// Two-digit binary-coded decimal of a track number 0..99: 12 -> $12.
constexpr std::uint8_t to_bcd(int track) {
  return static_cast<std::uint8_t>((track / 10) * 16 + track % 10);
}

// Track 0: the three-byte boot header ($22 $00 $01: one page to $2200), then the loader.
inline constexpr int boot_header_size = 3;
inline constexpr std::uint8_t boot_load_page = 0x22;
inline constexpr int boot_loader_size = 194;
// Where the loader's final jump keeps the execution address, low byte first.
inline constexpr int boot_exec_address_offset = boot_header_size + 191;
void write_boot_track(std::span<std::uint8_t> image, int exec_address);
// Whether an image is in Vellacor's layout: the boot header's $2200, Vellacor's loader on
// track 0 (at least three quarters of its bytes, the execution address aside) and a track
// header on track 1.
bool holds_vellacor_loader(std::span<const std::uint8_t> image, int track_length);

// The OS65D directory track: the 526-byte template with its default label, then the -n label
// (at most 64 lines of six characters) over it. Called only for a label that is not empty.
inline constexpr int directory_template_size = 526;
inline constexpr int directory_entry_count = 64;
inline constexpr int directory_entry_size = 8;  // six name characters, first and last track
// Where entry 0..63 begins on the directory track: two sectors of 32 entries.
constexpr int directory_entry_offset(int entry) {
  return entry < 32 ? 7 + directory_entry_size * entry : 268 + directory_entry_size * (entry - 32);
}
void write_directory_track(std::span<std::uint8_t> image, const DiskGeometry& geometry);
void apply_disk_label(std::span<std::uint8_t> image, const DiskGeometry& geometry,
                      std::string_view label);

// Offsets within a program track's header.
inline constexpr int track_header_size = 10;
inline constexpr int track_pages_used_offset = 7;

// ---------------------------------------------------------------------------------------------
// HFE: the HxC floppy emulator's file of flux cells, which Gotek-style emulators (FlashFloppy)
// and flux writers take. Revision 0, little-endian:
//
//   block 0 (512 bytes)  header, the rest $FF
//     0   "HXCPICFE"
//     8   format revision       0
//     9   tracks                40 (5.25-inch) or 77 (8-inch)
//     10  sides                 2: every block holds both; side 1 is a plain clock ($11)
//     11  track encoding        $FF: not IBM's FM sector format, only its cells
//     12  bit rate, kbit/s      250 (2 us cells) or 500 (1 us cells): four cells a serial bit
//     14  rpm                   300 or 360 (readers take the time from the track length)
//     16  interface mode        7: generic Shugart, as the OSI drives are
//     17  unused                0
//     18  track list block      1
//     20  write allowed         $FF: OS65D writes its directory back; 0 (as another tool or
//                               a user may set it): the disk is write-protected, and the
//                               tools keep it so (hfe_write_allowed_offset)
//     21  single step           $FF: one step a track (the 8-inch drive's 77 tracks, the
//                               5.25-inch drive's 40)
//     22  track 0 alternative encodings  $FF $FF $FF $FF: none
//   block 1              the track list: for each track its first block (u16) and its length
//                        in bytes, both sides together (u16); the rest $FF
//   blocks 2..           each track in whole blocks: bytes 0-255 of a block are side 0,
//                        256-511 side 1
//
// Cells go least-significant bit first. Each serial bit of the disk (the stream that reaches
// the ACIA) is four cells, a clock pulse in the second and, for a 0 bit, a data pulse in the
// fourth: 1 = 0,1,0,0 (nibble $2), 0 = 0,1,0,1 (nibble $A); the low nibble of a byte comes
// first. A side is exactly one revolution: 12,500 bytes (25,000 serial bits, 200 ms) on a
// 5.25-inch disk, 20,833 (41,666 bits, 166.66 ms) on an 8-inch one.
//
// A track is laid out as OS65D's formatter lays it: idle (1) bits from the index for the
// lead-in (1,476 bits, 11.81 ms, on 5.25-inch; 798 bits, 3.19 ms, on 8-inch), the four-byte
// track header, 2 ms of idle bits, a sector ($76, number, pages, data, "GS"), 2 ms of idle bits
// before each further sector; each byte an 8E1 frame. Track 0 holds the boot header and the
// pages it names right after the lead-in, as the boot ROM reads them. A track that is not in
// that shape is laid out as its bytes back to back, up to its last non-zero byte, from the
// lead-in; bytes past one revolution are not on the disk.

struct SerialTrackFormat {
  int bit_rate;  // serial bits a second
  int rpm;
  int bits_per_side;  // serial bits the HFE side holds: one revolution
  int lead_in_bits;
  int gap_bits;  // 2 ms
};
const SerialTrackFormat& serial_format_of(DiskFormat format);

// Where a raw track's bytes lie on the disk in that layout: runs [first, end) of the track's
// bytes, each with the serial bit at which its first frame starts (the lead-in and the gaps of
// `lead_in_bits` and `gap_bits` before them), on a revolution of `bits` serial bits. False when
// the track is not in OS65D's shape or does not fit the revolution: then its bytes lie back to
// back from the lead-in. The HFE writer and the emulated drive both lay a raw track out so, so
// that an image turns in the drive as its HFE file does on a Gotek.
struct TrackPiece {
  int first;
  int end;
  int bit;
};
bool formatted_track_layout(std::span<const std::uint8_t> track, int number, int lead_in_bits,
                            int gap_bits, int bits, std::vector<TrackPiece>& pieces);

inline constexpr int hfe_block = 512;
inline constexpr int hfe_write_allowed_offset = 20;
// The size of the HFE file of an image, each side one revolution; and of one whose sides hold
// `bits_per_side` serial bits each.
std::size_t hfe_size(DiskFormat format);
std::size_t hfe_size(DiskFormat format, int bits_per_side);
// The serial bits of track `track` as the HFE holds them, one byte a bit (0 or 1).
void serial_track(std::span<const std::uint8_t> image, DiskFormat format, int track,
                  std::span<std::uint8_t> bits);
// Writes the HFE file of `image` into `hfe` (hfe_size bytes).
void write_hfe(std::span<const std::uint8_t> image, DiskFormat format, std::span<std::uint8_t> hfe);
// Writes an HFE file in the same layout from each track's serial bits as `track_bits` gives
// them (one byte a bit, 0 or 1, one revolution), such as a disk that a program has written;
// with `bits_per_side`, sides of that many bits (a disk that turns slower than one revolution
// of the disk's rate and rpm: see read_hfe), into hfe_size(format, bits_per_side) bytes.
struct HfeTrackSource {
  void (*track_bits)(void* context, int track, std::span<std::uint8_t> bits);
  void* context;
};
void write_hfe_tracks(DiskFormat format, std::span<std::uint8_t> hfe, HfeTrackSource source);
void write_hfe_tracks(DiskFormat format, std::span<std::uint8_t> hfe, HfeTrackSource source,
                      int bits_per_side);

// Reading an HFE file: side 0 of each track decoded to serial bits, as many as the side holds.
// Returns false with a reason for a file that is not a sound HFE file of an OSI disk: one too
// short for its track list, of another revision, or whose header disagrees with the disk its
// bit rate names (40 tracks and 300 rpm at 250 kbit/s, 77 and 360 at 500, within 10% of the
// rate) or with its track list (the list in block 0, a track in the header's or the list's
// blocks or past the file's end, a track of no bytes).
//
// A side may be longer or shorter than one revolution at the header's rate and rpm (12,500
// bytes on a 5.25-inch disk, 20,833 on an 8-inch one): converters that write each track's
// whole buffer give 13,312 and 21,504 bytes. A drive emulator plays each track whole, from the
// index, as one revolution of its length at the header's bit rate (FlashFloppy takes the
// revolution's time from the track's length), so a longer track is a slower revolution (213 ms
// and 172 ms for those buffers) and nothing of it is left out; the bits are all here, for a
// reader that turns the disk so.
struct HfeDisk {
  DiskFormat format = DiskFormat::five_inch;  // from the bit rate
  int tracks = 0;
  std::vector<std::vector<std::uint8_t>> bits;  // one byte a serial bit, per track
  bool write_allowed = true;  // false: the header's write-allowed byte is 0, the disk protected
};
inline constexpr char hfe_signature[] = "HXCPICFE";
bool read_hfe(std::span<const std::uint8_t> file, HfeDisk& disk, std::string& reason);
// The bytes that the disk's ACIA takes from a serial bit stream at ÷1 in the word format OSI's
// software reads disks with (8E1: 11 bits a frame), in order: each 0 while the receiver waits
// for a start bit begins a frame, whose eight data bits are the byte whatever its parity and
// stop bits hold (the ACIA flags a wrong one and still gives the byte), and the receiver waits
// again from the bit after the frame. So frames of any parity (even, odd, always 1 as CP/M-65
// writes them, always 0) read as the machine reads them, and a stream that the machine
// misreads (8N1 frames back to back) is misread alike.
std::vector<std::uint8_t> frames_in(std::span<const std::uint8_t> bits);
