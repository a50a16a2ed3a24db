// The check of a whole disk: every track as OS65D (or, on a Vellacor image, its loader) reads
// it, and the directory's entries against the tracks.
#include <algorithm>

#include "os65d/os65d.h"

namespace {

std::string entry_text(const DirectoryEntry& entry) {
  return "entry " + std::to_string(entry.slot) + " (\"" + name_text(entry.name) + "\")";
}

std::string hex(unsigned byte) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text = "$";
  text.push_back(digits[(byte >> 4) & 15]);
  text.push_back(digits[byte & 15]);
  return text;
}

// A Vellacor program track: its header, sector 1 of the disk's pages, pages used that the
// sector holds; the terminating track's pages used are 0 (or 14 and more).
void check_program_track(const Os65dDisk& disk, int track, bool terminating,
                         std::vector<std::string>& faults) {
  const DiskGeometry& geometry = geometry_of(disk.format);
  const std::span<const std::uint8_t> bytes = track_bytes(disk, track);
  const std::string name = "track " + std::to_string(track) + " (program)";
  // The terminating track's first three bytes hold the execution address and $00.
  if (!terminating &&
      (bytes[0] != 'C' || bytes[1] != 'W' || bytes[2] != to_bcd(track) || bytes[3] != 'X')) {
    faults.push_back(name + ": no track header (\"CW\" <track> \"X\")");
    return;
  }
  if (bytes[6] != geometry.pages_per_sector) {
    faults.push_back(name + ": sector 1 has " + std::to_string(bytes[6]) + " pages, not " +
                     std::to_string(geometry.pages_per_sector));
  }
  if (!terminating && bytes[7] > geometry.pages_per_sector) {
    faults.push_back(name + ": " + std::to_string(bytes[7]) + " pages used, more than its " +
                     std::to_string(geometry.pages_per_sector) + " pages hold");
  }
}

std::string holds_no_data(int track, const TrackRead& read) {
  return "track " + std::to_string(track) + " holds no data (" +
         (read.blank ? "not formatted" : "a track header and no sector") + ")";
}

// The tracks of a file that OS65D reads: a source or code file's LOAD reads as many from its
// first as its header asks for, and each must hold data; its other tracks, a data file's and
// the system's it reads only as a program or the system calls for them, so one that holds
// nothing is a note.
void check_file_tracks(const Os65dDisk& disk, const DirectoryEntry& entry,
                       const std::vector<TrackRead>& reads, DiskCheck& check) {
  const int tracks = geometry_of(disk.format).tracks;
  const std::string name = entry_text(entry);
  for (int t = entry.first; t <= entry.last; ++t) {
    if (!reads[static_cast<std::size_t>(t)].fault.empty()) return;  // the fault is named
  }
  // The kind as LOAD would find it: each track's data where a full track's would lie, so that
  // a track that holds nothing does not hide the source that the others hold.
  FileInfo info;
  const auto per_track = static_cast<std::size_t>(track_data_size(disk.format));
  for (int t = entry.first; t <= entry.last; ++t) {
    const std::vector<std::uint8_t>& data = reads[static_cast<std::size_t>(t)].data;
    info.bytes.insert(info.bytes.end(), data.begin(), data.end());
    if (data.size() < per_track) info.bytes.resize(info.bytes.size() + per_track - data.size(), 0);
  }
  classify_file(info, entry.first, disk.format);
  const bool loaded = info.kind == FileKind::basic || info.kind == FileKind::assembler ||
                      info.kind == FileKind::machine_code;
  const int asked = loaded ? info.header_tracks : 0;
  const int asked_last = entry.first + asked - 1;
  if (loaded && asked_last > entry.last) {
    if (asked_last >= tracks) {
      check.faults.push_back(name + ": its header asks LOAD for " + std::to_string(asked) +
                             " tracks, past the disk's last track, " + std::to_string(tracks - 1));
      return;
    }
    check.notes.push_back(name + ": its header asks LOAD for " + std::to_string(asked) +
                          " tracks, " + std::to_string(asked_last - entry.last) +
                          " past its entry's last");
  }
  const int last = std::max(entry.last, loaded ? asked_last : entry.last);
  for (int t = entry.first; t <= last; ++t) {
    const TrackRead& read = reads[static_cast<std::size_t>(t)];
    if (!read.fault.empty()) {
      check.faults.push_back(name + ": LOAD reads track " + std::to_string(t) +
                             ", which does not read");
      continue;
    }
    if (!read.data.empty()) continue;
    if (t <= asked_last) {
      check.faults.push_back(name + ": " + holds_no_data(t, read) +
                             ", and LOAD reads it: the file's header asks for " +
                             std::to_string(asked) + " track" + (asked == 1 ? "" : "s"));
    } else if (loaded) {
      check.notes.push_back(name + ": " + holds_no_data(t, read) + ", past the " +
                            std::to_string(asked) + " track" + (asked == 1 ? "" : "s") +
                            " its header asks for: OS65D never reads it");
    } else if (info.kind == FileKind::system) {
      check.notes.push_back(name + ": " + holds_no_data(t, read) +
                            ": a system track, read only when the part kept there is called for");
    } else {
      check.notes.push_back(name + ": " + holds_no_data(t, read) +
                            ": a data file's track, read only when a program reads that far");
    }
  }
}

}  // namespace

DiskCheck check_disk(const Os65dDisk& disk) {
  DiskCheck check;
  std::vector<std::string>& faults = check.faults;
  const DiskGeometry& geometry = geometry_of(disk.format);
  const Directory directory = read_directory(disk);

  // The tracks: a Vellacor program's as its loader reads them, the rest as OS65D does.
  std::vector<TrackRead> reads;
  for (int t = 0; t < geometry.tracks; ++t) {
    if (t >= 1 && t <= directory.program_last) {
      check_program_track(disk, t, t == directory.program_last, faults);
      reads.push_back(TrackRead{});
      continue;
    }
    if (t == 0 && directory.vellacor) {
      reads.push_back(TrackRead{});
      continue;
    }
    reads.push_back(read_track(disk, t));
    if (!reads.back().fault.empty()) faults.push_back(reads.back().fault);
  }
  if (directory.vellacor && directory.program_last < 0) {
    faults.push_back("the program's tracks have no terminating track (pages used 0)");
  }

  // The directory: its sectors, unless a Vellacor program fills its track.
  const bool overwritten = directory.program_last >= geometry.directory_track;
  if (!directory.found && !overwritten) {
    faults.push_back("track " + std::to_string(geometry.directory_track) +
                     ": no directory (sectors 1 and 2 of one page each)");
    return check;
  }

  // Each entry against the disk, and against the others.
  std::vector<int> owner(static_cast<std::size_t>(geometry.tracks), -1);
  for (const DirectoryEntry& entry : directory.files) {
    const std::string name = entry_text(entry);
    if (!entry.bcd) {
      faults.push_back(name + ": its tracks " + hex(entry.first_byte) + " " + hex(entry.last_byte) +
                       " are not BCD track numbers");
      continue;
    }
    if (entry.first > entry.last) {
      faults.push_back(name + ": its first track " + std::to_string(entry.first) +
                       " is past its last, " + std::to_string(entry.last));
      continue;
    }
    if (entry.last >= geometry.tracks) {
      faults.push_back(name + ": tracks " + std::to_string(entry.first) + "-" +
                       std::to_string(entry.last) + " run past the disk's last track, " +
                       std::to_string(geometry.tracks - 1));
      continue;
    }
    for (const DirectoryEntry& other : directory.files) {
      if (other.slot < entry.slot && other.name == entry.name) {
        faults.push_back(name + ": the name of entry " + std::to_string(other.slot) +
                         " too; OS65D finds only the first");
        break;
      }
    }
    bool overlap = false;
    bool in_program = false;
    for (int t = entry.first; t <= entry.last; ++t) {
      const int before = owner[static_cast<std::size_t>(t)];
      if (before >= 0 && !overlap) {
        overlap = true;
        faults.push_back(name + ": track " + std::to_string(t) + " is entry " +
                         std::to_string(before) + "'s too");
      }
      owner[static_cast<std::size_t>(t)] = entry.slot;
      if (t <= directory.program_last) {
        faults.push_back(name + ": track " + std::to_string(t) + " holds Vellacor's program");
        in_program = true;
        break;
      }
    }
    if (!in_program) check_file_tracks(disk, entry, reads, check);
  }
  // Free tracks that hold data: what a put would write over.
  if (directory.found) {
    const std::vector<bool> holding = free_tracks_holding_data(disk, directory);
    if (std::find(holding.begin(), holding.end(), true) != holding.end()) {
      const bool one = std::count(holding.begin(), holding.end(), true) == 1;
      check.notes.push_back((one ? "track " : "tracks ") + track_runs_text(holding) +
                            (one ? " is" : " are") + " free in the directory but hold" +
                            (one ? "s" : "") +
                            " data (what a deleted or unlisted file left): a put takes " +
                            (one ? "it" : "them") + " only when no blank tracks are left");
    }
  }
  return check;
}
