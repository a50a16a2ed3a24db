// Files: read from their tracks, told apart by kind, laid out for a disk and put on it.
#include <algorithm>

#include "os65d/os65d.h"

namespace {

constexpr int header_size = 5;        // start, end, tracks
constexpr long highest_end = 0xC000;  // the disk interface: no machine has RAM from there

unsigned word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}

int tracks_for(long bytes, DiskFormat format) {
  const long per_track = track_data_size(format);
  return static_cast<int>(std::max(1L, (bytes + per_track - 1) / per_track));
}

void put_word(std::vector<std::uint8_t>& bytes, std::size_t at, unsigned word) {
  bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
  bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
}

// A BASIC program from `start` in the first `loaded` bytes: links that advance, each line
// ending in $00 just before the next, up to a link of $0000 at least two bytes before `end`
// (BASIC sets its end three past that link when lines are typed; some of OS65D's own files
// have two, and some genuine files an end further on, which LOAD takes as well).
bool basic_chain(const std::vector<std::uint8_t>& bytes, std::size_t loaded, unsigned start,
                 unsigned end) {
  if (start <= workspace_base + header_size || bytes[start - workspace_base - 1] != 0) {
    return false;
  }
  unsigned at = start;
  while (true) {
    const std::size_t offset = at - workspace_base;
    if (offset + 2 > loaded) return false;
    const unsigned link = word_at(bytes, offset);
    if (link == 0) return end >= at + 2;
    if (link < at + 5 || link - workspace_base > loaded || bytes[link - workspace_base - 1] != 0) {
      return false;
    }
    at = link;
  }
}

// Assembler source from `start` to `end`: line number, text, $0D, with nothing after the last.
bool assembler_lines(const std::vector<std::uint8_t>& bytes, unsigned start, unsigned end) {
  std::size_t at = start - workspace_base;
  const std::size_t stop = end - workspace_base;
  if (at >= stop) return false;
  while (at < stop) {
    at += 2;  // the line number
    while (at < stop && bytes[at] != 0x0D) {
      if (bytes[at] < 0x20) return false;
      ++at;
    }
    if (at >= stop) return false;
    ++at;
  }
  return true;
}

}  // namespace

const char* kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::basic: return "BASIC source";
    case FileKind::assembler: return "assembler source";
    case FileKind::machine_code: return "machine code";
    case FileKind::system: return "system (machine code)";
    case FileKind::data: return "data";
    case FileKind::program: return "program";
  }
  return "data";
}

FileInfo read_file(const Os65dDisk& disk, const DirectoryEntry& entry) {
  FileInfo info;
  for (int t = entry.first; t <= entry.last; ++t) {
    const TrackRead read = read_track(disk, t);
    if (!read.fault.empty()) {
      info.fault = read.fault;
      info.bytes.clear();
      return info;
    }
    if (read.data.empty()) info.empty_tracks.push_back(t);
    info.bytes.insert(info.bytes.end(), read.data.begin(), read.data.end());
  }
  classify_file(info, entry.first, disk.format);
  return info;
}

void classify_file(FileInfo& info, int first_track, DiskFormat format) {
  info.kind = FileKind::data;
  info.size = static_cast<long>(info.bytes.size());
  info.has_range = false;
  const std::vector<std::uint8_t>& bytes = info.bytes;
  if (first_track == 0) {
    info.kind = FileKind::system;
    if (bytes.size() >= 3) {
      info.has_range = true;
      info.start = static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
      info.end = static_cast<std::uint16_t>(info.start + bytes[2] * 256);
    }
    return;
  }
  if (bytes.size() < header_size) return;
  const unsigned start = word_at(bytes, 0);
  const unsigned end = word_at(bytes, 2);
  const int tracks = bytes[4];
  const long size = static_cast<long>(end) - static_cast<long>(start);
  if (size <= 0) return;
  // A source file: the workspace from $3279 as LOAD brings it in, the tracks the header asks
  // for (which may be more than the source fills).
  const long per_track = track_data_size(format);
  const auto loaded = static_cast<std::size_t>(
      std::min(static_cast<long>(bytes.size()), static_cast<long>(tracks) * per_track));
  const bool in_workspace =
      start >= workspace_base + header_size && start < workspace_base + loaded;
  if (in_workspace && basic_chain(bytes, loaded, start, end)) {
    info.kind = FileKind::basic;
  } else if (in_workspace && start == workspace_base + header_size &&
             end - workspace_base <= loaded && assembler_lines(bytes, start, end)) {
    info.kind = FileKind::assembler;
  } else if (size + header_size <= static_cast<long>(bytes.size()) &&
             tracks == tracks_for(size + header_size, format)) {
    info.kind = FileKind::machine_code;
  } else {
    return;
  }
  info.header_tracks = tracks;
  info.size = size;
  info.has_range = true;
  info.start = static_cast<std::uint16_t>(start);
  info.end = static_cast<std::uint16_t>(end);
}

std::vector<std::uint8_t> memory_bytes(const FileInfo& info) {
  if (!info.has_range) return info.bytes;
  std::size_t from = 0;
  if (info.kind == FileKind::basic || info.kind == FileKind::assembler) {
    from = info.start - workspace_base;
  } else if (info.kind == FileKind::machine_code) {
    from = header_size;
  } else {
    return info.bytes;
  }
  const std::size_t to = std::min(info.bytes.size(), from + static_cast<std::size_t>(info.size));
  return {info.bytes.begin() + static_cast<std::ptrdiff_t>(from),
          info.bytes.begin() + static_cast<std::ptrdiff_t>(to)};
}

bool machine_code_payload(std::span<const std::uint8_t> code, int load, DiskFormat format,
                          FilePayload& payload, std::string& reason) {
  // The end address is one past the last byte, so the last byte is at most $FFFE.
  const long end = load + static_cast<long>(code.size());
  if (code.empty()) {
    reason = "the file is empty";
    return false;
  }
  if (end > 0xFFFF) {
    reason = "the code runs past $FFFE from its load address (its end address is one past it)";
    return false;
  }
  payload.kind = FileKind::machine_code;
  payload.bytes.assign(header_size, 0);
  put_word(payload.bytes, 0, static_cast<unsigned>(load));
  put_word(payload.bytes, 2, static_cast<unsigned>(end));
  payload.bytes.insert(payload.bytes.end(), code.begin(), code.end());
  payload.tracks = tracks_for(static_cast<long>(payload.bytes.size()), format);
  payload.bytes[4] = static_cast<std::uint8_t>(payload.tracks);
  return true;
}

FilePayload data_payload(std::span<const std::uint8_t> bytes, DiskFormat format) {
  FilePayload payload;
  payload.kind = FileKind::data;
  payload.bytes.assign(bytes.begin(), bytes.end());
  payload.tracks = tracks_for(static_cast<long>(bytes.size()), format);
  return payload;
}

FilePayload payload_from_file(const FileInfo& info, int tracks, DiskFormat from, DiskFormat to) {
  FilePayload payload;
  payload.kind = info.kind;
  payload.bytes = info.bytes;
  const long from_track = track_data_size(from);
  const bool source = info.kind == FileKind::basic || info.kind == FileKind::assembler;
  if (from == to) {
    // The file as it is, on as many tracks.
    payload.tracks = std::max(tracks, tracks_for(static_cast<long>(payload.bytes.size()), to));
    return payload;
  }
  if (!source && info.kind != FileKind::machine_code) {
    // Data: as many bytes as its tracks held, on the tracks that hold as many.
    payload.tracks = std::max(tracks_for(tracks * from_track, to),
                              tracks_for(static_cast<long>(payload.bytes.size()), to));
    return payload;
  }
  // Source and code: the bytes up to the last that is not zero (the rest is the empty end of
  // the last sector), at least up to the source's end or the code's last byte.
  const long bytes = static_cast<long>(payload.bytes.size());
  const long needed = std::min(
      bytes, source ? static_cast<long>(info.end) - workspace_base : info.size + header_size);
  long kept = bytes;
  while (kept > needed && payload.bytes[static_cast<std::size_t>(kept) - 1] == 0) --kept;
  payload.bytes.resize(static_cast<std::size_t>(kept));
  // The header's track count, which LOAD reads in tracks: as many of this disk's tracks as hold
  // what the old count brought in (a code file's: those its code fills).
  const int count =
      source ? tracks_for(std::max(needed, std::min(info.header_tracks * from_track, kept)), to)
             : tracks_for(needed, to);
  payload.bytes[4] = static_cast<std::uint8_t>(count);
  payload.tracks = std::max(count, tracks_for(kept, to));
  return payload;
}

bool basic_payload(const std::vector<std::vector<std::uint8_t>>& lines,
                   const std::vector<int>& numbers, DiskFormat format, FilePayload& payload,
                   std::string& reason) {
  std::vector<std::uint8_t> bytes(basic_start - workspace_base, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = bytes.size();
    const std::size_t next = at + 4 + lines[i].size() + 1;
    if (workspace_base + next + 3 > highest_end) {
      reason = "the program does not fit a workspace below $C000 (from line " +
               std::to_string(numbers[i]) + " on)";
      return false;
    }
    bytes.resize(at + 4);
    put_word(bytes, at, static_cast<unsigned>(workspace_base + next));
    put_word(bytes, at + 2, static_cast<unsigned>(numbers[i]));
    bytes.insert(bytes.end(), lines[i].begin(), lines[i].end());
    bytes.push_back(0);
  }
  // The link of $0000 that ends the program, and the byte behind it that the end counts.
  const std::size_t last = bytes.size();
  bytes.resize(last + 3, 0);
  put_word(bytes, 0, basic_start);
  put_word(bytes, 2, static_cast<unsigned>(workspace_base + last + 3));
  payload.kind = FileKind::basic;
  payload.tracks = tracks_for(static_cast<long>(bytes.size()), format);
  bytes[4] = static_cast<std::uint8_t>(payload.tracks);
  payload.bytes = std::move(bytes);
  return true;
}

bool plan_put(const Os65dDisk& disk, const Directory& directory, const FileName& name, int tracks,
              PutPlan& plan, std::string& reason) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  plan = PutPlan{};
  plan.slot = find_file(directory, name);
  if (plan.slot >= 0) {
    const auto entry = std::find_if(directory.files.begin(), directory.files.end(),
                                    [&](const DirectoryEntry& e) { return e.slot == plan.slot; });
    if (entry->bcd && entry->first >= 1 && entry->last < geometry.tracks &&
        entry->last - entry->first + 1 >= tracks) {
      plan.first = entry->first;
      plan.last = entry->last;
      return true;
    }
    plan.moved = true;
  } else {
    plan.new_entry = true;
    for (int slot = 0; slot < directory_entry_count && plan.slot < 0; ++slot) {
      const bool used = std::any_of(directory.entries.begin(), directory.entries.end(),
                                    [&](const DirectoryEntry& e) { return e.slot == slot; });
      if (!used) plan.slot = slot;
    }
    if (plan.slot < 0) {
      reason = "the directory is full: all 64 entries are in use";
      return false;
    }
  }
  const std::vector<bool> free = free_tracks(disk, directory, plan.moved ? plan.slot : -1);
  // The old tracks of a file that moves are its own to write over.
  const std::vector<bool> others = free_tracks(disk, directory, -1);
  std::vector<bool> blank(free.size(), false);
  for (std::size_t t = 0; t < free.size(); ++t) {
    blank[t] = free[t] && (!others[t] || !track_holds_data(disk, static_cast<int>(t)));
  }
  // An entry right after a Vellacor label that names one track, its line number, would read
  // as a line of the label: that run is passed over.
  const bool after_label = directory.vellacor && plan.slot == directory.label_lines;
  // Tracks that hold no data first; then any free ones, which the plan names.
  const std::vector<bool>* const choices[] = {&blank, &free};
  for (const std::vector<bool>* usable : choices) {
    for (int first = 1; first + tracks <= geometry.tracks; ++first) {
      bool fits = true;
      for (int t = first; t < first + tracks && fits; ++t) {
        fits = (*usable)[static_cast<std::size_t>(t)];
      }
      if (!fits) continue;
      if (after_label && tracks == 1 && to_bcd(first) == (plan.slot + 1) % geometry.tracks) {
        continue;
      }
      plan.first = first;
      plan.last = first + tracks - 1;
      for (int t = plan.first; t <= plan.last; ++t) {
        if (!blank[static_cast<std::size_t>(t)]) plan.overwrites.push_back(t);
      }
      return true;
    }
  }
  reason = "the disk has no run of " + std::to_string(tracks) + " free track" +
           (tracks == 1 ? "" : "s") + " (free tracks: " + track_runs_text(free) + ")";
  return false;
}

void apply_put(Os65dDisk& disk, const FileName& name, const FilePayload& payload,
               const PutPlan& plan) {
  const auto per_track = static_cast<std::size_t>(track_data_size(disk.format));
  const std::vector<std::uint8_t> zeros(per_track, 0);
  for (int t = plan.first; t <= plan.last; ++t) {
    const std::size_t at = static_cast<std::size_t>(t - plan.first) * per_track;
    std::vector<std::uint8_t> data(zeros);
    if (at < payload.bytes.size()) {
      std::copy_n(payload.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                  std::min(per_track, payload.bytes.size() - at), data.begin());
    }
    write_track(disk, t, data);
  }
  const std::span<std::uint8_t> entry = entry_bytes(disk, plan.slot);
  std::copy(name.begin(), name.end(), entry.begin());
  entry[6] = to_bcd(plan.first);
  entry[7] = to_bcd(plan.last);
}
