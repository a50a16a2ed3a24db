// Disk files as other tools write them: HFE files whose tracks hold more than one revolution,
// and frames of any parity. The checker reads each as the drive emulators and the machine's
// ACIA read it, and its report never says that a disk the machine boots does not boot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "check/inspect/inspect.h"
#include "check/report/report.h"
#include "check/run/run.h"
#include "session/session.h"
#include "sim/acia.h"
#include "sim/drive.h"
#include "tests/support/image_support.h"
#include "tests/support/tools_run.h"

namespace fs = std::filesystem;

namespace {

// Track 0's code at $2200: "A>" on the screen, a prompt as CP/M-65's, then a loop.
//   LDA #'A'; STA $D085; LDA #'>'; STA $D086; JMP *
const Bytes prompt_on_screen{0xA9, 0x41, 0x8D, 0x85, 0xD0, 0xA9, 0x3E,
                             0x8D, 0x86, 0xD0, 0x4C, 0x0A, 0x22};
// The same at the serial-console system's terminal:
//   $2200 LDX #0
//   $2202 LDA $FC00; AND #2; BEQ $2202    the console's transmitter is empty
//   $2209 LDA $2214,X; BEQ *              the text, then a loop
//   $220E STA $FC01; INX; BNE $2202
//   $2214 "A>", 0
const Bytes prompt_on_terminal{0xA2, 0x00, 0xAD, 0x00, 0xFC, 0x29, 0x02, 0xF0,
                               0xF9, 0xBD, 0x14, 0x22, 0xF0, 0xFE, 0x8D, 0x01,
                               0xFC, 0xE8, 0xD0, 0xEE, 0x41, 0x3E, 0x00};

// A 5.25-inch raw image whose track 0 loads 8 pages to $2200 as OS65D's and CP/M-65's do,
// holding `code` from its first byte and `tail` (if any) from $29F0, the end of the last page.
Bytes boot_disk(const Bytes& code, const Bytes& tail = {}) {
  Bytes image(static_cast<std::size_t>(geometry_of(DiskFormat::five_inch).image_size), 0);
  image[0] = 0x22;
  image[1] = 0x00;
  image[2] = 0x08;
  std::copy(code.begin(), code.end(), image.begin() + 3);
  std::copy(tail.begin(), tail.end(), image.begin() + 3 + 0x7F0);
  return image;
}

// The bytes that a 6850 at ÷1 and 8E1, as the ROM sets it, takes from `bits` clocked one by
// one, each read as soon as it is there.
Bytes acia_reads(const Bytes& bits) {
  Acia acia;
  acia_write_control(acia, 0x03);
  acia_write_control(acia, 0x58);
  Bytes bytes;
  for (const std::uint8_t bit : bits) {
    acia_clock(acia, bit != 0);
    if (acia_read_status(acia) & 0x01) bytes.push_back(acia_read_data(acia));
  }
  return bytes;
}

constexpr FrameKind every_kind[] = {FrameKind::even, FrameKind::odd, FrameKind::mark,
                                    FrameKind::space, FrameKind::none};

// The report reads a track as the machine's ACIA does: framed by start bits, the parity and
// stop bits whatever they are.
TEST(HfeFiles, FramesAreTheBytesTheAciaTakes) {
  Bytes bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  for (const FrameKind kind : every_kind) {
    SCOPED_TRACE(frame_kind_name(kind));
    // Some frames back to back, some with idle bits between them.
    Bytes bits(12'000, 1);
    int at = 40;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      at = put_frames(bits, at, {bytes[i]}, kind) + static_cast<int>(i % 7 < 4 ? 0 : i % 3);
    }
    const Bytes read = frames_in(bits);
    EXPECT_EQ(read, acia_reads(bits));
    // 8N1 frames back to back are misread at 8E1, by the machine and by the report alike.
    if (kind == FrameKind::none) {
      EXPECT_NE(read, bytes);
    } else {
      EXPECT_EQ(read, bytes);
    }
  }
}

struct Booted {
  ImageSummary summary;
  BootReport report;
  std::vector<std::string> notes;
};

// Reads an HFE file as vellacor-check does and boots it, waiting at most 2 s for "A>".
Booted boot_hfe(const Bytes& hfe, const MachineModel& model) {
  Booted booted;
  Bytes raw;
  DiskMedium medium;
  std::string reason;
  EXPECT_TRUE(disk_from_hfe(hfe, raw, medium, booted.notes, reason)) << reason;
  BootOptions options;
  options.machine.kind = model.kind;
  options.machine.kind_given = true;
  options.steps.push_back({ScriptStep::Kind::when, "A>", 0});
  options.when_limit_seconds = 2;
  booted.summary = inspect_image(raw, options.machine, medium, booted.notes);
  booted.report = boot_image(raw, booted.summary, options, &medium);
  return booted;
}

Bytes framed_hfe(const Bytes& image, FrameKind kind) {
  const int side = serial_format_of(DiskFormat::five_inch).bits_per_side;
  return hfe_of_tracks(DiskFormat::five_inch, side, [&](int track, std::span<std::uint8_t> bits) {
    framed_track(image, DiskFormat::five_inch, track, kind, bits);
  });
}

// A disk that boots in the machine is never reported as one that does not: over every kind of
// frame, on every machine, for a disk in Vellacor's layout and one as OS65D and CP/M-65 lay out
// track 0.
TEST(HfeFiles, ADiskThatBootsIsNeverReportedAsNotBooting) {
  struct Machine {
    const MachineModel* model;
    const Bytes* code;
  };
  for (const Machine& machine :
       {Machine{&c1p_model, &prompt_on_screen}, Machine{&c2c4_model, &prompt_on_screen},
        Machine{&serial_model, &prompt_on_terminal}, Machine{&osi400_model, &prompt_on_screen}}) {
    const Bytes layouts[] = {build(DiskFormat::five_inch, 0x2200, *machine.code).image,
                             boot_disk(*machine.code)};
    for (const Bytes& image : layouts) {
      const bool vellacor_layout = &image == &layouts[0];
      for (const FrameKind kind : every_kind) {
        SCOPED_TRACE(std::string(machine.model->name) + ", " + frame_kind_name(kind) +
                     (vellacor_layout ? ", Vellacor's layout" : ", track 0's code"));
        const Booted booted = boot_hfe(framed_hfe(image, kind), *machine.model);
        const bool shown = screen_shows(booted.report.screen, "A>");
        // What the machine did: any parity boots; 8N1 frames back to back it misreads.
        EXPECT_EQ(shown, kind != FrameKind::none);
        // And the verdict agrees with it.
        EXPECT_EQ(passes(booted.summary, booted.report), shown)
            << describe_image("disk.hfe", booted.summary)
            << describe_boot(booted.summary, booted.report);
        if (shown) {
          EXPECT_EQ(booted.summary.boot_pages, vellacor_layout ? 1 : 8);
          EXPECT_EQ(booted.summary.boot_address, 0x2200);
        }
      }
      // And as a raw image, whose tracks the drive holds as 8E1 frames.
      BootOptions options;
      options.machine.kind = machine.model->kind;
      options.machine.kind_given = true;
      options.steps.push_back({ScriptStep::Kind::when, "A>", 0});
      const ImageSummary summary = inspect_image(image, options.machine);
      const BootReport report = boot_image(image, summary, options);
      EXPECT_TRUE(screen_shows(report.screen, "A>")) << machine.model->name;
      EXPECT_TRUE(passes(summary, report)) << machine.model->name;
    }
  }
}

// A track of 13,312 bytes a side, as a converter that writes each track's whole buffer makes
// it: the raw track's frames from a lead-in of 3,000 bits (24 ms), so that the last page's end
// lies past one revolution (bit 25,000 on a 5.25-inch disk).
constexpr int converter_side_bits = 2 * 13'312;
Bytes long_track_hfe(const Bytes& image, int bits_per_side) {
  return hfe_of_tracks(DiskFormat::five_inch, bits_per_side,
                       [&](int track, std::span<std::uint8_t> bits) {
                         std::fill(bits.begin(), bits.end(), 1);
                         const auto first = image.begin() + track * 2304;
                         Bytes bytes(first, first + 2304);
                         while (!bytes.empty() && bytes.back() == 0) bytes.pop_back();
                         put_frames(bits, 3'000, bytes, FrameKind::even);
                       });
}

// The code at $2200 jumps to $29F0, whose bytes are past one revolution on the track.
const Bytes jump_to_tail{0x4C, 0xF0, 0x29};
const Bytes tail_prompt{0xA9, 0x41, 0x8D, 0x85, 0xD0, 0xA9, 0x3E,
                        0x8D, 0x86, 0xD0, 0x4C, 0xFA, 0x29};

TEST(HfeFiles, TracksLongerThanARevolutionAreTurnedWhole) {
  const Bytes image = boot_disk(jump_to_tail, tail_prompt);
  const Bytes hfe = long_track_hfe(image, converter_side_bits);
  HfeDisk disk;
  std::string reason;
  ASSERT_TRUE(read_hfe(hfe, disk, reason)) << reason;
  ASSERT_EQ(disk.bits[0].size(), static_cast<std::size_t>(converter_side_bits));

  const Booted booted = boot_hfe(hfe, c1p_model);
  EXPECT_EQ(
      booted.notes,
      std::vector<std::string>{
          "the HFE file's tracks 0-39 are longer than one revolution (200.0 ms at 250 kbit/s "
          "and 300 rpm): up to 13312 bytes a side, 213.0 ms; the disk turns each track whole, "
          "as a drive emulator plays it, at 213.0 ms a revolution"});
  EXPECT_TRUE(screen_shows(booted.report.screen, "A>"))
      << describe_boot(booted.summary, booted.report);
  EXPECT_TRUE(passes(booted.summary, booted.report));

  // The same track cut to one revolution loses its last page's end, and the code there.
  const Booted cut = boot_hfe(long_track_hfe(image, 25'000), c1p_model);
  EXPECT_TRUE(cut.notes.empty());
  EXPECT_FALSE(screen_shows(cut.report.screen, "A>"));
}

TEST(HfeFiles, EveryTrackLongerTurnsTheDiskSlower) {
  struct Case {
    DiskFormat format;
    int side_bytes;
    const char* note;
  };
  for (const Case& c :
       {Case{DiskFormat::five_inch, 13'312,
             "the HFE file's tracks 0-39 are longer than one revolution (200.0 ms at 250 kbit/s "
             "and 300 rpm): up to 13312 bytes a side, 213.0 ms; the disk turns each track whole, "
             "as a drive emulator plays it, at 213.0 ms a revolution"},
        Case{DiskFormat::eight_inch, 21'504,
             "the HFE file's tracks 0-76 are longer than one revolution (166.7 ms at 500 kbit/s "
             "and 360 rpm): up to 21504 bytes a side, 172.0 ms; the disk turns each track whole, "
             "as a drive emulator plays it, at 172.0 ms a revolution"}}) {
    const Bytes image = build(c.format, 0x2200, prompt_on_screen).image;
    const Bytes hfe =
        hfe_of_tracks(c.format, 2 * c.side_bytes, [&](int track, std::span<std::uint8_t> bits) {
          framed_track(image, c.format, track, FrameKind::even, bits);
        });
    Bytes raw;
    DiskMedium medium;
    std::vector<std::string> notes;
    std::string reason;
    ASSERT_TRUE(disk_from_hfe(hfe, raw, medium, notes, reason)) << reason;
    EXPECT_EQ(notes, std::vector<std::string>{c.note});
    EXPECT_EQ(medium.bits_per_track, 2 * c.side_bytes);
    EXPECT_EQ(raw, image) << "the report reads the raw tracks";
    BootOptions options;
    const ImageSummary summary = inspect_image(raw, options.machine, medium, notes);
    const BootReport report = boot_image(raw, summary, options, &medium);
    EXPECT_TRUE(boots(summary, report)) << describe_boot(summary, report);
    EXPECT_EQ(report.tracks_read, 2);
  }
}

// A disk that turns slower is saved whole, each side its longer revolution.
TEST(HfeFiles, ASlowerDiskIsSavedWhole) {
  const Bytes image = boot_disk(jump_to_tail, tail_prompt);
  const Bytes hfe = long_track_hfe(image, converter_side_bits);
  Bytes raw;
  DiskMedium medium;
  std::string reason;
  ASSERT_TRUE(disk_from_hfe(hfe, raw, medium, reason)) << reason;
  DiskMedium written = medium;
  medium_write_frames(written, 3, 25'500, Bytes{'P', 'A', 'S', 'T'});
  const ImageSummary summary = inspect_image(raw, MachineChoice{}, medium, {});
  const Bytes saved = saved_disk(hfe, true, raw, medium, written, summary, true);
  EXPECT_EQ(saved.size(), hfe_size(DiskFormat::five_inch, converter_side_bits));
  Bytes again_raw;
  DiskMedium again;
  ASSERT_TRUE(disk_from_hfe(saved, again_raw, again, reason)) << reason;
  EXPECT_EQ(again, written);
}

// The drive turns a raw image as its HFE file holds it: each track in the formatter's shape
// (and track 0) bit for bit as the HFE file's, gaps and all, so that a raw image and its HFE file
// are the same disk; a track of zeros is its zeros back to back, as before.
TEST(HfeFiles, ARawImagesTracksTurnAsItsHfeFilesDo) {
  for (const DiskFormat format : {DiskFormat::five_inch, DiskFormat::eight_inch}) {
    const Bytes image = build(format, 0x0200, program_bytes(5000), -1, "HELLO").image;
    const DiskGeometry& geometry = geometry_of(format);
    const DriveGeometry drive = drive_for(format, nullptr);
    const DiskMedium disk = medium_from_raw(image, geometry.track_length, drive);
    const int side = serial_format_of(format).bits_per_side;
    Bytes hfe_bits(static_cast<std::size_t>(side));
    for (const int track : {0, 1, 2, 3, geometry.directory_track}) {
      serial_track(image, format, track, hfe_bits);
      Bytes bits;
      for (int b = 0; b < side; ++b) bits.push_back(medium_bit(disk, track, b));
      EXPECT_EQ(bits, hfe_bits) << track;
    }
    const Bytes zeros = medium_read_frames(disk, geometry.tracks - 1, drive.lead_in_bits, 5000);
    EXPECT_EQ(zeros, Bytes(static_cast<std::size_t>(frames_per_revolution(drive)), 0));
  }
}

// As the user meets them: the binaries over files of our own.
class HfeFilesRun : public ToolsRun {};

// A raw image has no gaps: track 5 holds its header, sector 1 right after it and sector 2
// right after that. A program that puts sector 1 as OS65D's PUT does (it sends the sector some
// bytes after the write gate opens) reads back what it wrote, and sector 2 whole, as on the disk
// that the image's HFE file holds; and so does the next run of the disk it saved. Laid back to
// back, the new sector's end would fall over sector 2's start.
TEST_F(HfeFilesRun, ASectorPutAfterAHeaderOfARawTrackLeavesTheNextSector) {
  if (std::system("command -v ca65 >/dev/null && command -v ld65 >/dev/null") != 0) {
    GTEST_SKIP() << "ca65 is not installed (apt-get install cc65): the program is not built";
  }
  const fs::path source(VELLACOR_SOURCE_DIR);
  fs::copy_file(source / "tests/check/programs/put_sector.s", dir / "put.s");
  fs::copy_file(source / "examples/routine/raw.cfg", dir / "raw.cfg");
  ASSERT_EQ(shell("cd '" + dir.path.string() +
                  "' && ca65 -g put.s && ld65 -C raw.cfg -o put.bin --dbgfile put.dbg put.o"),
            0);
  ASSERT_EQ(vellacor({"-l0200", "put.bin", "put.65d"}).status, 0);
  Bytes image = read_file(dir / "put.65d");
  Bytes track5{'C', 'W', 0x05, 'X', 0x76, 0x01, 0x01};
  for (int i = 0; i < 256; ++i) track5.push_back(static_cast<std::uint8_t>(i));
  track5.insert(track5.end(), {'G', 'S', 0x76, 0x02, 0x01});
  for (int i = 0; i < 256; ++i) track5.push_back(static_cast<std::uint8_t>(i ^ 0x5A));
  track5.push_back('G');
  track5.push_back('S');
  std::copy(track5.begin(), track5.end(), image.begin() + 5 * 2304);
  write_file(dir / "put.65d", image);
  const std::vector<std::string> until{
      "--symbols",       "put.dbg",   "--until-pc",      "done",
      "--expect-memory", "result=00", "--expect-memory", "result2=00"};
  std::vector<std::string> arguments = until;
  for (const char* more : {"--save-disk", "saved.65d", "put.65d"}) arguments.push_back(more);
  RunResult run = check(arguments);
  EXPECT_EQ(run.status, 0) << run.out;
  // The saved raw track: the header, what is left of the old sector's first frame where the
  // gate opened, the new sector 1, the end of the old one, then sector 2 as it was.
  const Bytes saved = read_file(dir / "saved.65d");
  const auto track = saved.begin() + 5 * 2304;
  EXPECT_EQ(Bytes(track, track + 4), Bytes(track5.begin(), track5.begin() + 4));
  const Bytes sector2(track5.begin() + 4 + 261, track5.end());
  EXPECT_NE(std::search(track, track + 2304, sector2.begin(), sector2.end()), track + 2304);
  arguments = until;
  arguments.push_back("saved.65d");
  run = check(arguments);
  EXPECT_EQ(run.status, 0) << run.out;
}

// OS65D itself on its raw system disk: PUT writes the workspace into the file TRACE, a track
// whose sector 1 follows its header with no gap in the raw image, and LOAD reads it back.
TEST_F(HfeFilesRun, Os65dPutsAFileOnItsRawDiskAndLoadsItBack) {
  const fs::path disk = testdata_path("os65d/os65d-3.2-c1p.65d");
  if (!fs::exists(disk)) GTEST_SKIP() << testdata_missing(disk);
  const RunResult run = check({"--machine", "c1p",
                               "--when",    "Selection?",
                               "--type",    "2\\r",
                               "--when",    "OK",
                               "--type",    "NEW\\r10 PRINT \"HI\"\\r",
                               "--type",    "DISK!\"PU TRACE\"\\rNEW\\r",
                               "--type",    "DISK!\"LO TRACE\"\\r",
                               "--type",    "LIST\\r",
                               "--until",   " 10 PRINT \"HI\"",
                               "--screen",  disk.string()});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("  until: \" 10 PRINT \\\"HI\\\"\" shown after "), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("ERR"), std::string::npos) << run.out;
}

TEST_F(HfeFilesRun, AConvertersLongTracksBoot) {
  write_file(dir / "long.hfe",
             long_track_hfe(boot_disk(jump_to_tail, tail_prompt), converter_side_bits));
  const RunResult run = check({"--when", "A>", "--expect", "A>", "long.hfe"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("  note: the HFE file's tracks 0-39 are longer than one revolution "
                         "(200.0 ms at 250 kbit/s and 300 rpm): up to 13312 bytes a side, "
                         "213.0 ms; the disk turns each track whole, as a drive emulator plays "
                         "it, at 213.0 ms a revolution\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  when: \"A>\" shown after "), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.ends_with("  result: boots\n")) << run.out;
}

// CP/M-65's tracks: the parity bit always 1. The report reads the boot header the machine
// reads, and the script runs once the machine shows its prompt.
TEST_F(HfeFilesRun, FramesWithTheParityBitAlwaysOneBoot) {
  write_file(dir / "c1p.hfe", framed_hfe(boot_disk(prompt_on_screen), FrameKind::mark));
  write_file(dir / "serial.hfe", framed_hfe(boot_disk(prompt_on_terminal), FrameKind::mark));
  struct Case {
    const char* machine;
    const char* image;
  };
  for (const Case& c :
       {Case{"c1p", "c1p.hfe"}, Case{"c2c4", "c1p.hfe"}, Case{"serial", "serial.hfe"}}) {
    SCOPED_TRACE(c.machine);
    const RunResult run = check(
        {"--machine", c.machine, "--when", "A>", "--expect", "A>", "--json", "r.json", c.image});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("  boot header: 8 pages to $2200; "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  expect: \"A>\" shown\n"), std::string::npos) << run.out;
    EXPECT_TRUE(run.out.ends_with("  result: boots\n")) << run.out;
    const std::string json = [&] {
      const Bytes bytes = read_file(dir / "r.json");
      return std::string(bytes.begin(), bytes.end());
    }();
    EXPECT_NE(json.find("\"verdict\": \"passes\""), std::string::npos) << json;
  }
}

}  // namespace
