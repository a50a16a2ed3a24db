// The host's keys (term/keys.h).
#include "term/keys.h"

namespace {

constexpr char escape = 0x1B;

Command command_of(char c) {
  switch (c) {
    case 'q':
    case 'Q': return Command::quit;
    case 'r':
    case 'R': return Command::reset;
    case 'p':
    case 'P': return Command::pause;
    case 's':
    case 'S': return Command::save;
    case 't':
    case 'T': return Command::type_file;
    case 'l':
    case 'L': return Command::shift_lock;
    default: return Command::none;
  }
}

}  // namespace

// The state lives in `reader`, so a command key or a sequence split between two calls carries on
// in the second. sequence is 0 outside one, 1 after ESC, 2 after ESC [, 3 after ESC O.
std::vector<KeyEvent> read_keys(KeyReader& reader, std::string_view bytes, bool pass_all) {
  std::vector<KeyEvent> events;
  const auto key = [&](char c) { events.push_back({Command::none, c}); };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto byte = static_cast<unsigned char>(c);
    if (reader.command_next) {
      reader.command_next = false;
      const Command command = command_of(c);
      if (command != Command::none) events.push_back({command, 0});
      continue;
    }
    // Tested before pass_all, so commands work in that mode too.
    if (c == command_key) {
      reader.command_next = true;
      reader.sequence = 0;
      continue;
    }
    if (pass_all) {
      key(c);
      continue;
    }
    if (reader.sequence == 1) {
      reader.sequence = 0;
      if (c == '[') {
        reader.sequence = 2;
        continue;
      }
      if (c == 'O') {
        reader.sequence = 3;
        continue;
      }
      // No `continue` here: the byte itself is still handled below, so ESC x gives two events.
      key(escape);  // ESC, then another key
    } else if (reader.sequence == 2) {
      // In ESC [ 1 ; 5 C the digits and the semicolon are below 0x40, and C (0x43) ends it.
      if (byte >= 0x40 && byte <= 0x7E) reader.sequence = 0;  // the sequence's final byte
      continue;
    } else if (reader.sequence == 3) {
      reader.sequence = 0;
      continue;
    }
    if (c == escape) {
      // With no byte after it in this call, ESC is taken as the key itself.
      if (i + 1 == bytes.size()) {
        key(escape);
      } else {
        reader.sequence = 1;
      }
    } else if (c == '\r' || c == '\n') {
      key('\r');
    } else if (c == 0x7F || c == 0x08) {
      key(0x7F);
    } else if (byte < 0x80) {
      key(c);
    }
    // A byte of a character beyond ASCII: no key has it.
  }
  return events;
}

// Returns how many bytes were used, the ending key included, so the caller can go on with the
// rest: "ab", CR, "c" returns 3. Giving up leaves `line` as it stands.
std::size_t edit_line(std::string& line, std::string_view bytes, LineEnd& end) {
  end = LineEnd::editing;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
      end = LineEnd::done;
      return i + 1;
    }
    if (c == 0x1B || c == command_key) {
      end = LineEnd::given_up;
      return i + 1;
    }
    if (c == 0x7F || c == 0x08) {
      // The last character, all of its UTF-8 bytes.
      while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) {
        line.pop_back();
      }
      // Takes the lead byte, or a lone ASCII one: of C3 A9 the loop removed A9 and this removes
      // C3.
      if (!line.empty()) line.pop_back();
    } else if (c == 0x15) {
      line.clear();
    } else if (byte >= 0x20) {
      line.push_back(c);
    }
  }
  return bytes.size();
}
