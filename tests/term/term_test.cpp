// vellacor-run's parts, each alone: the character table (and the manual page's copy of it), the
// picture and its updates, the keys, the pacing.
#include <gtest/gtest.h>

#include <set>

#include "term/characters.h"
#include "term/display.h"
#include "term/keys.h"
#include "term/pace.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The code point of one UTF-8 character, or -1 when the text is not one.
long code_point(std::string_view text) {
  // The glyph count is tested first, so a text of several characters gives -1 and never a code
  // made from its joined bytes.
  const std::vector<std::string_view> glyphs = text_glyphs(text);
  if (glyphs.size() != 1) return -1;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (text.size() == 1) return byte(0) < 0x80 ? byte(0) : -1;
  // The lead byte keeps the bits below its length marker: the mask is 0x1F for two bytes, 0x0F for
  // three, 0x07 for four. The heart, E2 99 A5, starts as 2, becomes 0x99 with the second byte and
  // 0x2665 with the third.
  long code = byte(0) & (0x7F >> text.size());
  for (std::size_t i = 1; i < text.size(); ++i) {
    if ((byte(i) & 0xC0) != 0x80) return -1;
    code = code << 6 | (byte(i) & 0x3F);
  }
  return code;
}

TEST(Characters, EachCodeIsOneCharacterOfOneCell) {
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const long unicode = code_point(osi_character(c, CharacterSet::unicode));
    // This bound also catches the -1 that code_point gives for a glyph that is not one whole
    // character.
    EXPECT_GE(unicode, 0x20) << code;
    // Not a character that terminals draw two cells wide (CJK, the emoji of U+1F000 on).
    EXPECT_TRUE(unicode < 0x1100 || (unicode >= 0x2000 && unicode < 0x2E80)) << code;
    const std::string_view ascii = osi_character(c, CharacterSet::ascii);
    // An assertion that ends the test, because the next line reads the first character and an
    // empty glyph has none.
    ASSERT_EQ(ascii.size(), 1u) << code;
    EXPECT_TRUE(ascii[0] >= 0x20 && ascii[0] < 0x7F) << code;
  }
  // ASCII is itself in both, and the division sign is at $7F.
  for (int code = 0x20; code < 0x7F; ++code) {
    const std::string self(1, static_cast<char>(code));
    EXPECT_EQ(osi_character(static_cast<std::uint8_t>(code), CharacterSet::unicode), self);
    EXPECT_EQ(osi_character(static_cast<std::uint8_t>(code), CharacterSet::ascii), self);
  }
  EXPECT_EQ(osi_character(0x7F, CharacterSet::unicode), "÷");
  EXPECT_EQ(osi_character(0x10, CharacterSet::unicode), "↑");
  EXPECT_EQ(osi_character(0xA0, CharacterSet::unicode), "█");
  EXPECT_EQ(osi_character(0xE7, CharacterSet::unicode), "♥");
}

// The manual page's table, sixteen codes a line ("$80 \[u2581] ..."), decoded from roff.
std::vector<std::string> manual_table(const std::string& page, std::size_t& at) {
  // Rows are gathered in order from $00 to $F0, so an entry's index is its code. `at` is both
  // input and result: it stays in the last row found, and a second call goes on to the next table
  // in the page. A missing row ends the search with a short table and `at` at npos, which the
  // caller's size check turns into a failure.
  std::vector<std::string> table;
  for (int row = 0; row < 16; ++row) {
    char prefix[8];
    std::snprintf(prefix, sizeof prefix, "\n$%X0 ", row);
    at = page.find(prefix, at);
    if (at == std::string::npos) return table;
    // The prefix is five characters: the newline, the dollar sign, the row's hex digit, a zero and
    // a space. The newline that ends this row is not consumed, because the search for the next
    // prefix has to match it.
    at += 5;
    const std::size_t end = page.find('\n', at);
    std::string line = page.substr(at, end - at);
    for (std::size_t i = 0; i < line.size();) {
      std::string entry(1, ' ');
      // An escaped space stands for the space character itself. It has to be recognised before the
      // split at spaces, which would otherwise cut it after the backslash; `entry` already holds
      // the space.
      if (line.compare(i, 2, "\\ ") == 0) {
        i += 2;
      } else {
        const std::size_t space = line.find(' ', i);
        std::string token =
            line.substr(i, space == std::string::npos ? std::string::npos : space - i);
        i = space == std::string::npos ? line.size() : space;
        const std::pair<std::string_view, char> escapes[] = {
            {"\\e", '\\'},  {"\\-", '-'},   {"\\(ga", '`'}, {"\\(aq", '\''},
            {"\\(ti", '~'}, {"\\(ha", '^'}, {"\\(dq", '"'}, {"\\&.", '.'}};
        entry = token;
        for (const auto& [roff, text] : escapes) {
          if (token == roff) entry.assign(1, text);
        }
        if (token.starts_with("\\[u")) {
          // The digits lie between the three characters of the opening and the closing bracket,
          // hence the size less 4: \[u2581] is 8 characters and leaves the 4 digits 2581.
          const unsigned long code = std::stoul(token.substr(3, token.size() - 4), nullptr, 16);
          entry.clear();
          // The code is written as UTF-8 so that it compares equal to the bytes osi_character
          // gives: two bytes below 0x800 (0xF7 becomes C3 B7), three from there on (0x2588 becomes
          // E2 96 88).
          if (code < 0x800) {
            entry += static_cast<char>(0xC0 | code >> 6);
            entry += static_cast<char>(0x80 | (code & 0x3F));
          } else {
            entry += static_cast<char>(0xE0 | code >> 12);
            entry += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            entry += static_cast<char>(0x80 | (code & 0x3F));
          }
        }
      }
      table.push_back(entry);
      // Just one separator is skipped.
      if (i < line.size() && line[i] == ' ') ++i;
    }
  }
  return table;
}

TEST(Characters, TheManualPageGivesTheTable) {
  const Bytes bytes = read_file(fs::path(VELLACOR_SOURCE_DIR) / "man/vellacor-run.1");
  const std::string page(bytes.begin(), bytes.end());
  // The search starts at the section's heading, so a line elsewhere above it that looks like a row
  // is not taken for one.
  std::size_t at = page.find(".SH CHARACTERS");
  ASSERT_NE(at, std::string::npos);
  // The order matters: `at` runs on from one table to the next, so the page must give the Unicode
  // table first and the ASCII one after it.
  for (const CharacterSet set : {CharacterSet::unicode, CharacterSet::ascii}) {
    const std::vector<std::string> table = manual_table(page, at);
    ASSERT_EQ(table.size(), 256u);
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(table[static_cast<std::size_t>(code)],
                osi_character(static_cast<std::uint8_t>(code), set))
          << "code " << code;
    }
  }
}

// A C1P's screen of 32x32 with `text` at line 4, column 5: the first cell a TV shows.
Screen c1p_screen(const std::string& text) {
  Screen screen;
  screen.columns = 32;
  screen.lines = 32;
  screen.cells.assign(32 * 32, ' ');
  std::copy(text.begin(), text.end(), screen.cells.begin() + 4 * 32 + 5);
  screen.visible = ScreenWindow{5, 4, 24, 24, 4, 3};
  return screen;
}

// `shown` stands for what the terminal holds. frame_update returns the bytes that turn it into the
// new frame and brings `shown` up to date, so each expectation below depends on the updates before
// it.
TEST(Display, TheScreenTheStatusLineAndOnlyWhatChanged) {
  const ScreenView view;
  Frame shown;
  const Frame first = compose_frame(c1p_screen("HI\xE7"), view, "C1P  1.00x", 80, 30);
  EXPECT_EQ(first.cells[0].glyph, "H");
  EXPECT_EQ(first.cells[2].glyph, "♥");
  // The status line is the last of the 30 lines, so its cells begin at 29 * 80.
  EXPECT_EQ(first.cells[29 * 80].glyph, "C");
  EXPECT_TRUE(first.cells[29 * 80 + 79].inverse) << "the status line across the width";
  const std::string all = frame_update(shown, first);
  EXPECT_TRUE(all.starts_with("\x1b[0m\x1b[2J")) << "a first frame clears the terminal";
  EXPECT_NE(all.find("\x1b[1;1H\x1b[0mHI♥"), std::string::npos) << all;
  EXPECT_EQ(frame_update(shown, first), "") << "nothing changed: nothing written";
  // One cell changes: the cursor goes there and writes it, and nothing else.
  const Frame second = compose_frame(c1p_screen("HO\xE7"), view, "C1P  1.00x", 80, 30);
  // Cursor positions in the escape sequences count from 1: the changed cell has index 1 and is
  // addressed as column 2.
  EXPECT_EQ(frame_update(shown, second), "\x1b[1;2H\x1b[0mO\x1b[0m");
  // A character beyond ASCII moves the cursor again after it, whatever width it drew.
  const Frame third = compose_frame(c1p_screen("\xE7\xE7"
                                               "A"),
                                    view, "C1P  1.00x", 80, 30);
  EXPECT_EQ(frame_update(shown, third), "\x1b[1;1H\x1b[0m♥\x1b[1;2H♥\x1b[1;3HA\x1b[0m");
  // A resized terminal is drawn anew.
  const Frame wider = compose_frame(c1p_screen("HI"), view, "C1P", 81, 30);
  EXPECT_TRUE(frame_update(shown, wider).starts_with("\x1b[0m\x1b[2J"));
}

// The size needed is the visible window plus one status line: 24 by 24 becomes 24x25, so a
// terminal of 24 lines is one short although it is wide enough.
TEST(Display, ATerminalTooSmallIsToldSo) {
  const Frame frame = compose_frame(c1p_screen("HI"), ScreenView{}, "C1P", 40, 24);
  std::string text;
  for (const Cell& cell : frame.cells) text += cell.glyph;
  EXPECT_NE(text.find("The terminal is 40x24;"), std::string::npos);
  EXPECT_NE(text.find("this screen needs 24x25:"), std::string::npos);
  EXPECT_EQ(text.find("HI"), std::string::npos) << "no garbled screen";
  // The whole of video RAM needs more.
  const Frame whole = compose_frame(c1p_screen("HI"), ScreenView{true}, "C1P", 31, 40);
  text.clear();
  for (const Cell& cell : whole.cells) text += cell.glyph;
  EXPECT_NE(text.find("this screen needs 32x33:"), std::string::npos);
}

TEST(Display, TheColoursOfTheC2C4AndPlainAscii) {
  Screen screen;
  screen.columns = 64;
  screen.lines = 32;
  screen.cells.assign(64 * 32, 0xA0);
  screen.visible = ScreenWindow{0, 0, 64, 32, 2, 3};
  screen.colour = true;
  screen.colours.assign(64 * 32, 0x0E);  // 7: no colour
  // The low bit of a colour byte is inverse and the three bits above it the colour, which is added
  // to 30 for the terminal: 0x02 is colour 1 and gives 31, 0x09 is colour 4 with inverse and gives
  // 34. Colour 7 gives 0, the terminal's own.
  screen.colours[0] = 0x02;              // red
  screen.colours[1] = 0x09;              // blue, inverse
  Frame frame = compose_frame(screen, ScreenView{}, "", 64, 33);
  EXPECT_EQ(frame.cells[0].colour, 31);
  EXPECT_FALSE(frame.cells[0].inverse);
  EXPECT_EQ(frame.cells[1].colour, 34);
  EXPECT_TRUE(frame.cells[1].inverse);
  EXPECT_EQ(frame.cells[2].colour, 0);
  // A blank frame of the same size, so that the update starts with the first cell and not with the
  // clearing of a resized terminal.
  Frame shown = frame_new(64, 33);
  // The length is in bytes: 6 and 7 for the first cell's two sequences, 3 for its block, then 6, 9
  // and 3 for the second.
  EXPECT_EQ(frame_update(shown, frame).substr(0, 34), "\x1b[1;1H\x1b[0;31m█\x1b[1;2H\x1b[0;34;7m█");
  // Colour off (NO_COLOR), and ASCII.
  ScreenView plain;
  plain.colour = false;
  plain.characters = CharacterSet::ascii;
  frame = compose_frame(screen, plain, "", 64, 33);
  EXPECT_EQ(frame.cells[0].colour, 0);
  EXPECT_EQ(frame.cells[0].glyph, "#");
}

struct KeysCase {
  const char* name;
  std::string bytes;
  bool serial;
  std::string keys;               // the machine's keys, in order
  std::vector<Command> commands;  // and the commands
};

// Keys and commands are compared as two separate lists, so a case does not check how they
// interleave. In the case of Ctrl-] and another key, the second Ctrl-] and the x each end the
// command begun before them and type nothing, which leaves only the k.
TEST(Keys, BytesToKeysAndCommands) {
  // Some literals are split because a hex escape takes in every hex digit after it: \xA9 followed
  // directly by e would be read as one escape.
  const KeysCase cases[] = {
      {"letters and RETURN", "ab1\r", false, "ab1\r", {}},
      {"a line feed is RETURN", "x\n", false, "x\r", {}},
      {"Backspace and Delete are RUBOUT", "\x08\x7F", false, "\x7F\x7F", {}},
      {"ESC alone", "\x1B", false, "\x1B", {}},
      {"ESC and a key", "\x1BQ", false, "\x1BQ", {}},
      {"the arrows' sequences are dropped", "\x1B[A\x1B[1;5Cz\x1BOPy", false, "zy", {}},
      {"beyond ASCII is dropped",
       "\xC3\xA9"
       "e",
       false,
       "e",
       {}},
      {"a command", "a\x1Dqb", false, "ab", {Command::quit}},
      {"every command",
       "\x1Dr\x1Dp\x1Ds\x1Dt\x1Dl\x1DQ",
       false,
       "",
       {Command::reset, Command::pause, Command::save, Command::type_file, Command::shift_lock,
        Command::quit}},
      {"Ctrl-] and another key go back", "\x1D\x1D\x1Dxk", false, "k", {}},
      {"the serial console takes every byte", "\x1B[A\x08\xC3", true, "\x1B[A\x08\xC3", {}},
      {"and the command key", "a\x1Dq", true, "a", {Command::quit}},
  };
  for (const KeysCase& c : cases) {
    // A new reader for each case, since it keeps unfinished input between calls and would carry it
    // into the next case.
    KeyReader reader;
    std::string keys;
    std::vector<Command> commands;
    for (const KeyEvent& event : read_keys(reader, c.bytes, c.serial)) {
      if (event.command == Command::none) {
        keys.push_back(event.key);
      } else {
        commands.push_back(event.command);
      }
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(commands, c.commands) << c.name;
  }
}

// The same reader must serve successive reads: it remembers the open sequence, so the B ends an
// arrow key and is not typed. A command key at the end of a read likewise waits for its letter.
TEST(Keys, ASequenceOrACommandCutBetweenReads) {
  KeyReader reader;
  EXPECT_TRUE(read_keys(reader, "\x1B[", false).empty());
  const std::vector<KeyEvent> rest = read_keys(reader, "Bk", false);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].key, 'k');
  EXPECT_TRUE(read_keys(reader, "\x1D", false).empty());
  const std::vector<KeyEvent> command = read_keys(reader, "p", false);
  ASSERT_EQ(command.size(), 1u);
  EXPECT_EQ(command[0].command, Command::pause);
}

TEST(Keys, ALineTypedAtAQuestion) {
  std::string line;
  LineEnd end;
  // The result is the number of bytes used: eight characters, the Delete that takes off the e, and
  // the d make 10. The line is kept between calls and edited further.
  EXPECT_EQ(edit_line(line,
                      "disk.65e\x7F"
                      "d",
                      end),
            10u);
  EXPECT_EQ(end, LineEnd::editing);
  EXPECT_EQ(line, "disk.65d");
  // Four bytes are used: two of the accented letter, the Delete and the RETURN. What follows the
  // RETURN is left to the caller.
  EXPECT_EQ(edit_line(line, "\xC3\xA9\x7F\rrest", end), 4u) << "the rest is not the line's";
  EXPECT_EQ(end, LineEnd::done);
  EXPECT_EQ(line, "disk.65d") << "a character beyond ASCII taken off whole";
  // The byte 0x15 empties the line before the x is added. Giving up leaves the text in place, so a
  // caller has to look at `end` and not at the line.
  EXPECT_EQ(edit_line(line, "\x15x\x1B", end), 3u);
  EXPECT_EQ(end, LineEnd::given_up);
  EXPECT_EQ(line, "x");
}

TEST(Pace, TheMachineAtItsClockTimesTheSpeed) {
  Pacer pacer;
  pacer.clock_hz = 1'000'000;
  // Times are passed in, so the test needs no real waiting and any starting point will do.
  const HostClock::time_point start{};
  pace_start(pacer, 5000, start);
  EXPECT_EQ(pace_target(pacer, 5000, start), 5000u);
  EXPECT_EQ(pace_target(pacer, 5000, start + std::chrono::milliseconds(100)), 105'000u);
  pacer.speed = 2;
  // The speed applies to all the time since pace_start, not just from the change on: 5000 + 0.1 s
  // * 1,000,000 * 2 is 205,000.
  EXPECT_EQ(pace_target(pacer, 105'000, start + std::chrono::milliseconds(100)), 205'000u);
  // The next frame from the pacing's start: a sixtieth of a second apart.
  pacer.speed = 1;
  // Sleeps are rounded up to whole milliseconds: 16.67 becomes 17, and 6.67 after 10 ms becomes 7.
  // At 17 ms the first frame is past, and the second, at 33.33, is 16.33 away, again 17.
  EXPECT_EQ(pace_sleep_ms(pacer, start), 17);
  EXPECT_EQ(pace_sleep_ms(pacer, start + std::chrono::milliseconds(10)), 7);
  EXPECT_EQ(pace_sleep_ms(pacer, start + std::chrono::milliseconds(17)), 17);
  // As fast as the host runs it: no target, no sleep.
  pacer.speed = 0;
  EXPECT_EQ(pace_target(pacer, 1, start), UINT64_MAX);
  EXPECT_EQ(pace_sleep_ms(pacer, start), 0);
}

TEST(Pace, AMachineFarBehindGoesOnFromWhereItIs) {
  Pacer pacer;
  pacer.clock_hz = 1'000'000;
  const HostClock::time_point start{};
  pace_start(pacer, 0, start);
  // A quarter second behind is made up...
  EXPECT_EQ(pace_target(pacer, 0, start + std::chrono::milliseconds(250)), 250'000u);
  // ...more is not: the pacing begins again where the machine is.
  const HostClock::time_point late = start + std::chrono::seconds(2);
  // The clock alone would ask for 2,000,000 cycles, 1.9 seconds more than the machine has run.
  // This call also moves the pacer's starting point, which is why 10 ms later the target is
  // 100,000 + 10,000.
  EXPECT_EQ(pace_target(pacer, 100'000, late), 100'000u);
  EXPECT_EQ(pace_target(pacer, 100'000, late + std::chrono::milliseconds(10)), 110'000u);
}

}  // namespace
