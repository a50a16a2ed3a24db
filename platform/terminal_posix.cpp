// The terminal through POSIX termios (platform/terminal.h). What a signal handler does here is
// async-signal-safe: tcsetattr, write, signal, raise.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/terminal.h"

namespace {

// The mode found, and the texts written around it; set before any handler can run.
struct termios saved_mode;
volatile std::sig_atomic_t raw_now = 0;  // the terminal is in raw mode
char enter_text[128];
std::size_t enter_length = 0;
char leave_text[128];
std::size_t leave_length = 0;
volatile std::sig_atomic_t* quit_flag = nullptr;
volatile std::sig_atomic_t* resized_flag = nullptr;

void write_all(const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

struct termios raw_of(const struct termios& mode) {
  struct termios raw = mode;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Back to the mode found: for the handlers as for terminal_restore.
void restore_now() {
  if (!raw_now) return;
  write_all(leave_text, leave_length);
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_mode);
  raw_now = 0;
}

void on_quit(int number) {
  if (quit_flag != nullptr) *quit_flag = number;
}

void on_resize(int) {
  if (resized_flag != nullptr) *resized_flag = 1;
}

// A crash of the tool: the terminal back, then the signal's own action (a core dump, say).
void on_crash(int number) {
  restore_now();
  signal(number, SIG_DFL);
  raise(number);
}

void on_continue(int);

// A stop from another process (kill -TSTP): the terminal back while the tool is stopped.
void on_stop(int) {
  const bool was_raw = raw_now;
  restore_now();
  signal(SIGTSTP, SIG_DFL);
  // The handler runs with SIGTSTP blocked: let it through, so that the stop comes now.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Going on again (SIGCONT): raw once more, and everything drawn anew.
  signal(SIGTSTP, on_stop);
  if (was_raw) {
    const struct termios raw = raw_of(saved_mode);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    raw_now = 1;
    write_all(enter_text, enter_length);
  }
  on_resize(0);
}

void on_continue(int) {
  on_resize(0);
}

void install(int number, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
}

void restore_at_exit() {
  restore_now();
}

std::size_t keep_text(std::string_view text, char* into, std::size_t room) {
  const std::size_t length = text.size() < room ? text.size() : room;
  std::memcpy(into, text.data(), length);
  return length;
}

}  // namespace

bool terminal_interactive() {
  return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

bool terminal_size(TerminalSize& size) {
  struct winsize window;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0) {
    return false;
  }
  size.columns = window.ws_col;
  size.lines = window.ws_row;
  return true;
}

bool terminal_raw(std::string_view enter, std::string_view leave, std::string& reason) {
  if (raw_now) return true;
  struct termios mode;
  if (tcgetattr(STDIN_FILENO, &mode) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  saved_mode = mode;
  enter_length = keep_text(enter, enter_text, sizeof enter_text);
  leave_length = keep_text(leave, leave_text, sizeof leave_text);
  static bool at_exit = false;
  if (!at_exit) {
    std::atexit(restore_at_exit);
    at_exit = true;
  }
  const struct termios raw = raw_of(mode);
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  raw_now = 1;
  write_all(enter_text, enter_length);
  return true;
}

void terminal_restore() {
  restore_now();
}

TerminalWait terminal_wait(int timeout_ms, std::string& bytes) {
  struct pollfd input {
    STDIN_FILENO, POLLIN, 0
  };
  const int ready = poll(&input, 1, timeout_ms);
  if (ready < 0) return errno == EINTR ? TerminalWait::signal : TerminalWait::closed;
  if (ready == 0) return TerminalWait::timeout;
  char buffer[256];
  const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (got < 0 && errno == EINTR) return TerminalWait::signal;
  if (got <= 0) return TerminalWait::closed;
  bytes.append(buffer, static_cast<std::size_t>(got));
  return TerminalWait::input;
}

bool terminal_write(std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, at, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    at += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

void terminal_watch_signals(volatile std::sig_atomic_t* quit, volatile std::sig_atomic_t* resized) {
  quit_flag = quit;
  resized_flag = resized;
  for (int number : {SIGTERM, SIGHUP, SIGINT}) install(number, on_quit);
  install(SIGWINCH, on_resize);
  install(SIGCONT, on_continue);
  install(SIGTSTP, on_stop);
  for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) install(number, on_crash);
  // A reader of the output that goes away ends the writes, not the tool.
  signal(SIGPIPE, SIG_IGN);
}
