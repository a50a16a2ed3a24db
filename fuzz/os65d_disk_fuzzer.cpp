// The OS65D library's reading of a disk: its directory, every file as each kind lists it, the
// names and patterns that select files, the check, a track's dump, a copy of every file to the
// other size, the whole disk converted, a label and a put onto it. An input of either image
// size is the image itself; any other input damages a data disk holding a BASIC program, an
// assembler source and a data file: its first byte picks the disk size, the rest are (offset,
// value) patches of four bytes (fuzz/damaged_input.h).
#include <vector>

#include "fuzz/damaged_input.h"
#include "os65d/os65d.h"

namespace {

Os65dDisk sample_disk(std::uint8_t selector) {
  Os65dDisk disk;
  const DiskFormat format = (selector & 1) ? DiskFormat::eight_inch : DiskFormat::five_inch;
  format_disk(disk, format, (selector & 2) ? "LABEL" : "");
  TokenizedProgram program;
  std::string reason;
  tokenize_program("10 PRINT \"HI\":GOTO 10\n20 DATA 1,2\n", builtin_keywords(), program, reason);
  FilePayload payload;
  basic_payload(program.lines, program.numbers, format, payload, reason);
  FileName name = {'P', 'R', 'O', 'G', ' ', ' '};
  PutPlan plan;
  plan_put(disk, read_directory(disk), name, payload.tracks, plan, reason);
  apply_put(disk, name, payload, plan);
  assembler_payload("10 START  LDA #$00\n20        RTS\n", format, payload, reason);
  name = {'S', 'R', 'C', ' ', ' ', ' '};
  plan_put(disk, read_directory(disk), name, payload.tracks, plan, reason);
  apply_put(disk, name, payload, plan);
  const std::vector<std::uint8_t> data(5000, 0x41);
  payload = data_payload(data, format);
  name = {'D', 'A', 'T', 'A', ' ', ' '};
  plan_put(disk, read_directory(disk), name, payload.tracks, plan, reason);
  apply_put(disk, name, payload, plan);
  return disk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Os65dDisk disk;
  if (!disk_from_raw({data, size}, disk)) {
    disk = sample_disk(data[0]);
    apply_patches(disk.tracks, data, size);
  }
  const Directory directory = read_directory(disk);
  for (const DirectoryEntry& entry : directory.files) {
    if (!entry.bcd || entry.first > entry.last || entry.last >= geometry_of(disk.format).tracks) {
      continue;
    }
    const FileInfo info = read_file(disk, entry);
    memory_bytes(info);
    std::string text, reason;
    list_basic(info, builtin_keywords(), text, reason);
    list_assembler(info, text, reason);
    list_text(info, text, reason);
    const DiskFormat other =
        disk.format == DiskFormat::five_inch ? DiskFormat::eight_inch : DiskFormat::five_inch;
    payload_from_file(info, entry.last - entry.first + 1, disk.format, other);
    std::vector<int> slots;
    // Every file is found by the name the directory shows (a name of blanks by its entry).
    const std::string shown = name_text(entry.name);
    const std::string given = shown.empty() ? "#" + std::to_string(entry.slot) : shown;
    if (!select_files(directory, given, slots, reason) || slots.empty()) __builtin_trap();
  }
  for (const char* pattern : {"*", "?E*", "#3", "A*B?"}) {
    std::vector<int> slots;
    std::string reason;
    select_files(directory, pattern, slots, reason);
  }
  const DiskCheck check = check_disk(disk);
  (void)check;
  for (int t = 0; t < geometry_of(disk.format).tracks; t += 7) {
    dump_track(disk, t);
    track_holds_data(disk, t);
  }
  {
    Conversion conversion;
    std::string reason;
    convert_disk(
        disk, disk.format == DiskFormat::five_inch ? DiskFormat::eight_inch : DiskFormat::five_inch,
        conversion, reason);
    Os65dDisk labelled = disk;
    if (set_label(labelled, "A FUZZED LABEL", reason) &&
        read_directory(labelled).files.size() != directory.files.size()) {
      __builtin_trap();  // a label keeps every file
    }
  }
  KeywordTable table;
  keywords_on_disk(disk, table);
  free_tracks(disk, directory, -1);
  // A put that is planned lands where planned, and reads back as it was put.
  if (!directory.found) return 0;
  const std::vector<std::uint8_t> bytes(size, 0x5A);
  const FilePayload payload = data_payload(bytes, disk.format);
  const FileName name = {'F', 'U', 'Z', 'Z', ' ', ' '};
  PutPlan plan;
  std::string reason;
  if (!plan_put(disk, directory, name, payload.tracks, plan, reason)) return 0;
  apply_put(disk, name, payload, plan);
  const Directory after = read_directory(disk);
  const int slot = find_file(after, name);
  if (slot != plan.slot) __builtin_trap();
  for (const DirectoryEntry& entry : after.files) {
    if (entry.slot != slot) continue;
    const FileInfo info = read_file(disk, entry);
    if (!info.fault.empty() || info.bytes.size() < bytes.size() ||
        !std::equal(bytes.begin(), bytes.end(), info.bytes.begin())) {
      __builtin_trap();
    }
  }
  return 0;
}
