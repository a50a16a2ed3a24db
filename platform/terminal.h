// The terminal as a live front end needs it (vellacor-run): its size, raw mode and its undoing,
// keys read with a wait that sleeps, whole writes, and the signals that end the tool, stop it
// or change the terminal's size. Behind this header: POSIX termios (platform/terminal_posix.cpp)
// and the Windows console (platform/terminal_windows.cpp), whose virtual terminal sequences
// (Windows 10 and later) take the same escape sequences as a POSIX terminal.
//
// Restoring: once terminal_raw has changed the terminal, the mode it found is put back by
// terminal_restore, at the tool's exit (whatever path leads there), when a signal ends the tool
// (the handlers of terminal_watch_signals), when one stops it (a SIGTSTP from another process:
// the mode is back while it is stopped, and raw again when it goes on), and when the tool
// itself crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: restored, then the signal's own
// action). With the mode, the `leave` text that terminal_raw was given is written first (the
// escape sequences that undo what the front end set: its colours, the alternate screen, the
// hidden cursor), and after a stop the `enter` text again.
#pragma once

#include <csignal>
#include <string>
#include <string_view>

struct TerminalSize {
  int columns = 0;
  int lines = 0;
};

// True when standard input and standard output are both the terminal (a console).
bool terminal_interactive();
// The terminal's size in character cells; false when it cannot be told.
bool terminal_size(TerminalSize& size);
// Raw mode: each key's bytes as they come, no echo, no line editing, no signals from keys
// (Ctrl-C, Ctrl-Z and Ctrl-\ are bytes like any other), no translation of input; output as it
// is. Then `enter` is written. False with the reason, the terminal unchanged.
bool terminal_raw(std::string_view enter, std::string_view leave, std::string& reason);
// Writes the `leave` text and puts the mode back as terminal_raw found it; nothing when it is
// back already.
void terminal_restore();

// What a wait for keys came to.
enum class TerminalWait {
  input,    // bytes came (`bytes`)
  timeout,  // none within the time
  signal,   // a signal came (terminal_watch_signals' flags say which)
  closed,   // the terminal is gone: its input ended, or cannot be read
};
// Waits at most `timeout_ms` milliseconds (-1: without end) for input, sleeping meanwhile, and
// appends what came to `bytes`.
TerminalWait terminal_wait(int timeout_ms, std::string& bytes);
// Writes all of `bytes` to the terminal (standard output); false when it cannot.
bool terminal_write(std::string_view bytes);

// SIGTERM, SIGHUP and SIGINT (from another process: the keys send none in raw mode) set
// `*quit` to the signal's number; a change of the terminal's size, and the return from a stop,
// set `*resized` to 1. The crash handlers and the stop's are set up here as well.
void terminal_watch_signals(volatile std::sig_atomic_t* quit, volatile std::sig_atomic_t* resized);
