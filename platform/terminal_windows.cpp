// The terminal as the Windows console (platform/terminal.h): its virtual terminal sequences
// (Windows 10 and later) for the output, which take the escape sequences of a POSIX terminal,
// and its input records for the keys, each key's characters as UTF-8 (with virtual terminal
// input, the keys that have no character, the arrows say, come as the escape sequences a POSIX
// terminal sends). A console that has no virtual terminal sequences is refused by terminal_raw.
// The console's close and break events end the tool as SIGTERM does; Windows has no stop.
#include <windows.h>

#include <csignal>
#include <cstdlib>

#include "platform/terminal.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// SDK headers from before the feature lack this flag, so its documented value is supplied when the
// name is absent.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#ifndef ENABLE_VIRTUAL_TERMINAL_INPUT
#define ENABLE_VIRTUAL_TERMINAL_INPUT 0x0200
#endif

namespace {

// The modes and code pages that terminal_raw found, for restore_now to put back. They mean
// something only while raw_now is true.
DWORD saved_input_mode = 0;
DWORD saved_output_mode = 0;
UINT saved_output_page = 0;
UINT saved_input_page = 0;
bool raw_now = false;
std::string leave_text;
// Both flags belong to the caller of terminal_watch_signals and must outlive the handlers that
// write through them. Until that call they are null, and each use checks for it.
volatile std::sig_atomic_t* quit_flag = nullptr;
volatile std::sig_atomic_t* resized_flag = nullptr;

HANDLE input_handle() {
  return GetStdHandle(STD_INPUT_HANDLE);
}
HANDLE output_handle() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// Must be called right after the failing call, since another Windows call may replace the last
// error. The loop trims the message's tail, so "Access is denied." and its line end become "Access
// is denied". If the lookup fails, the zeroed buffer gives an empty reason.
std::string system_reason() {
  char text[256] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 GetLastError(), 0, text, sizeof text, nullptr);
  std::string reason = text;
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

void restore_now() {
  if (!raw_now) return;
  // Cleared before anything is undone, so a second call, say at exit after terminal_restore, does
  // nothing.
  raw_now = false;
  // Goes out first: the leaving text may hold escape sequences and UTF-8, which the console takes
  // only until the next lines put the old modes and code pages back.
  terminal_write(leave_text);
  SetConsoleMode(input_handle(), saved_input_mode);
  SetConsoleMode(output_handle(), saved_output_mode);
  SetConsoleOutputCP(saved_output_page);
  SetConsoleCP(saved_input_page);
}

void restore_at_exit() {
  restore_now();
}

// Windows calls this on a thread of its own, so it only sets the flag and leaves the work to the
// main loop. TRUE marks the event as handled, which keeps the default handler from ending the
// process on Ctrl+C or Ctrl+Break. After a close event the process ends once this returns, hence
// the sleep.
BOOL WINAPI on_console_event(DWORD event) {
  if (quit_flag != nullptr) *quit_flag = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  // Closing the console leaves a few seconds: the tool ends on its own, its disks saved.
  if (event == CTRL_CLOSE_EVENT) Sleep(5000);
  return TRUE;
}

LONG WINAPI on_crash(EXCEPTION_POINTERS*) {
  restore_now();
  // The exception is passed on, so the system still handles the crash as usual, but with the
  // console readable again.
  return EXCEPTION_CONTINUE_SEARCH;
}

void on_quit(int number) {
  if (quit_flag != nullptr) *quit_flag = number;
}

// A key's character as UTF-8 (a surrogate pair's halves come as two records).
void append_utf8(std::string& bytes, wchar_t c, wchar_t& high) {
  unsigned code = c;
  if (code >= 0xD800 && code < 0xDC00) {
    // The first half of a pair gives no bytes yet; it waits in the caller's variable for the
    // second half.
    high = c;
    return;
  }
  if (code >= 0xDC00 && code < 0xE000) {
    // A second half with no first half before it names no character and is dropped.
    if (high == 0) return;
    // Each half carries 10 bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    code = 0x10000 + ((static_cast<unsigned>(high) - 0xD800) << 10) + (code - 0xDC00);
    high = 0;
  }
  if (code < 0x80) {
    bytes.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    // Two bytes of 5 and 6 bits: 0xE9 becomes C3 A9.
    bytes.push_back(static_cast<char>(0xC0 | code >> 6));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    // Three bytes of 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
    bytes.push_back(static_cast<char>(0xE0 | code >> 12));
    bytes.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    // Four bytes, reached only through a joined pair: 0x1F600 becomes F0 9F 98 80.
    bytes.push_back(static_cast<char>(0xF0 | code >> 18));
    bytes.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
    bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

bool terminal_interactive() {
  DWORD mode = 0;
  // GetConsoleMode fails on a pipe or a file, so redirecting either side gives false.
  return GetConsoleMode(input_handle(), &mode) && GetConsoleMode(output_handle(), &mode);
}

bool terminal_size(TerminalSize& size) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(output_handle(), &info)) return false;
  // The window's edges are inclusive, hence the 1: Left 0 and Right 79 are 80 columns. The window
  // is measured, not the scrollback buffer, which can be far taller.
  size.columns = info.srWindow.Right - info.srWindow.Left + 1;
  size.lines = info.srWindow.Bottom - info.srWindow.Top + 1;
  return size.columns > 0 && size.lines > 0;
}

bool terminal_raw(std::string_view enter, std::string_view leave, std::string& reason) {
  // Already raw: the saved modes must not be overwritten with the raw ones. The new enter and
  // leave texts are ignored.
  if (raw_now) return true;
  if (!GetConsoleMode(input_handle(), &saved_input_mode) ||
      !GetConsoleMode(output_handle(), &saved_output_mode)) {
    reason = system_reason();
    return false;
  }
  const DWORD output_mode = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
  if (!SetConsoleMode(output_handle(), output_mode)) {
    reason = "this console has no virtual terminal sequences (Windows 10 or later has them)";
    return false;
  }
  // The mode is replaced whole, so line editing, echo and processed input go off: Ctrl+C then
  // arrives as a character, not as an event. Window input asks for the size records that
  // terminal_wait reads.
  if (!SetConsoleMode(input_handle(), ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_WINDOW_INPUT)) {
    // Read before the output mode is put back, as that call could change the last error.
    reason = system_reason();
    SetConsoleMode(output_handle(), saved_output_mode);
    return false;
  }
  saved_output_page = GetConsoleOutputCP();
  saved_input_page = GetConsoleCP();
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  // Copied, because the caller's view may be gone by the time the console is restored.
  leave_text = leave;
  // Registered once, however often the console goes raw and back.
  static bool at_exit = false;
  if (!at_exit) {
    std::atexit(restore_at_exit);
    at_exit = true;
  }
  raw_now = true;
  terminal_write(enter);
  return true;
}

void terminal_restore() {
  restore_now();
}

TerminalWait terminal_wait(int timeout_ms, std::string& bytes) {
  const DWORD waited = WaitForSingleObject(
      input_handle(), timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
  // Looked at before the wait's own result, so a request to quit wins over keys and timeouts.
  if (quit_flag != nullptr && *quit_flag != 0) return TerminalWait::signal;
  if (waited == WAIT_TIMEOUT) return TerminalWait::timeout;
  if (waited != WAIT_OBJECT_0) return TerminalWait::closed;
  // At most 64 records are taken at a time; more stay in the console's queue for the next call.
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!ReadConsoleInputW(input_handle(), records, 64, &count)) return TerminalWait::closed;
  bool any = false;
  wchar_t high = 0;
  for (DWORD i = 0; i < count; ++i) {
    const INPUT_RECORD& record = records[i];
    if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
      if (resized_flag != nullptr) *resized_flag = 1;
    } else if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
               record.Event.KeyEvent.uChar.UnicodeChar != 0) {
      // A key held down can come as one record with a count, so its character is added that many
      // times.
      for (WORD n = 0; n < record.Event.KeyEvent.wRepeatCount; ++n) {
        append_utf8(bytes, record.Event.KeyEvent.uChar.UnicodeChar, high);
      }
      any = true;
    }
  }
  if (any) return TerminalWait::input;
  // Keys win over a resize, whose flag stays set here for the caller to see. Records of no
  // interest, such as a key's release, also end the wait, so timeout can be returned before
  // timeout_ms has passed.
  return resized_flag != nullptr && *resized_flag ? TerminalWait::signal : TerminalWait::timeout;
}

bool terminal_write(std::string_view bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = left > 65536 ? 65536 : static_cast<DWORD>(left);
    // A write may take only part of the chunk, and the loop goes on from there. One that takes
    // nothing counts as a failure, or the loop would never end.
    if (!WriteFile(output_handle(), at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

void terminal_watch_signals(volatile std::sig_atomic_t* quit, volatile std::sig_atomic_t* resized) {
  quit_flag = quit;
  resized_flag = resized;
  SetConsoleCtrlHandler(on_console_event, TRUE);
  std::signal(SIGTERM, on_quit);
  std::signal(SIGINT, on_quit);
  SetUnhandledExceptionFilter(on_crash);
}
