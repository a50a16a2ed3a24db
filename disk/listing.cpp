// vellacor-disk's commands that show a disk: dir (as text or JSON), list, dump and check.
#include <nlohmann/json.hpp>

#include "disk/tool.h"

namespace {

using json = nlohmann::ordered_json;

bool flush(const Streams& streams) {
  if (std::fflush(streams.out) == 0) return true;
  fail(streams, "can't write the standard output");
  return false;
}

// A file's kind, size and range as dir --long shows them.
struct EntryView {
  bool readable = false;  // the entry names a run of the disk's tracks
  FileInfo info;
  std::string kind;
};

EntryView view_of(const Os65dDisk& disk, const DirectoryEntry& entry) {
  EntryView view;
  view.readable =
      entry.bcd && entry.first <= entry.last && entry.last < geometry_of(disk.format).tracks;
  if (view.readable) view.info = read_file(disk, entry);
  view.kind = !view.readable             ? "bad entry"
              : !view.info.fault.empty() ? "unreadable"
                                         : kind_name(view.info.kind);
  return view;
}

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

int dir_json(const LoadedImage& image, const Directory& directory, const Streams& streams) {
  const DiskGeometry& geometry = geometry_of(image.disk.format);
  json entries = json::array();
  for (const DirectoryEntry& entry : directory.files) {
    const EntryView view = view_of(image.disk, entry);
    json file = {{"name", name_text(entry.name)}, {"entry", entry.slot}};
    if (entry.bcd) {
      file["first_track"] = entry.first;
      file["last_track"] = entry.last;
    } else {
      file["first_track"] = nullptr;
      file["last_track"] = nullptr;
      file["track_bytes"] = {entry.first_byte, entry.last_byte};
    }
    file["kind"] = view.kind;
    const bool read = view.readable && view.info.fault.empty();
    file["size"] = read ? view.info.size : 0;
    if (read && has_memory_range(view.info)) {
      file["start"] = view.info.start;
      file["end"] = view.info.end;
    }
    if (read && view.info.header_tracks > 0) file["header_tracks"] = view.info.header_tracks;
    if (read) file["empty_tracks"] = view.info.empty_tracks;
    if (!view.info.fault.empty()) file["fault"] = view.info.fault;
    entries.push_back(file);
  }
  const DiskCheck check = check_disk(image.disk);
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

int run_dir(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const Directory directory = read_directory(image.disk);
  if (line.json) return dir_json(image, directory, streams);
  const int directory_track = geometry_of(image.disk.format).directory_track;
  std::string text;
  if (directory.vellacor && directory.program_last >= 0) {
    text += "PROGRAM: Vellacor's loader and program on tracks 0-" +
            std::to_string(directory.program_last) + "\n";
  }
  if (!directory.found) {
    if (directory.program_last >= directory_track) {
      text += "no directory: the program fills track " + std::to_string(directory_track) + "\n";
    } else {
      std::fputs(text.c_str(), streams.out);
      return fail(streams, quoted_path(image.path) + " has no directory on track " +
                               std::to_string(directory_track));
    }
  } else {
    if (directory.label_lines > 0) text += "LABEL: " + directory.label + "\n";
    text += line.long_listing ? "FILE NAME    TRACK RANGE  KIND                    SIZE  LOAD\n"
                                "----------------------------------------------------------"
                                "-------\n"
                              : "FILE NAME    TRACK RANGE\n------------------------\n";
    for (const DirectoryEntry& entry : directory.files) {
      // As DIR prints it: the name, then at column 12 the first track and at 16 "-", each
      // number with BASIC's space before it.
      std::string row = name_text(entry.name);
      row.resize(std::max<std::size_t>(row.size(), 6), ' ');
      const auto number = [](int n) {
        std::string text = " ";
        text += std::to_string(n);
        text += ' ';
        return text;
      };
      row.resize(std::max<std::size_t>(row.size(), 12), ' ');
      row += entry.bcd ? number(entry.first) : " $" + hex4(entry.first_byte).substr(3) + " ";
      row.resize(std::max<std::size_t>(row.size(), 16), ' ');
      row += "-";
      row += entry.bcd ? number(entry.last) : " $" + hex4(entry.last_byte).substr(3) + " ";
      if (line.long_listing) {
        row.resize(std::max<std::size_t>(row.size(), 25), ' ');
        const EntryView view = view_of(image.disk, entry);
        const bool read = view.readable && view.info.fault.empty();
        char columns[80];
        std::snprintf(columns, sizeof columns, "%-22s %6ld", view.kind.c_str(),
                      read ? view.info.size : 0L);
        row += columns;
        if (read && has_memory_range(view.info)) {
          row += "  " + hex4(view.info.start) + "-" + hex4(view.info.end - 1u);
        }
      }
      while (!row.empty() && row.back() == ' ') row.pop_back();
      text += row + "\n";
    }
    text += "\n " + std::to_string(directory.free_entries) + " ENTRIES FREE OUT OF 64\n";
  }
  text += "FREE TRACKS: " + track_runs_text(free_tracks(image.disk, directory, -1)) + "\n";
  if (directory.found) {
    const std::vector<bool> holding = free_tracks_holding_data(image.disk, directory);
    if (std::find(holding.begin(), holding.end(), true) != holding.end()) {
      text += "FREE IN THE DIRECTORY, HOLDS DATA: " + track_runs_text(holding) + "\n";
    }
  }
  std::fputs(text.c_str(), streams.out);
  return flush(streams) ? status_ok : status_error;
}

int run_list(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const Directory directory = read_directory(image.disk);
  std::vector<const DirectoryEntry*> entries;
  if (!select_named(image, directory, {&line.operands[1], 1}, entries, streams)) {
    return status_error;
  }
  if (entries.size() > 1) {
    return fail(streams, message_text(line.operands[1]) + " names " +
                             std::to_string(entries.size()) + " files of " +
                             quoted_path(image.path) + ": list shows one");
  }
  const DirectoryEntry& entry = *entries[0];
  FileInfo info;
  if (!read_entry(image, entry, info, streams)) return status_error;
  std::string text, reason;
  bool listed = false;
  if (info.kind == FileKind::basic) {
    KeywordTable table;
    bool defaulted = false;
    if (!choose_keywords(line, image, table, defaulted, streams)) return status_error;
    listed = list_basic(info, table, text, reason);
  } else if (info.kind == FileKind::assembler) {
    listed = list_assembler(info, text, reason);
  } else if (info.kind == FileKind::data) {
    listed = list_text(info, text, reason);
  } else {
    reason = std::string("it is ") + kind_name(info.kind) + ", not text: get gives its bytes";
  }
  if (!listed) {
    return fail(streams,
                quoted_path(image.path) + ": can't list " + name_text(entry.name) + ": " + reason);
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  const NativeString out = line.has_output ? line.output : native("-");
  if (!output_allowed(line, out, image.path, streams)) return status_error;
  return write_output(out, bytes, streams) ? status_ok : status_error;
}

int run_dump(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const std::string given = message_text(line.operands[1]);
  const int tracks = geometry_of(image.disk.format).tracks;
  int track = -1;
  if (!given.empty() && given.size() <= 2 &&
      given.find_first_not_of("0123456789") == std::string::npos) {
    track = std::stoi(given);
  }
  if (track < 0 || track >= tracks) {
    return fail(streams, "'" + given + "' is not a track of " + quoted_path(image.path) +
                             " (0 to " + std::to_string(tracks - 1) + ")");
  }
  const std::string text = dump_track(image.disk, track);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  const NativeString out = line.has_output ? line.output : native("-");
  if (!output_allowed(line, out, image.path, streams)) return status_error;
  return write_output(out, bytes, streams) ? status_ok : status_error;
}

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
  if (!flush(streams)) return status_error;
  return check.faults.empty() ? status_ok : status_faults;
}
