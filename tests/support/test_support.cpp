/*
 * Lets tests run a program as a child process and check what it prints, returns and leaves in a
 * folder. run_program() passes input and output through capture files in the working folder and
 * applies limits, signals and a change of user around the exec. The words from traced() or
 * traced_on() are the arguments for running strace that way. The temporary folder, console, FIFO
 * and mount types each hold a resource that their destructor gives back, so they must outlive its
 * use.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

const char usage_text[] =
    "Usage: Vellacor -[leo58] infile [outfile]\r\n"
    "       Create OSI booting disk image from infile\r\n"
    "       Infile is expected to be 6502 OSI executable\r\n"
    "       -5 create 5.25\" disk image\r\n"
    "       -8 create 8\" disk image\r\n"
    "       -lxxxx specify load (target) address in hex for included file\r\n"
    "       -exxxx specify execution address in hex for included file\r\n"
    "       -n\"DiskName\" 6 chars per line disk label for OS65D Dir\r\n"
    "       -o overwrite existing output file\r\n"
    " (ver 1.0)\r\n";
const char load_required[] = "Error: -lxxxx Load Address Required\r\n";

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "vellacor-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in place, so it needs the string's own writable
  // buffer.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
  // Tests that drop root to an ordinary user work in here too.
  fs::permissions(path, fs::perms::all);
}

TempDir::~TempDir() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// A file that cannot be opened reads as empty. The polling in run_program() relies on this, since
// the child may not have created its output file yet.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes program_bytes(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    // Each byte is 7 more than the last, or 20 more where i / 2045 steps up, modulo 256. The
    // values start 1, 8, 15; byte 2044 is 229 and byte 2045 is 249.
    bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 2045 * 13 + 1) & 0xFF);
  }
  return bytes;
}

// open_memstream keeps the addresses of the buffer and size members and updates them later, so the
// object must stay where it is. The buffers are declared before the streams, so their initial null
// values cannot overwrite what it stores.
CapturedConsole::CapturedConsole()
    : out_stream(open_memstream(&out_buffer, &out_size)),
      err_stream(open_memstream(&err_buffer, &err_size)) {}

CapturedConsole::~CapturedConsole() {
  // Closing a stream can still move its buffer, so the buffers are freed only afterwards; they
  // belong to the caller of open_memstream.
  std::fclose(out_stream);
  std::fclose(err_stream);
  std::free(out_buffer);
  std::free(err_buffer);
}

std::string CapturedConsole::out() {
  // The buffer pointer and size are valid only after a flush. The stream stays open, so a later
  // call returns the earlier text as well.
  std::fflush(out_stream);
  return std::string(out_buffer, out_size);
}

std::string CapturedConsole::err() {
  std::fflush(err_stream);
  return std::string(err_buffer, err_size);
}

namespace {

// Reads up to the end or the first error, so a descriptor of -1 gives an empty string. The caller
// closes `fd`.
std::string slurp_fd(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  return text;
}

}  // namespace

bool running_as_root() {
  return geteuid() == 0;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
  // The child opens these paths after its chdir, so `cwd` must be absolute. The names are fixed,
  // so two runs at once need separate folders.
  const fs::path out_path = options.cwd / ".captured-stdout";
  const fs::path err_path = options.cwd / ".captured-stderr";
  const fs::path in_path = options.cwd / ".captured-stdin";
  write_file(in_path, Bytes(options.standard_input.begin(), options.standard_input.end()));

  std::vector<char*> argv;
  // With a launcher, that is what gets executed and `program` becomes its first argument. execv
  // does not search PATH, so whichever comes first must be a path.
  if (!options.launcher.empty()) argv.push_back(const_cast<char*>(options.launcher.c_str()));
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    if (chdir(options.cwd.c_str()) != 0) _exit(127);
    // Standard input is a pipe, as from `cat file |`, so the tool cannot seek in it.
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) _exit(127);
    // A process of its own feeds the pipe, because input larger than the pipe's capacity would
    // block the child before it reached the exec.
    const pid_t feeder = fork();
    if (feeder == 0) {
      // If the feeder kept the read end, its write would block forever once the tool stopped
      // reading.
      close(pipe_ends[0]);
      const int in = open(in_path.c_str(), O_RDONLY);
      std::string data = slurp_fd(in);
      size_t done = 0;
      while (done < data.size()) {
        const ssize_t n = write(pipe_ends[1], data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      _exit(0);
    }
    // The tool sees the end of its input only when each copy of the write end is closed, this one
    // included.
    close(pipe_ends[1]);
    dup2(pipe_ends[0], 0);
    close(pipe_ends[0]);
    // The capture files are opened before the umask and the user change, so neither affects
    // whether they can be created or written.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    if (options.file_size_limit >= 0) {
      // An ignored signal stays ignored across the exec, so a write past the limit fails with
      // EFBIG instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                         static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (options.memory_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.memory_limit),
                         static_cast<rlim_t>(options.memory_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.umask >= 0) umask(static_cast<mode_t>(options.umask));
    if (options.as_unprivileged_user && geteuid() == 0) {
      // The group goes first: once the user is no longer root, setgid would be refused.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(127);
    }
    execv(argv[0], argv.data());
    // Reached only when the exec fails. The test then sees status 127, as it does for a failed
    // step of the setup above.
    _exit(127);
  }
  int status = 0;
  if (options.signal != 0 || options.kill_after_ms > 0) {
    // Watch the output until the text shows (or the time comes), then signal. A program that
    // never writes it, or does not end within 30 s of the signal, is killed; so is one still
    // running at its deadline.
    int sent_at_ms = options.signal != 0 ? -1 : 0;
    // waitpid returns 0 while the child runs and fills `status` when it ends. The time is counted
    // in sleeps of 5 ms, so real time runs somewhat longer.
    for (int waited_ms = 0; waitpid(child, &status, WNOHANG) == 0; waited_ms += 5) {
      if (sent_at_ms < 0) {
        const Bytes out = read_file(out_path);
        const bool due =
            options.signal_after_ms >= 0
                ? waited_ms >= options.signal_after_ms
                : std::string(out.begin(), out.end()).find(options.signal_after_output) !=
                      std::string::npos;
        if (due) {
          kill(child, options.signal);
          sent_at_ms = waited_ms;
        }
      }
      // The 30 s count from the signal, or from the start while it is unsent: sent at 200 ms, the
      // kill comes after 30,200 ms. The loop goes on after a kill, so that the next waitpid
      // collects the child.
      if (waited_ms - (sent_at_ms < 0 ? 0 : sent_at_ms) > 30'000) kill(child, SIGKILL);
      if (options.kill_after_ms > 0 && waited_ms > options.kill_after_ms) kill(child, SIGKILL);
      usleep(5000);
    }
  } else {
    waitpid(child, &status, 0);
  }
  // The feeder may outlive the tool when the tool stops reading early; it is reaped by init.
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const int out_fd = open(out_path.c_str(), O_RDONLY);
  const int err_fd = open(err_path.c_str(), O_RDONLY);
  result.out = slurp_fd(out_fd);
  result.err = slurp_fd(err_fd);
  close(out_fd);
  close(err_fd);
  // Without this the capture files would show up in a folder_listing() of `cwd`.
  fs::remove(out_path);
  fs::remove(err_path);
  fs::remove(in_path);
  return result;
}

std::vector<std::string> long_options_in(const std::string& text) {
  std::vector<std::string> options;
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  // "--out-file=X" gives "--out-file", as a name ends at the first character that is neither a
  // lower-case letter nor a hyphen. Trailing hyphens are cut, and in "----foo" the match at 2 is
  // refused because a hyphen stands before it.
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && (lower(text[end]) || text[end] == '-')) ++end;
    while (end > at + 2 && text[end - 1] == '-') --end;
    if (end > at + 2 && lower(text[at + 2]) && (at == 0 || text[at - 1] != '-')) {
      options.push_back(text.substr(at, end - at));
    }
  }
  // unique drops only neighbouring duplicates, so the sort must come first.
  std::sort(options.begin(), options.end());
  options.erase(std::unique(options.begin(), options.end()), options.end());
  return options;
}

void make_fifo(const fs::path& path) {
  if (mkfifo(path.c_str(), 0666) != 0) throw std::runtime_error("mkfifo failed");
}

FifoReader::FifoReader(const fs::path& path) : fifo(path) {
  // The open blocks until a writer comes. The thread fills `bytes` through `this`, so `bytes` may
  // be read only after the join in finish().
  thread = std::thread([this] {
    const int fd = open(fifo.c_str(), O_RDONLY);
    if (fd < 0) return;
    bytes = slurp_fd(fd);
    close(fd);
  });
  // The reader is at its open before the writer comes, as a reader started first is.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

std::string FifoReader::finish() {
  // A second call, such as the destructor's after a test's own, finds the thread joined and just
  // returns the bytes.
  if (!thread.joinable()) return bytes;
  // A reader that no writer came to is still in its open: a writer that writes nothing ends
  // it.
  for (int tries = 0; tries < 20; ++tries) {
    // Without O_NONBLOCK this open would hang once the reader is done; with it, the open fails
    // when nobody has the FIFO open for reading.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) break;  // no reader is waiting: it is reading, or done
    close(fd);
    usleep(10'000);
  }
  thread.join();
  return bytes;
}

FifoReader::~FifoReader() {
  finish();
}

LateFifoWriter::LateFifoWriter(const fs::path& fifo, int delay_ms, std::string bytes) {
  // Captured by value, because the thread runs on after the constructor's parameters are gone.
  thread = std::thread([fifo, delay_ms, bytes] {
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    // With no reader this fails at once instead of waiting, so the join in the destructor cannot
    // hang here.
    const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    if (write(fd, bytes.data(), bytes.size()) < 0) {
      // Nothing more to do: the reader has gone.
    }
    close(fd);
  });
}

LateFifoWriter::~LateFifoWriter() {
  thread.join();
}

std::vector<std::string> folder_listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string python_output(const fs::path& folder, const std::string& script,
                          const std::string& argument) {
  write_file(folder / "read.py", Bytes(script.begin(), script.end()));
  // Folder and argument stand in single quotes, so neither may contain one. read.py and parsed.txt
  // stay behind in the folder.
  if (shell("cd '" + folder.string() + "' && python3 read.py '" + argument + "' > parsed.txt") !=
      0) {
    return {};
  }
  const Bytes printed = read_file(folder / "parsed.txt");
  return std::string(printed.begin(), printed.end());
}

TinyFileSystem::TinyFileSystem(const std::string& size) {
  // The mount hides the folder's own permissions, so the mode is given again for tests that run as
  // an ordinary user.
  const std::string options = "size=" + size + ",mode=0777";
  mounted = mount("tmpfs", dir.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TinyFileSystem::~TinyFileSystem() {
  // This runs before the destructor of `dir`, so the folder is unmounted before it is removed.
  // MNT_DETACH works even while files in it are open.
  if (mounted) umount2(dir.path.c_str(), MNT_DETACH);
}

std::string strace_program() {
  for (const char* candidate : {"/usr/bin/strace", "/bin/strace"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return {};
}

std::vector<std::string> traced(const std::string& inject, const std::string& program,
                                const std::vector<std::string>& arguments) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan != nullptr && *asan != 0 ? std::string(asan) + ":" : "";
  // Later options override earlier ones, so this goes last: "abort_on_error=1" becomes
  // "abort_on_error=1:detect_leaks=0".
  asan_options += "detect_leaks=0";
  // The trace goes to /dev/null to keep it out of the captured standard error, and -E sets the
  // variable for the traced program. strace's own path is not among the words.
  std::vector<std::string> words{"-f",   "-qq",
                                 "-o",   "/dev/null",
                                 "-E",   "ASAN_OPTIONS=" + asan_options,
                                 "-e",   "inject=" + inject,
                                 program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

std::vector<std::string> traced_on(const fs::path& path, const std::string& inject,
                                   const std::string& program,
                                   const std::vector<std::string>& arguments) {
  std::vector<std::string> words = traced(inject, program, arguments);
  const std::vector<std::string> only{"-P", fs::absolute(path).string()};
  // strace takes its options only before the program's name, so these go to the front.
  words.insert(words.begin(), only.begin(), only.end());
  return words;
}

std::string vellacor_under_test() {
  const char* named = std::getenv("VELLACOR_EXE");
  // A variable that is set but empty counts as not set.
  return named != nullptr && *named != 0 ? named : VELLACOR_BINARY;
}

bool vellacor_is_foreign() {
  // Only reports that a launcher is set; run_program() uses the one in its options and does not
  // read this variable.
  const char* launcher = std::getenv("VELLACOR_LAUNCHER");
  return launcher != nullptr && *launcher != 0;
}

std::filesystem::path testdata_path(const std::string& name) {
  return std::filesystem::path(VELLACOR_TESTDATA_DIR) / name;
}

std::string testdata_missing(const std::filesystem::path& path) {
  return path.string() +
         " is not there: this test needs the public test data (see \"What skips, and the test "
         "data\" in the README); "
         "configure the build with -DVELLACOR_TESTDATA_DIR=FOLDER to point at it";
}
