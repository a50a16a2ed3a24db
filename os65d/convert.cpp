// A whole disk made anew for the other disk size: its files moved as copy moves them.
#include "os65d/os65d.h"

namespace {

std::string tracks_text(int first, int last) {
  return first == last ? "track " + std::to_string(first)
                       : "tracks " + std::to_string(first) + "-" + std::to_string(last);
}

}  // namespace

// Builds the new disk in conversion.disk and leaves from as it is. After a false return conversion
// may hold a disk with only some of the files, so it is of use only when this returns true. System
// files do not fail the conversion; they are listed in left_out.
bool convert_disk(const Os65dDisk& from, DiskFormat to, Conversion& conversion,
                  std::string& reason) {
  const Directory directory = read_directory(from);
  const DiskGeometry& geometry = geometry_of(from.format);
  // Tested before directory.found, because a long program can fill the directory's track, and the
  // reason given would then be a missing directory.
  if (directory.vellacor && directory.program_last >= 0) {
    reason = "it holds a program that vellacor built (tracks 0-" +
             std::to_string(directory.program_last) +
             "): build it anew for the other size with vellacor";
    return false;
  }
  if (!directory.found) {
    reason = "it has no directory on track " + std::to_string(geometry.directory_track);
    return false;
  }
  conversion = Conversion{};
  format_disk(conversion.disk, to, "");
  // The label goes on while the new directory is still empty, so its lines take the first entries
  // and no file has to move out of their way.
  if (directory.label_lines > 0 && !set_label(conversion.disk, directory.label, reason)) {
    reason = "its label: " + reason;
    return false;
  }
  for (const DirectoryEntry& entry : directory.files) {
    const std::string name = name_text(entry.name);
    if (!entry.bcd || entry.first > entry.last || entry.last >= geometry.tracks) {
      reason = "the entry of " + name + " names no run of the disk's tracks";
      return false;
    }
    // Looks only at lower slots, so a pair is reported once, at its later entry.
    for (const DirectoryEntry& other : directory.files) {
      if (other.slot < entry.slot && other.name == entry.name) {
        reason = "two entries are named " + name + " (entries " + std::to_string(other.slot) +
                 " and " + std::to_string(entry.slot) + ")";
        return false;
      }
    }
    const FileInfo info = read_file(from, entry);
    if (!info.fault.empty()) {
      reason = name + " can't be read: " + info.fault;
      return false;
    }
    if (info.kind == FileKind::system) {
      conversion.left_out.push_back(name + " (" + tracks_text(entry.first, entry.last) +
                                    "): the system, whose code runs only from its own size "
                                    "of disk");
      continue;
    }
    const FilePayload payload =
        payload_from_file(info, entry.last - entry.first + 1, from.format, to);
    PutPlan plan;
    // The new disk's directory is read again for every file, so that the plan sees the entries and
    // tracks that the files before it took.
    if (!plan_put(conversion.disk, read_directory(conversion.disk), entry.name, payload.tracks,
                  plan, reason)) {
      reason = "can't place " + name + ": " + reason;
      return false;
    }
    apply_put(conversion.disk, entry.name, payload, plan);
    conversion.moved.push_back(name + ": " + tracks_text(entry.first, entry.last) + " to " +
                               tracks_text(plan.first, plan.last));
  }
  return true;
}
