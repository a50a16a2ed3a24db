// How this platform spells arguments and paths, and the file operations beyond the standard
// streams that the tools need. Everything that differs between a build with narrow (POSIX) and
// wide (Windows) arguments lives behind this header; both tools use it.
//
// Output files are written so that nothing is lost when a run fails or is killed (OutputKind
// below): a regular file is replaced whole or not at all, through a temporary file beside it.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
using NativeChar = wchar_t;
#else
using NativeChar = char;
#endif
using NativeString = std::basic_string<NativeChar>;

// Widens an ASCII literal to a native string.
NativeString native(const char* ascii);
// A path or argument as the bytes that messages show it in (the ANSI code page on Windows).
std::string message_text(const NativeString& text);
// A path or argument that a text file gives in UTF-8, as the platform spells it.
NativeString native_from_utf8(const std::string& text);

std::FILE* open_native(const NativeString& path, const char* mode);
bool remove_native(const NativeString& path);

enum class PathKind { missing, directory, other };
PathKind path_kind(const NativeString& path);

bool is_directory_stream(std::FILE* stream);

// Writes a path into a message as the platform's bytes.
void write_native(std::FILE* stream, const NativeString& path);

// Standard input, standard output and standard error pass their bytes through unchanged.
void use_binary_console();

// Reads a whole file, at most `limit` bytes of it (a longer file yields `limit` bytes, so the
// caller can tell it is too long without holding more). On failure `reason` says why, in the
// system's words. A FIFO is read as its writer writes it; while the read waits (for a writer,
// or for bytes), a non-zero `*interrupt` (a signal's number, set by the tool's handler) gives
// it up with the reason "interrupted".
bool read_file_bounded(const NativeString& path, std::size_t limit,
                       std::vector<std::uint8_t>& bytes, std::string& reason,
                       const volatile std::sig_atomic_t* interrupt = nullptr);

// What an output's name leads to, and so how it is written.
//   file:    a regular file, or a name with nothing behind it. It is written to a new temporary
//            file beside it (in its folder, so that the move is one step), flushed to the disk
//            and then moved over the name: until then the name holds what it held before the
//            run. Where no temporary file can be made (a folder that may not be written, a file
//            system without a free inode) the output fails and the old file stays as it was: it
//            is never written over in place, which a full disk or a killed run would leave half
//            old and half new.
//   stream:  a device, FIFO or socket. It has no contents to lose and cannot be renamed over:
//            it is opened only when its bytes are ready (a FIFO's reader sees one writer and
//            one end), never cut, and written as it is.
//   console: the very file, pipe or terminal that standard output or standard error is, under
//            whatever name (/dev/stdout, or the file the shell sent the output to). It is
//            written through that stream, after what the tool printed there before: opened
//            again it would be cut, or written over from its first byte.
enum class OutputKind { file, stream, console };
OutputKind output_kind(const NativeString& path);
// The console stream (stdout or stderr) that `path` is, or null.
std::FILE* console_stream_of(const NativeString& path);

// True when `path` may be written as open_output_file writes it: a folder is refused; for a
// file a temporary file is made beside it and removed again; a stream is not opened (a FIFO's
// reader would see its end), only its permission looked at. Else `reason` says why, in the
// system's words. For a check before long work; the write itself may still fail.
bool output_path_writable(const NativeString& path, std::string& reason);

// The same-file check of the tools' file arguments: a file by its device and inode (its volume
// and file index on Windows), a name with nothing behind it by its folder's and its own name,
// so that two names of one file (a link, "./x" beside "x") are told to be the same.
struct FileIdentity {
  bool known = false;   // false: neither the file nor its folder can be looked at
  bool stream = false;  // no regular file (a device, FIFO, folder) or the console: not replaced
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  NativeString name;  // for a name with nothing behind it: the name within its folder
};
FileIdentity file_identity(const NativeString& path);
// True when both name the same file that holds bytes (streams are never the same file: their
// bytes are appended, and replace nothing).
bool same_file(const FileIdentity& one, const FileIdentity& two);

// True when `path` names the very regular file open in `stream` (the same device and inode,
// or on Windows the same volume and file index), under whatever name or link.
bool is_same_file(std::FILE* stream, const NativeString& path);

// Temporary files and signals. A tool that a signal may end while it writes (SIGINT, SIGTERM
// or SIGHUP: a Ctrl-C, a CI job's timeout, a closed terminal; on Windows Ctrl-C, Ctrl-Break and
// the console's closing) calls this once at its start: each temporary file of an output being
// written (open_output_file) is then removed before the signal ends the tool, which ends as
// the signal would have ended it. A signal that the tool was started ignoring stays ignored.
// The temporary file is made and put in place (or removed) with those signals held back, so
// that no signal finds it made but not yet known, or moved but still listed.
void remove_temporary_files_on_signals();

// A lock on a file that a tool reads, changes and replaces, held from the read to the replace
// so that two writers of one file never both work from what it held before (the second would
// put back what the first wrote, less its change). On POSIX systems an advisory lock (flock)
// on the file, which every Vellacor tool takes before it reads a file it will replace; on
// Windows, where a file that is open cannot be replaced, a named mutex of the file's full path,
// which the system lets go when its holder ends. A file that is replaced while a writer waits
// for its lock is the new file then, and the lock is taken on it. Readers take no lock: the
// replace is one step.
struct FileLock {
#ifdef _WIN32
  void* handle = nullptr;
#else
  int fd = -1;
#endif
  bool held = false;
};
enum class LockResult {
  locked,  // held; also for a name with no regular file behind it (nothing to lock)
  busy,    // another program held it for all of `wait_seconds`
  failed,  // the file cannot be opened or locked: `reason` says why
};
// Takes the lock on the file at `path`, waiting up to `wait_seconds` for another holder to
// let it go (a non-zero `*interrupt` gives the wait up, as `failed` with "interrupted").
LockResult lock_file(const NativeString& path, double wait_seconds, FileLock& lock,
                     std::string& reason, const volatile std::sig_atomic_t* interrupt = nullptr);
// Lets the lock go (nothing for one not held).
void unlock_file(FileLock& lock);
// How long the tools wait for another writer of a file to finish before they give up.
inline constexpr double lock_wait_seconds = 5;

// An output file being written.
struct OutputFile {
  std::FILE* stream = nullptr;
  OutputKind kind = OutputKind::file;
  NativeString final_path;  // what the output becomes: the given name, or the file a link names
  NativeString temp_path;   // the temporary file of a file output
  bool replace = false;     // the temporary file may replace a file at final_path
  std::string failure;      // why commit_output_file failed, in the system's words
};

enum class OutputOpen {
  opened,
  failed,             // a folder, a stream that cannot be opened, an interrupted wait
  no_temporary_file,  // a file output beside which no temporary file can be made
};
enum class OutputCommit { done, failed, appeared };

// Opens an output as its kind says. `existing` says whether a file is at `path` now; the
// caller has checked that it may be replaced. `may_replace` lets a new output replace a file
// that takes its name while it is written (the -o of vellacor); without it such a file is kept.
// On anything but `opened`, `reason` says why in the system's words. A FIFO's open waits for
// its reader; a non-zero `*interrupt` gives the wait up.
OutputOpen open_output_file(OutputFile& output, const NativeString& path, bool existing,
                            bool may_replace, std::string& reason,
                            const volatile std::sig_atomic_t* interrupt = nullptr);
// Flushes the bytes to the disk and puts the file in place: `appeared` when a new output's
// name was taken by another file meanwhile (nothing is replaced then). On anything but `done`
// the temporary file is gone and `output.failure` says why in the system's words ("No space
// left on device"). A stream is flushed and closed; the console is flushed.
OutputCommit commit_output_file(OutputFile& output);
// Gives the output up: the temporary file is removed; a stream is closed.
void abandon_output_file(OutputFile& output);

// Writes `bytes` to `path` as its kind says (above: a file whole or not at all, a stream as it
// is, the console after what was printed there); an existing file is replaced. False with the
// reason, in the system's words, when it cannot be.
bool write_whole_file(const NativeString& path, std::string_view bytes, std::string& reason,
                      const volatile std::sig_atomic_t* interrupt = nullptr);
