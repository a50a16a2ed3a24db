// vellacor-disk's commands that show a disk: dir (as text or JSON), list, dump and check.
#include <nlohmann/json.hpp>

#include "disk/tool.h"

namespace {

using json = nlohmann::ordered_json;

// Output is buffered, so a write that failed may first be seen here; without this test a command
// could end with status_ok after losing its output.
bool flush(const Streams& streams) {
  if (std::fflush(streams.out) == 0) return true;
  fail(streams, "can't write the standard output");
  return false;
}

// Turns flags indexed by track into track numbers in rising order: {true, false, true} gives 0 and
// 2.
std::vector<int> track_list(const std::vector<bool>& tracks) {
  std::vector<int> list;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (tracks[t]) list.push_back(static_cast<int>(t));
  }
  return list;
}

// The label as text: bytes outside $20-$7E as \xHH, as names are shown.
std::string label_text(const std::string& label) {
  std::string text;
  for (char c : label) {
    // char may be signed: without the cast a byte of $A0 would be -96 and print as FFFFFFA0.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E) {
      text += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    }
  }
  return text;
}

// Builds the whole document in memory and writes it at the end. The ordered json type keeps the
// keys in the order they are added here.
int dir_json(const LoadedImage& image, const Directory& directory, const Streams& streams) {
  const DiskGeometry& geometry = geometry_of(image.disk.format);
  json entries = json::array();
  for (const DirectoryEntry& entry : directory.files) {
    const EntryView view = entry_view(image.disk, entry);
    json file = {{"name", name_text(entry.name)}, {"entry", entry.slot}};
    // Track bytes that are not BCD have no track number, so both numbers are null and the two raw
    // bytes are given instead.
    if (entry.bcd) {
      file["first_track"] = entry.first;
      file["last_track"] = entry.last;
    } else {
      file["first_track"] = nullptr;
      file["last_track"] = nullptr;
      file["track_bytes"] = {entry.first_byte, entry.last_byte};
    }
    file["kind"] = view.kind;
    // Two things must hold: the entry names tracks of this disk, and reading them gave no fault.
    // An entry that fails either is still listed, with size 0 and without the details of its
    // contents.
    const bool read = view.readable && view.info.fault.empty();
    file["size"] = read ? view.info.size : 0;
    // Both addresses are plain numbers and "end" is one past the last byte: a file in $0200-$02FF
    // has start 512 and end 768. The text listing shows the last byte instead.
    if (read && has_memory_range(view.info)) {
      file["start"] = view.info.start;
      file["end"] = view.info.end;
    }
    if (read && view.info.header_tracks > 0) file["header_tracks"] = view.info.header_tracks;
    if (read) file["empty_tracks"] = view.info.empty_tracks;
    // A bad entry was not read and so has no fault text; its kind tells what is wrong.
    if (!view.info.fault.empty()) file["fault"] = view.info.fault;
    entries.push_back(file);
  }
  const DiskCheck check = check_disk(image.disk);
  // null means that there is no label or no program, which a reader can tell from an empty label.
  // The program's tracks are a pair, first and last. Free tracks holding data are looked for only
  // when there is a directory to compare with; otherwise the list is empty.
  json document = {
      {"image", message_text(image.path)},
      {"size", image.disk.format == DiskFormat::eight_inch ? "8-inch" : "5.25-inch"},
      {"tracks", geometry.tracks},
      {"directory_track", geometry.directory_track},
      {"directory", directory.found},
      {"label", directory.label_lines > 0 ? json(label_text(directory.label)) : json(nullptr)},
      {"vellacor_program_tracks", directory.vellacor && directory.program_last >= 0
                                      ? json({0, directory.program_last})
                                      : json(nullptr)},
      {"files", entries},
      {"free_entries", directory.free_entries},
      {"free_tracks", track_list(free_tracks(image.disk, directory, -1))},
      {"free_tracks_holding_data",
       track_list(directory.found ? free_tracks_holding_data(image.disk, directory)
                                  : std::vector<bool>{})},
      {"faults", check.faults},
      {"notes", check.notes}};
  // A path that is not UTF-8 is shown with U+FFFD where its bytes are not.
  const std::string text = document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
  std::fputs(text.c_str(), streams.out);
  return flush(streams) ? status_ok : status_error;
}

}  // namespace

// The JSON form is made here from the loaded image, while the text form comes from disk_dir, which
// works on a copy.
int run_dir(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  if (line.json) return dir_json(image, read_directory(image.disk), streams);
  const DiskOutcome outcome = disk_dir(disk_view(image), line.long_listing);
  // The text goes out before the test for failure, because disk_dir may have found Vellacor's
  // program and put a line about it there before it missed the directory.
  std::fputs(outcome.text.c_str(), streams.out);
  if (!outcome.ok) return fail(streams, outcome.error);
  return flush(streams) ? status_ok : status_error;
}

int run_list(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  // choice has to be a named variable that lasts through disk_list, which reaches it through a
  // pointer in the source.
  KeywordChoice choice{&line, &image, &streams};
  const DiskOutcome outcome =
      disk_list(disk_view(image), message_text(line.operands[1]), keyword_source(choice));
  // print_outcome copes with the empty error left when the choice of keywords failed and has been
  // reported.
  if (!outcome.ok) return print_outcome(outcome, streams);
  // Without an output option the listing goes to the standard output, for which output_allowed
  // needs no --overwrite.
  const NativeString out = line.has_output ? line.output : native("-");
  if (!output_allowed(line, out, image.path, streams)) return status_error;
  return write_output(out, outcome.bytes, streams) ? status_ok : status_error;
}

int run_dump(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const std::string given = message_text(line.operands[1]);
  const int tracks = geometry_of(image.disk.format).tracks;
  int track = -1;
  // Just one or two digits are taken, so stoi can't throw or overflow: "7" and "07" are track 7,
  // while "+7", "007" and an empty text leave -1 and are refused below.
  if (!given.empty() && given.size() <= 2 &&
      given.find_first_not_of("0123456789") == std::string::npos) {
    track = std::stoi(given);
  }
  if (track < 0 || track >= tracks) {
    return fail(streams, "'" + given + "' is not a track of " + quoted_path(image.path) +
                             " (0 to " + std::to_string(tracks - 1) + ")");
  }
  const std::string text = dump_track(image.disk, track);
  // The span looks into text without copying it, so text must stay unchanged until write_output
  // returns.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  const NativeString out = line.has_output ? line.output : native("-");
  if (!output_allowed(line, out, image.path, streams)) return status_error;
  return write_output(out, bytes, streams) ? status_ok : status_error;
}

// Prints the faults, then the notes, then one line that sums up. Notes don't count against the
// disk: with notes alone it is still called sound and the status is status_ok.
int run_check_command(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const DiskCheck check = check_disk(image.disk);
  const std::string name = message_text(image.path);
  for (const std::string& fault : check.faults) say(streams, name + ": " + fault);
  for (const std::string& note : check.notes) say(streams, name + ": note: " + note);
  if (check.faults.empty()) {
    const Directory directory = read_directory(image.disk);
    say(streams, name + ": sound: " + std::to_string(geometry_of(image.disk.format).tracks) +
                     " tracks, " + std::to_string(directory.files.size()) + " file" +
                     (directory.files.size() == 1 ? "" : "s") + ", free tracks " +
                     track_runs_text(free_tracks(image.disk, directory, -1)));
  } else {
    say(streams, name + ": " + std::to_string(check.faults.size()) + " fault" +
                     (check.faults.size() == 1 ? "" : "s"));
  }
  // Output that can't be flushed gives status_error even for a disk with faults, so status_faults
  // means that the findings were flushed without an error.
  if (!flush(streams)) return status_error;
  return check.faults.empty() ? status_ok : status_faults;
}
