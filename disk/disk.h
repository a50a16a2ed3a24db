// vellacor-disk: the files on an OS65D disk image, listed, read, written and copied.
//
//   vellacor-disk dir IMAGE [--long | --json]
//   vellacor-disk list IMAGE NAME [-o FILE] [--keywords FILE | --os VERSION]
//   vellacor-disk get IMAGE NAME [FILE] [--memory] [--overwrite]
//   vellacor-disk get IMAGE NAME... FOLDER [--memory] [--overwrite]
//   vellacor-disk put IMAGE FILE NAME [--basic | --assembler | --bytes | --load ADDR]
//                     [--keywords FILE | --os VERSION] [--upper] [--system] [-n]
//   vellacor-disk put --each IMAGE FILE... [the same options]
//   vellacor-disk rm IMAGE NAME... [-n]
//   vellacor-disk rename IMAGE NAME NEWNAME [-n]
//   vellacor-disk copy SRC NAME DST [NEWNAME] [-n]
//   vellacor-disk copy SRC NAME... DST [-n]
//   vellacor-disk create IMAGE NAME TRACKS [-n]
//   vellacor-disk label IMAGE TEXT [-n]
//   vellacor-disk dump IMAGE TRACK [-o FILE]
//   vellacor-disk format IMAGE -5|-8 [-n LABEL] [--overwrite] [--dry-run]
//   vellacor-disk convert IMAGE OUT -5|-8 [--overwrite] [-n]
//   vellacor-disk check IMAGE
//
// An image is a raw image of 40 tracks of 2304 bytes (5.25-inch) or 77 of 3840 (8-inch), or
// an HFE file (told by its signature); a changed image is written back in the form it was read
// in, and format and convert write HFE to a name ending in ".hfe". Options may stand anywhere
// after the command; "--" ends them. A long option's value is the next argument or joined by
// "=". -n (--dry-run) says what would change and writes nothing; for format -n is the label
// (as vellacor's) and only --dry-run is a dry run.
//
// A NAME that finds a file (os65d.h: select_files) is a name as the directory holds it, "#N"
// its entry, or a pattern of "*" and "?"; a NAME that a file is given (put, rename, copy's
// NEWNAME, create) is one OS65D can use (parse_file_name). Where several files are meant, get's
// last operand is a folder, made when missing, and each file is written there as the directory
// names it (a character a file name cannot hold as %HH, and the first of a name Windows keeps
// for a device, trailing spaces cut) with the extension
// of its kind: .basic, .assembler, .code, .system or .data; put --each takes each FILE's name
// from its own, the folder and the last extension cut, %HH as the character, in capitals. copy
// of one NAME with a fourth operand that is not a disk image gives the copy that new name.
//
// "-" is standard input where a file or an image is read and standard output where one is
// written; a changed image read from standard input goes to standard output, and the messages
// then go to standard error.
//
// The commands' work on an image in memory is disk/ops.h's, so that the page's Files panel is
// the same code with the same messages. Every change is made in memory and written as a whole
// new image beside the old one, then
// moved over it (platform/platform.h): the old image or the new one, never a mix. Files that
// get and list write go the same way; without a file they go to standard output. A command on
// several files does all of them or none. A command that changes an image holds its lock
// (platform/platform.h's lock_file) from its read to its replace, so that two at once never
// lose a change: the second waits up to 5 s, then fails with a message. A write-protected HFE
// file (its write-allowed byte 0) is never written. get, list -o and dump -o never write the
// image they read, and replace an existing file only with --overwrite.
//
// No put, copy or create writes the directory track but as the directory, nor track 0: an
// entry whose tracks cover the directory track is not written into, and the system's own file
// (its entry from track 0) takes a new file only with --system, on free tracks, its own left
// as they are.
//
// Exit status: 0 when the command did what it says; 1 when check finds a fault; 2 for a usage
// error, a file that cannot be read or written, an image that is not a disk, or a command that
// cannot be done (no such file, a full disk or directory, a name OS65D cannot use, a line
// BASIC could not hold): the image is then untouched. Messages name the file and what is
// wrong, on standard error; what the commands print goes to standard output. Warnings (a put
// over free tracks that hold data, a disk with no BASIC of its own, a line BASIC will keep as
// typed but not run) go to standard error and leave the status 0.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "disk/ops.h"
#include "os65d/os65d.h"
#include "platform/platform.h"

// Runs the tool on its arguments (the program's name left out), with `in` for "-" as an input;
// returns the exit status.
int run_disk(std::span<const NativeChar* const> arguments, std::FILE* in, std::FILE* out,
             std::FILE* err);

// The usage text.
extern const char disk_usage[];

struct DiskCommandLine {
  std::string command;
  std::vector<NativeString> operands;
  bool long_listing = false;  // dir --long
  bool json = false;          // dir --json
  bool memory = false;        // get --memory
  bool each = false;          // put --each
  bool dry_run = false;       // -n, --dry-run
  bool overwrite = false;     // format, convert, get, list and dump --overwrite
  bool system = false;        // put and copy --system: the system's own file may take the file
  bool upper = false;         // put --upper: BASIC text in capitals outside strings
  PutMode put_mode = PutMode::by_name;
  int load_address = -1;
  NativeString output;  // list and dump -o
  bool has_output = false;
  NativeString keywords;  // --keywords
  bool has_keywords = false;
  std::string os_version;  // --os
  bool has_os = false;
  int format_size = 0;  // format and convert: 5 or 8
  std::string label;    // format -n
  bool has_label = false;
};

// Reads the command line; false with the usage error in `error`. `done` is set for --help
// and --version, whose text goes to `out`.
bool parse_disk_command_line(std::span<const NativeChar* const> arguments, DiskCommandLine& line,
                             std::string& error, bool& done, std::FILE* out);
