// vellacor-disk's commands on files: get, put, rm, rename, copy, create and label. A command
// that changes an image makes every change in memory and writes the image once, or not at all.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "check/text.h"
#include "disk/tool.h"

namespace {

// Reads and changes the files on a disk image. run_get leaves the image alone and writes host
// files; the other commands load it through load_changes, work on the disk in Changes::image while
// lines and warnings gather in Changes::done, and end in finish, the one place here that writes an
// image. A return before finish therefore leaves the image file as it was. host_name and
// name_from_path go opposite ways: the first escapes characters as %HH when files are got, the
// second decodes them when files are put with --each.
const char* kind_extension(FileKind kind) {
  switch (kind) {
    case FileKind::basic: return ".basic";
    case FileKind::assembler: return ".assembler";
    case FileKind::machine_code: return ".code";
    case FileKind::system: return ".system";
    case FileKind::data: return ".data";
    case FileKind::program: return ".data";
  }
  return ".data";
}

// Whether Windows takes `name` (with any extension) as a device: CON, PRN, AUX, NUL, COM1-9,
// LPT1-9.
bool device_name(const FileName& name, std::size_t length) {
  // Folds ASCII letters to capitals first, so "con" and "Con" match as well. Only the first
  // `length` characters count: the caller has already taken the trailing spaces off, or "CON"
  // followed by padding would not match.
  std::string upper;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<char>(name[i]);
    upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // All four characters must fit: "LPT1" is a device, while "COM", "COM0" and "COMA" are not.
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// A directory name as a file name: the characters a file name cannot hold on any of the
// systems the tools run on (and "%", a "." first, and the first of a Windows device's name) as
// %HH.
std::string host_name(const FileName& name) {
  std::string text;
  std::size_t length = name_length;
  while (length > 0 && name[length - 1] == ' ') --length;
  // This comes after the padding is cut and before the loop, since the answer decides how the
  // first character is written.
  const bool device = device_name(name, length);
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = name[i];
    // Control characters, space and everything from 0x7F up fail the range test, so they are
    // escaped unless the space rule below lets them through. "%" is in the list so that a literal
    // one is not taken for an escape when the name is decoded again.
    const bool plain =
        c > 0x20 && c < 0x7F &&
        std::string_view("<>:\"/\\|?*%").find(static_cast<char>(c)) == std::string_view::npos &&
        !(i == 0 && (c == '.' || device));
    // A space inside the name is kept, but one at the start becomes %20. Examples: "A/B" gives
    // "A%2FB", and "CON" gives "%43ON", which is no longer a device name.
    if (plain || (c == ' ' && i > 0)) {
      text += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the closing null; `c` is one byte, so it never needs a
      // third digit.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      text += escaped;
    }
  }
  return text;
}

// The OS65D name a file of the host gives: its name without the folder and the last extension,
// %HH as the character.
std::string name_from_path(const NativeString& path) {
  std::string text = message_text(path);
  // Both separators are looked for on every platform, so a backslash ends the folder part too.
  const std::size_t slash = text.find_last_of("/\\");
  if (slash != std::string::npos) text = text.substr(slash + 1);
  const std::size_t dot = text.rfind('.');
  // Only the last extension goes, and a dot in first place does not start one: "A.B.basic" gives
  // "A.B", while ".data" stays whole.
  if (dot != std::string::npos && dot > 0) text = text.substr(0, dot);
  std::string name;
  // Gives 0 to 15 for a hex digit in either case, or -1, which makes the loop below keep the "%"
  // as typed.
  const auto hex = [](char h) -> int {
    if (h >= '0' && h <= '9') return h - '0';
    if (h >= 'a' && h <= 'f') return h - 'a' + 10;
    if (h >= 'A' && h <= 'F') return h - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must be there and be hex: "%43ON" gives "CON", while "%4" and "%ZZ" stay as they
    // are. The extra step of 2 passes over the digits, and the decoded character is not looked at
    // again, so "%2541" gives "%41" and not "A".
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      name += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      name += text[i];
    }
  }
  return name;
}

NativeString joined(const NativeString& folder, const std::string& name) {
  // The name is UTF-8 text and has to be turned into the platform's own path characters before it
  // is joined.
  return (std::filesystem::path(folder) / std::filesystem::path(native_from_utf8(name))).native();
}

// The changes of one command to one image, made in memory (disk/ops.h): each put, the lines
// and the warnings, all given once the image is written (or, in a dry run, at once).
struct Changes {
  LoadedImage loaded;  // where the image came from
  // The disk that the commands change. `loaded` keeps the disk as it was read until finish copies
  // this one over it.
  DiskImage image;
  DiskOutcome done;
};

// Reads the image to change under its lock (held until the changes are let go); `missing_hint`
// as load_image_to_change takes it.
bool load_changes(const NativeString& path, Changes& changes, const Streams& streams,
                  const std::string& missing_hint = {}) {
  if (!load_image_to_change(path, changes.loaded, streams, missing_hint)) return false;
  // Taken once, after the load: later changes go to this view and do not show in `loaded` by
  // themselves.
  changes.image = disk_view(changes.loaded);
  return true;
}

// Warnings come first and the lines last, so that a failed write returns before any line says that
// something was done. In a dry run the lines are printed with no write before them.
int finish(Changes& changes, bool dry_run, const Streams& streams) {
  for (const std::string& warning : changes.done.warnings) warn(streams, warning);
  if (!dry_run) {
    // write_image is given `loaded`, so the changed disk must be copied back first; without this
    // the image would be written with its old contents.
    changes.loaded.disk = changes.image.disk;
    if (!write_image(changes.loaded, streams)) return status_error;
  }
  for (const std::string& line : changes.done.lines) say(streams, line);
  return status_ok;
}

// Puts the payload under `name` in memory, with its line and warning; false with the message
// when it is refused or does not fit. `verb` is "put", "copy" or "create"; `system`: --system.
bool put_payload(Changes& changes, const FileName& name, const FilePayload& payload,
                 const std::string& what, const std::string& verb, bool dry_run, bool system,
                 const Streams& streams) {
  // The lines and warnings of several calls gather in `done`. When a later file is refused the
  // caller returns without finish, so those of the earlier files are never printed and none of the
  // puts reaches the image file.
  if (disk_put_payload(changes.image, name, payload, what, verb, system, dry_run, changes.done)) {
    return true;
  }
  fail(streams, changes.done.error);
  return false;
}

// Where a changed image read from standard input goes, the lines go to standard error.
Streams for_image(const Streams& streams, const NativeString& image) {
  Streams changed = streams;
  // Only `say` is turned aside; `out` stays as it is for the image's own bytes.
  if (is_standard(image)) changed.say = streams.err;
  return changed;
}

// The payload of one file to put, as its mode (or its name) says.
bool payload_of(const DiskCommandLine& line, Changes& changes, const NativeString& input,
                FilePayload& payload, const Streams& streams) {
  std::vector<std::uint8_t> bytes;
  if (!read_input(input, bytes, streams)) return false;
  // Holds pointers to the caller's line, changes and streams, so it is good only while those live;
  // here it is used within this one call.
  KeywordChoice choice{&line, &changes.loaded, &streams};
  std::string error;
  PutOptions options;
  options.mode = line.put_mode;
  options.load_address = line.load_address;
  options.upper = line.upper;
  if (disk_payload(changes.image, message_text(input), bytes, options, keyword_source(choice),
                   payload, changes.done.warnings, error)) {
    return true;
  }
  // With an empty `error` no message is printed here, but the false still stops the command before
  // anything is written.
  if (!error.empty()) fail(streams, error);
  return false;
}

}  // namespace

int run_get(const DiskCommandLine& line, const Streams& streams) {
  LoadedImage image;
  if (!load_image(line.operands[0], image, streams)) return status_error;
  const Directory directory = read_directory(image.disk);
  const std::size_t operands = line.operands.size();
  // get IMAGE NAME: to standard output; get IMAGE NAME FILE: to FILE (or into it, a folder);
  // more NAMEs, or a pattern: into the folder the last operand names.
  const std::size_t names = operands == 2 ? 1 : operands - 2;
  const NativeString target = operands == 2 ? native("-") : line.operands.back();
  // A pattern means a folder even if it matches a single file, so the same command does not change
  // its meaning with the disk's contents. One plain name goes into a folder only when the target
  // already is one.
  const bool to_folder =
      !is_standard(target) && (names > 1 || is_pattern(directory, line.operands[1]) ||
                               path_kind(target) == PathKind::directory);
  if (!to_folder) {
    const DiskOutcome outcome =
        disk_get(disk_view(image), message_text(line.operands[1]), line.memory);
    if (!outcome.ok) return print_outcome(outcome, streams);
    // The note goes to standard error because standard output may be carrying the file's bytes.
    std::fputs(outcome.note.c_str(), streams.err);
    if (!output_allowed(line, target, image.path, streams)) return status_error;
    return write_output(target, outcome.bytes, streams) ? status_ok : status_error;
  }
  std::vector<const DirectoryEntry*> entries;
  if (!select_named(image, directory, {line.operands.data() + 1, names}, entries, streams)) {
    return status_error;
  }
  // Every file is read before one is written.
  std::vector<std::vector<std::uint8_t>> contents;
  // `files`, `contents` and `entries` run in step: index i is the same file in all three, so
  // nothing may be skipped in the loop below without being dropped from `entries` too.
  std::vector<std::string> files;
  for (const DirectoryEntry* entry : entries) {
    FileInfo info;
    if (!read_entry(image, *entry, info, streams)) return status_error;
    std::vector<std::uint8_t> bytes = info.bytes;
    if (line.memory) {
      // One file without a memory range fails the whole command, and it does so here, before the
      // folder is made or any file is written.
      if (!has_memory_range(info)) {
        return fail(streams, quoted_path(image.path) + ": " + name_text(entry->name) + " is " +
                                 kind_name(info.kind) + ", with no start and end address");
      }
      bytes = memory_bytes(info);
    }
    const std::string file = host_name(entry->name) + kind_extension(info.kind);
    // Different entries can come out with one host name, and the second would then replace the
    // first. The extension is part of the comparison, so equal names of different kinds can stand
    // side by side.
    if (std::find(files.begin(), files.end(), file) != files.end()) {
      return fail(streams, quoted_path(image.path) + ": two of the files would be " + file);
    }
    files.push_back(file);
    contents.push_back(std::move(bytes));
    // The end address is one past the last byte, hence the - 1: a range from 3000 to 3100 hex is
    // shown as ending at 30FF.
    if (line.memory) {
      std::fprintf(streams.err, "%s: %s, %s-%s (%zu bytes)\n", name_text(entry->name).c_str(),
                   kind_name(info.kind), hex_address(info.start).c_str(),
                   hex_address(info.end - 1u).c_str(), contents.back().size());
    }
  }
  std::error_code error;
  if (path_kind(target) == PathKind::missing) {
    // Makes the last folder of the path only; its parent must be there already, or the error is
    // reported through `error` instead of being thrown.
    std::filesystem::create_directory(std::filesystem::path(target), error);
    if (error)
      return fail(streams, "can't make the folder " + quoted_path(target) + ": " + error.message());
  } else if (path_kind(target) != PathKind::directory) {
    // Reached when several names or a pattern are given and the target exists as something other
    // than a folder.
    return fail(streams, quoted_path(target) + " is not a folder, and " +
                             std::to_string(entries.size()) + " files are got");
  }
  // A loop of its own, so that a refusal for the last file comes before the first one is written.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!output_allowed(line, joined(target, files[i]), image.path, streams)) return status_error;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const NativeString path = joined(target, files[i]);
    if (!write_output(path, contents[i], streams)) return status_error;
    say(streams, "got " + name_text(entries[i]->name) + " as " + quoted_path(path));
  }
  return status_ok;
}

int run_put(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_changes(line.operands[0], changes, streams)) return status_error;
  // With --each every operand after the image is an input. Without it only operand 1 is, and
  // operand 2 is the name on the disk.
  std::vector<NativeString> inputs(line.operands.begin() + 1,
                                   line.each ? line.operands.end() : line.operands.begin() + 2);
  std::vector<FileName> names;
  // All names are settled before any input is read, so a bad name in last place stops the command
  // early. `names` stays in step with `inputs`.
  for (const NativeString& input : inputs) {
    FileName name;
    if (line.each) {
      if (is_standard(input)) return fail(streams, "--each: standard input has no name of its own");
      std::string reason;
      const std::string text = name_from_path(input);
      if (!parse_file_name(text, name, reason)) {
        return fail(streams, quoted_path(input) + " gives the name '" + text +
                                 "', which OS65D can't use: " + reason +
                                 " (put IMAGE FILE NAME names it)");
      }
      // Inputs from different folders or with different extensions can give one name, as
      // a/GAME.basic and b/GAME.code do, and both would be put under it.
      if (std::find(names.begin(), names.end(), name) != names.end()) {
        return fail(streams, quoted_path(input) + ": another of the files is named " +
                                 name_text(name) + " too");
      }
    } else {
      // This check decides whether the name can be used and words the message; the parse after it
      // serves to fill `name`.
      const std::string fault = disk_new_name_fault(message_text(line.operands[2]));
      if (!fault.empty()) return fail(streams, fault);
      std::string reason;
      parse_file_name(message_text(line.operands[2]), name, reason);
    }
    names.push_back(name);
  }
  // Each file is put before the next payload is made, so later files are worked out against the
  // image with the earlier ones already on it.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    FilePayload payload;
    if (!payload_of(line, changes, inputs[i], payload, streams) ||
        !put_payload(changes, names[i], payload, quoted_path(inputs[i]), "put", line.dry_run,
                     line.system, streams)) {
      return status_error;
    }
  }
  return finish(changes, line.dry_run, streams);
}

int run_rm(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_changes(line.operands[0], changes, streams)) return status_error;
  std::vector<std::string> names;
  for (std::size_t i = 1; i < line.operands.size(); ++i) {
    names.push_back(message_text(line.operands[i]));
  }
  // All names go in one call, whose outcome replaces `done` whole. A refusal returns before
  // finish, so the image file keeps every file.
  changes.done = disk_remove(changes.image, names, line.dry_run);
  if (!changes.done.ok) return print_outcome(changes.done, streams);
  return finish(changes, line.dry_run, streams);
}

int run_rename(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_changes(line.operands[0], changes, streams)) return status_error;
  // The dry-run flag goes both here and to finish, and it is finish that keeps the image file from
  // being written.
  changes.done = disk_rename(changes.image, message_text(line.operands[1]),
                             message_text(line.operands[2]), line.dry_run);
  if (!changes.done.ok) return print_outcome(changes.done, streams);
  return finish(changes, line.dry_run, streams);
}

int run_copy(const DiskCommandLine& line, const Streams& given) {
  const std::size_t operands = line.operands.size();
  // copy SRC NAME DST NEWNAME when the fourth operand is no disk image; else every operand
  // between SRC and the last names files.
  LoadedImage source;
  // Four operands can mean one file with a new name or two files and a destination. The last
  // operand's content decides: if it holds a disk image it is DST, and the two between are both
  // names.
  const bool renamed = operands == 4 && !holds_disk_image(line.operands[3]);
  const NativeString& destination_path = renamed ? line.operands[2] : line.operands.back();
  // Both images are read in full, and standard input can be read only once.
  if (is_standard(line.operands[0]) && is_standard(destination_path)) {
    return fail(given, "standard input can be SRC or DST, not both");
  }
  const Streams streams = for_image(given, destination_path);
  if (!load_image(line.operands[0], source, streams)) return status_error;
  const Directory directory = read_directory(source.disk);
  const std::size_t names = renamed ? 1 : operands - 2;
  std::vector<const DirectoryEntry*> entries;
  if (!select_named(source, directory, {line.operands.data() + 1, names}, entries, streams)) {
    return status_error;
  }
  FileName new_name{};
  if (renamed) {
    // One NAME can be a pattern that matches several files, and they cannot all take the one new
    // name.
    if (entries.size() > 1) {
      return fail(streams, message_text(line.operands[1]) + " names " +
                               std::to_string(entries.size()) + " files, and " +
                               quoted_path(line.operands[3]) +
                               " is not a disk image: copy SRC "
                               "NAME... DST copies several under their own names");
    }
    if (!parse_new_name(line.operands[3], new_name, streams)) return status_error;
  }
  // The destination is read anew, so that copying within one image works on its one copy.
  Changes changes;
  // The hint suggests a blank disk of the source's own size: -5 for a 5.25-inch source, else -8.
  if (!load_changes(destination_path, changes, streams,
                    "format it first: vellacor-disk format " + message_text(destination_path) +
                        (source.disk.format == DiskFormat::five_inch ? " -5" : " -8"))) {
    return status_error;
  }
  // Kept from before the first put. Once a file has been copied, changes.image.disk may differ
  // from the source, and the test below would no longer see that both are the same disk.
  const Os65dDisk original = changes.image.disk;
  for (const DirectoryEntry* entry : entries) {
    const FileName name = renamed ? new_name : entry->name;
    // The same disk is told by its contents and not by its path, so an image reached by two
    // different paths is caught too. A new name passes this test, which is how a file is
    // duplicated within one image.
    if (original.tracks == source.disk.tracks && name == entry->name &&
        find_file(read_directory(original), name) == entry->slot) {
      return fail(streams, "copying " + name_text(name) + " onto itself: give " +
                               quoted_path(changes.loaded.path) + " a new name for it");
    }
    FileInfo info;
    if (!read_entry(source, *entry, info, streams)) return status_error;
    // Both track numbers are included, hence the + 1: tracks 10 to 12 are 3 tracks. Both formats
    // are passed, as the two disks can differ in size.
    const FilePayload payload = payload_from_file(info, entry->last - entry->first + 1,
                                                  source.disk.format, changes.image.disk.format);
    if (!put_payload(changes, name, payload,
                     name_text(entry->name) + " of " + quoted_path(source.path), "copy",
                     line.dry_run, line.system, streams)) {
      return status_error;
    }
  }
  return finish(changes, line.dry_run, streams);
}

int run_create(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_changes(line.operands[0], changes, streams)) return status_error;
  FileName name;
  if (!parse_new_name(line.operands[1], name, streams)) return status_error;
  const std::string count = message_text(line.operands[2]);
  // Track 0 and the directory track are not for new files, so a 40-track disk allows at most 38
  // and a 77-track disk 75.
  const int most = geometry_of(changes.image.disk.format).tracks - 2;
  int tracks = 0;
  // Two digits at most keep stoi from overflowing, and the digit test keeps out signs and spaces
  // that it would accept. Text such as "+5", "100" or nothing leaves `tracks` at 0, which the
  // range check then refuses.
  if (!count.empty() && count.size() <= 2 &&
      count.find_first_not_of("0123456789") == std::string::npos) {
    tracks = std::stoi(count);
  }
  if (tracks < 1 || tracks > most) {
    return fail(streams, "'" + count + "' is not a number of tracks for " +
                             quoted_path(changes.loaded.path) + " (1 to " + std::to_string(most) +
                             ")");
  }
  // Slot 0 is a valid answer, so the test is >= 0; a negative number means that no file has the
  // name.
  if (find_file(read_directory(changes.image.disk), name) >= 0) {
    return fail(streams, quoted_path(changes.loaded.path) + " has a file named " + name_text(name) +
                             " already");
  }
  // As CREATE makes it: each track a sector of nulls.
  const std::vector<std::uint8_t> zeros(
      static_cast<std::size_t>(tracks) * track_data_size(changes.image.disk.format), 0);
  // The false stands for --system, which create does not pass on.
  if (!put_payload(changes, name, data_payload(zeros, changes.image.disk.format), "an empty file",
                   "create", line.dry_run, false, streams)) {
    return status_error;
  }
  return finish(changes, line.dry_run, streams);
}

int run_label(const DiskCommandLine& line, const Streams& given) {
  const Streams streams = for_image(given, line.operands[0]);
  Changes changes;
  if (!load_changes(line.operands[0], changes, streams)) return status_error;
  const std::string text = message_text(line.operands[1]);
  std::string reason;
  // Works on the disk directly and gives no outcome, so the line to print is made below. In a dry
  // run the label is still set in memory, which brings out the same refusals, and finish then
  // leaves the file alone.
  if (!set_label(changes.image.disk, text, reason)) {
    return fail(streams, quoted_path(changes.loaded.path) + ": can't label it: " + reason);
  }
  // An empty text takes the label off, so it gets a line of its own instead of one with empty
  // quotes.
  if (text.empty()) {
    changes.done.lines.push_back(std::string(line.dry_run ? "would remove" : "removed") +
                                 " the label of " + quoted_path(changes.loaded.path));
  } else {
    changes.done.lines.push_back(std::string(line.dry_run ? "would label " : "labelled ") +
                                 quoted_path(changes.loaded.path) + " \"" + text + "\"");
  }
  return finish(changes, line.dry_run, streams);
}
