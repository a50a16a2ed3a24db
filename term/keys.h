// The host's keys as vellacor-run reads them from the terminal in raw mode: the bytes each key
// sends, turned into the keys of the machine and the tool's own commands.
//
// One key, Ctrl-] (the byte $1D, which no OSI keyboard can type), begins a command; the key
// after it is the command:
//   q  quit          r  reset: the BREAK key (the RESET line)     p  pause, or go on
//   s  save the disks now        t  type a file                   l  SHIFT LOCK up or down
// and any other key (Ctrl-] again, ESC) goes back to the machine.
//
// For a machine with a keyboard: RETURN (CR, or LF) is RETURN; Backspace and Delete (BS or DEL)
// are RUBOUT; ESC alone is ESC; the escape sequences of the keys that OSI's keyboards do not
// have (the arrows, the function keys: ESC [ ... and ESC O x) and the characters beyond ASCII
// are dropped; every other byte is its key, as --type maps it. For the serial-console system
// every byte but Ctrl-] goes to the serial port as it comes, escape sequences and all: the
// terminal is the console.
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr char command_key = 0x1D;  // Ctrl-]

enum class Command { none, quit, reset, pause, save, type_file, shift_lock };

struct KeyEvent {
  Command command = Command::none;  // none: `key` is a key for the machine
  char key = 0;
};

struct KeyReader {
  bool command_next = false;  // Ctrl-] came: the next key is a command
  int sequence = 0;           // 0; 1: ESC came last; 2: in ESC [ ...; 3: ESC O, one more byte
};

// The events of `bytes`; a sequence or a command cut between two reads goes on in the next.
// An ESC at the end of `bytes` is taken as the ESC key (a key's sequence comes in one read).
std::vector<KeyEvent> read_keys(KeyReader& reader, std::string_view bytes, bool pass_all);

// A line typed at a question of the tool (a file's name): printable characters are added,
// Backspace and Delete take the last character off, Ctrl-U clears the line; RETURN ends it,
// and ESC or Ctrl-] gives the question up. Returns the bytes of `bytes` that it used, and
// `end` says how the line ended, if it did.
enum class LineEnd { editing, done, given_up };
std::size_t edit_line(std::string& line, std::string_view bytes, LineEnd& end);
