// Helpers for the tests: temporary folders, files, captured consoles and child processes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli.h"

using Bytes = std::vector<std::uint8_t>;

// What vellacor prints as its usage text, and when no load address was given.
extern const char usage_text[];
extern const char load_required[];

// A fresh folder under the system's temporary folder, removed with everything in it.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
  std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

Bytes read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const Bytes& bytes);
// A program of `length` bytes in which neighbouring bytes and tracks differ.
Bytes program_bytes(std::size_t length);

// A console whose two streams are captured in memory.
struct CapturedConsole {
  CapturedConsole();
  ~CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  Console console() const { return Console{out_stream, err_stream}; }
  std::string out();
  std::string err();
  char* out_buffer = nullptr;
  char* err_buffer = nullptr;
  std::size_t out_size = 0;
  std::size_t err_size = 0;
  std::FILE* out_stream;
  std::FILE* err_stream;
};

struct RunOptions {
  std::filesystem::path cwd;
  std::string standard_input;
  bool as_unprivileged_user = false;  // drop root to "nobody" for permission tests
  long file_size_limit = -1;          // RLIMIT_FSIZE for the child, with SIGXFSZ ignored
  long memory_limit = -1;             // RLIMIT_AS for the child, in bytes
  int umask = -1;                     // the child's umask
  std::string launcher;               // a program that runs `program`, such as wine
  // Sends `signal` to the program once its standard output holds `signal_after_output` (or,
  // with `signal_after_ms`, once that long has passed); a program that has not written it
  // within 30 seconds is killed.
  int signal = 0;
  std::string signal_after_output;
  int signal_after_ms = -1;
  // A program still running after this long is killed (status -1); 0: it is waited for.
  int kill_after_ms = 0;
};

inline RunOptions in_folder(const std::filesystem::path& cwd) {
  RunOptions options;
  options.cwd = cwd;
  return options;
}

struct RunResult {
  int status;  // the exit status as a POSIX shell sees it, 0..255; -1 when killed
  std::string out;
  std::string err;
};

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options);

bool running_as_root();

// The long options ("--name") that a text names, such as a usage text.
std::vector<std::string> long_options_in(const std::string& text);

// The files in a folder, sorted by name.
std::vector<std::string> folder_listing(const std::filesystem::path& folder);

// A FIFO (named pipe) at `path`.
void make_fifo(const std::filesystem::path& path);
// Reads a FIFO to its end on a thread of its own, as the program at the other end of a pipe
// does: it waits for a writer, and ends at the end of the first one's bytes.
struct FifoReader {
  explicit FifoReader(const std::filesystem::path& fifo);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  // The bytes read, once the writer has gone; a reader still waiting for one is ended.
  std::string finish();
  std::filesystem::path fifo;
  std::string bytes;
  std::thread thread;
};
// Opens a FIFO for writing once `delay_ms` have passed, on a thread of its own, writes `bytes`
// and closes it; no reader then, it gives up.
struct LateFifoWriter {
  LateFifoWriter(const std::filesystem::path& fifo, int delay_ms, std::string bytes);
  ~LateFifoWriter();
  LateFifoWriter(const LateFifoWriter&) = delete;
  LateFifoWriter& operator=(const LateFifoWriter&) = delete;
  std::thread thread;
};

// Runs a command line through /bin/sh and returns its exit status.
int shell(const std::string& command);
// Runs the Python `script` in `folder` with `argument` (a file there for it to read, such as
// XML for its parser) and gives what it prints; "" when python3 fails.
std::string python_output(const std::filesystem::path& folder, const std::string& script,
                          const std::string& argument);

// A small tmpfs mounted on a fresh folder, unmounted again at the end; `mounted` is false
// where this process may not mount (not root, or no mount namespace rights).
struct TinyFileSystem {
  explicit TinyFileSystem(const std::string& size);
  ~TinyFileSystem();
  TinyFileSystem(const TinyFileSystem&) = delete;
  TinyFileSystem& operator=(const TinyFileSystem&) = delete;
  TempDir dir;
  bool mounted = false;
  std::filesystem::path operator/(const std::string& name) const { return dir.path / name; }
};

// strace as the tests run it, or empty when it is not installed.
std::string strace_program();
// The arguments that run `program` with `arguments` under strace with `inject` (such as
// "fsync:error=EIO"). LeakSanitizer cannot work under ptrace, so a sanitized build's leak
// check is off in the traced program.
std::vector<std::string> traced(const std::string& inject, const std::string& program,
                                const std::vector<std::string>& arguments);
// The same, with the injection only into the calls that use `path` (so that the dynamic
// loader's own reads of a sanitized build are left alone).
std::vector<std::string> traced_on(const std::filesystem::path& path, const std::string& inject,
                                   const std::string& program,
                                   const std::vector<std::string>& arguments);

// True in a build with AddressSanitizer, which cannot run under a small address-space limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitized = true;
#else
inline constexpr bool address_sanitized = false;
#endif
#else
inline constexpr bool address_sanitized = false;
#endif

// The vellacor under test: the one built beside the tests, or the one that the environment
// names in VELLACOR_EXE, run through VELLACOR_LAUNCHER when that is set (wine for the Windows
// build). Tests of what only POSIX systems have skip when a launcher is set.
std::string vellacor_under_test();
bool vellacor_is_foreign();

// The public test data that some tests read (the OS65D 3.2 system disk, the 6502 functional
// test, the single-step suite), from the folder that the build's VELLACOR_TESTDATA_DIR names:
// `name` within it. The tests that need a file of it skip without it, with
// testdata_missing(path) as their reason: what is missing and how to point the build at it.
std::filesystem::path testdata_path(const std::string& name);
std::string testdata_missing(const std::filesystem::path& path);
