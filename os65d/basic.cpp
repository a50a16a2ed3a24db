// OS65D's BASIC: its keyword table, LIST and the tokenizer that turns typed lines into a
// program.
#include <algorithm>
#include <map>

#include "os65d/os65d.h"

namespace {

// clang-format off
// OS65D 3.1, 3.2 and 3.3, tokens $80 on, sixteen to a row.
constexpr const char* os65d_3_keywords[] = {
  /* $80 */ "END",  "FOR",  "NEXT", "DATA", "INPUT", "DIM",  "READ", "LET",  "GOTO",  "RUN",    "IF",   "RESTORE", "GOSUB", "RETURN", "REM",  "STOP",
  /* $90 */ "ON",   "NULL", "WAIT", "EXIT", "DISK",  "DEF",  "POKE", "PRINT","CONT",  "LIST",   "CLEAR","NEW",     "TAB(",  "TO",     "FN",   "SPC(",
  /* $A0 */ "THEN", "NOT",  "STEP", "+",    "-",     "*",    "/",    "^",    "AND",   "OR",     ">",    "=",       "<",     "SGN",    "INT",  "ABS",
  /* $B0 */ "USR",  "FRE",  "POS",  "SQR",  "RND",   "LOG",  "EXP",  "COS",  "SIN",   "TAN",    "ATN",  "PEEK",    "LEN",   "STR$",   "VAL",  "ASC",
  /* $C0 */ "CHR$", "LEFT$","RIGHT$","MID$",
};
// clang-format on

constexpr std::uint8_t table_start[] = {'E', 'N', 'D' | 0x80, 'F', 'O', 'R' | 0x80};
constexpr int fewest_keywords = 32;           // a table with fewer is not BASIC's
constexpr int most_keywords = 128;            // tokens $80-$FF
constexpr std::size_t line_input_limit = 71;  // BASIC's input takes 71 characters a line
constexpr int highest_line_number = 63999;
constexpr int terminal_width = 132;  // OS65D's BASIC starts with this width

KeywordTable make_builtin() {
  KeywordTable table;
  table.words.assign(std::begin(os65d_3_keywords), std::end(os65d_3_keywords));
  table.source = "the OS65D 3.x keyword table";
  return table;
}

// 3.3.8's: EDIT and TRAP where 3.x has NULL and WAIT, and no keyword where 3.x has ATN.
KeywordTable make_3_3_8() {
  KeywordTable table = make_builtin();
  table.words[0x91 - 0x80] = "EDIT";
  table.words[0x92 - 0x80] = "TRAP";
  table.words[0xBA - 0x80].clear();
  return table;
}

// A table's keywords from `at`: each ends with a byte with bit 7 set, the table with $00.
bool parse_table(std::span<const std::uint8_t> bytes, std::size_t at,
                 std::vector<std::string>& words) {
  words.clear();
  std::string word;
  for (; at < bytes.size(); ++at) {
    const std::uint8_t byte = bytes[at];
    if (byte == 0 && word.empty()) return static_cast<int>(words.size()) >= fewest_keywords;
    if (byte == 0 || static_cast<int>(words.size()) == most_keywords) return false;
    word += static_cast<char>(byte & 0x7F);
    if (byte & 0x80) {
      words.push_back(word);
      word.clear();
    }
  }
  return false;
}

int token_of(const KeywordTable& table, std::string_view word) {
  for (std::size_t i = 0; i < table.words.size(); ++i) {
    if (table.words[i] == word) return 0x80 + static_cast<int>(i);
  }
  return -1;
}

std::string hex_byte(unsigned byte) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex = "$";
  hex.push_back(digits[(byte >> 4) & 15]);
  hex.push_back(digits[byte & 15]);
  return hex;
}

// A line is stored as it stands only when each of its characters has a key on the OSI keyboard
// and OS65D's line input keeps it: "@" cancels the line typed so far and "_" rubs out the
// character before it, so a text holding either would not be the line BASIC keeps.
bool typed_as_it_stands(std::string_view line, const std::string& where, std::string& reason) {
  for (char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      reason = where + " holds the byte " + hex_byte(byte) + ", which BASIC's input does not take";
      return false;
    }
    if (c == '@') {
      reason = where + " holds '@', which OS65D's input takes as cancelling the line typed so far";
      return false;
    }
    if (c == '_') {
      reason =
          where + " holds '_', which OS65D's input takes as rubbing out the character before it";
      return false;
    }
    if (c == '`' || c == '{' || c == '|' || c == '}' || c == '~') {
      reason = where + " holds '" + std::string(1, c) + "', which the OSI keyboard cannot type";
      return false;
    }
  }
  return true;
}

// Lower-case letters in the text that BASIC reads as statements: outside strings, DATA and REM
// (told roughly: a REM or DATA anywhere ends the look, which errs towards no warning).
bool lower_case_outside_quotes(std::string_view text) {
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (text.substr(i, 3) == "REM" || text.substr(i, 4) == "DATA") return false;
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

}  // namespace

const KeywordTable& builtin_keywords() {
  static const KeywordTable table = make_builtin();
  return table;
}

bool builtin_keywords_for(std::string_view version, KeywordTable& table) {
  if (version == "3.1" || version == "3.2" || version == "3.3") {
    table = builtin_keywords();
    table.source = "OS65D " + std::string(version) + "'s keyword table";
    return true;
  }
  if (version == "3.3.8") {
    table = make_3_3_8();
    table.source = "OS65D 3.3.8's keyword table";
    return true;
  }
  return false;
}

bool keywords_on_disk(const Os65dDisk& disk, KeywordTable& table) {
  const std::vector<std::uint8_t>& bytes = disk.tracks;
  const auto found =
      std::search(bytes.begin(), bytes.end(), std::begin(table_start), std::end(table_start));
  if (found == bytes.end()) return false;
  const auto at = static_cast<std::size_t>(found - bytes.begin());
  std::vector<std::string> words;
  if (!parse_table(bytes, at, words)) return false;
  // OS65D 3.2 locks LIST and NEW by changing their first letter: taken as their 3.x names.
  const std::vector<std::string>& standard = builtin_keywords().words;
  for (std::size_t i = 0; i < words.size() && i < standard.size(); ++i) {
    if (!words[i].empty() && static_cast<unsigned char>(words[i][0]) < 0x20 &&
        words[i].substr(1) == standard[i].substr(1)) {
      words[i] = standard[i];
    }
  }
  const long track_length = geometry_of(disk.format).track_length;
  table.words = std::move(words);
  table.source = "the keyword table on track " + std::to_string(at / track_length);
  return true;
}

bool keywords_from_text(std::string_view text, KeywordTable& table, std::string& reason) {
  table.words.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    at = end +
         (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
              ? 2
              : 1);
    if (word.empty()) continue;
    for (char c : word) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte <= ' ' || byte > '~') {
        reason = "keyword " + std::to_string(table.words.size() + 1) +
                 " holds a space or a character outside printable ASCII";
        return false;
      }
    }
    table.words.emplace_back(word);
  }
  if (table.words.empty() || table.words.size() > most_keywords) {
    reason = "a keyword table has 1 to 128 keywords, one a line, in token order from $80";
    return false;
  }
  return true;
}

bool list_basic(const FileInfo& info, const KeywordTable& table, std::string& text,
                std::string& reason) {
  if (info.kind != FileKind::basic) {
    reason = std::string("it is not a BASIC program (it reads as ") + kind_name(info.kind) + ")";
    return false;
  }
  const std::vector<std::uint8_t>& bytes = info.bytes;
  unsigned at = info.start;
  text.clear();
  int column = 0;
  const auto put = [&](char c) {
    if (static_cast<unsigned char>(c) >= 0x20) {
      if (column == terminal_width) {
        text += "\r\n";
        column = 0;
      }
      ++column;
    }
    text += c;
  };
  while (true) {
    const std::size_t offset = at - workspace_base;
    if (offset + 4 > bytes.size()) {
      reason = "the program runs past the end of the file";
      return false;
    }
    const unsigned link = bytes[offset] | bytes[offset + 1] << 8;
    if (link == 0) return true;
    if (link <= at) {
      reason = "a line's link does not lead forward";
      return false;
    }
    const unsigned number = bytes[offset + 2] | bytes[offset + 3] << 8;
    column = 0;
    put(' ');
    for (char c : std::to_string(number)) put(c);
    put(' ');
    for (std::size_t i = offset + 4; i < bytes.size() && bytes[i] != 0; ++i) {
      const std::uint8_t byte = bytes[i];
      const std::size_t index = byte - 0x80u;
      if (byte >= 0x80 && index < table.words.size()) {
        for (char c : table.words[index]) put(c);
      } else {
        put(static_cast<char>(byte));
      }
    }
    text += "\r\n";
    at = link;
  }
}

std::vector<std::uint8_t> crunch_line(std::string_view text, const KeywordTable& table) {
  const int data_token = token_of(table, "DATA");
  const int rem_token = token_of(table, "REM");
  const int print_token = token_of(table, "PRINT");
  std::vector<std::uint8_t> out;
  bool in_data = false;
  std::size_t i = 0;
  // Each byte stored is looked at once more, as BASIC's cruncher does: ":" ends a DATA
  // statement, DATA begins one, and after REM the rest of the line is kept as typed.
  const auto store = [&](std::uint8_t byte) {
    out.push_back(byte);
    if (byte == ':') in_data = false;
    if (byte == data_token) in_data = true;
    if (byte == rem_token) {
      out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(i), text.end());
      i = text.size();
    }
  };
  while (i < text.size()) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (c == ' ') {
      ++i;
      store(c);
      continue;
    }
    if (c == '"') {
      // The string as typed, to its closing quote or the end of the line.
      out.push_back(c);
      ++i;
      while (i < text.size() && text[i] != '"') out.push_back(static_cast<std::uint8_t>(text[i++]));
      if (i < text.size()) {
        ++i;
        store('"');
      }
      continue;
    }
    if (in_data || (c >= '0' && c <= ';')) {
      ++i;
      store(c);
      continue;
    }
    if (c == '?' && print_token >= 0) {
      ++i;
      store(static_cast<std::uint8_t>(print_token));
      continue;
    }
    // The first keyword of the table that the text continues with, the spaces among its
    // letters passed over (BASIC takes "GO TO" as GOTO and "PRI NT" as PRINT).
    int token = -1;
    std::size_t after = i;
    for (std::size_t k = 0; k < table.words.size() && token < 0; ++k) {
      const std::string& word = table.words[k];
      if (word.empty()) continue;
      std::size_t at = i;
      bool matches = true;
      for (std::size_t w = 0; w < word.size() && matches; ++w) {
        if (w > 0) {
          while (at < text.size() && text[at] == ' ') ++at;
        }
        matches = at < text.size() && text[at] == word[w];
        ++at;
      }
      if (matches) {
        token = 0x80 + static_cast<int>(k);
        after = at;
      }
    }
    if (token < 0) {
      ++i;
      store(c);
      continue;
    }
    i = after;
    store(static_cast<std::uint8_t>(token));
  }
  return out;
}

bool tokenize_program(std::string_view text, const KeywordTable& table, TokenizedProgram& program,
                      std::string& reason) {
  std::map<int, std::vector<std::uint8_t>> lines;
  program.warnings.clear();
  std::size_t at = 0;
  int line_count = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
             ? end + 2
             : end + 1;
    ++line_count;
    const std::string where = "line " + std::to_string(line_count) + " of the text";
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    if (!typed_as_it_stands(line, where, reason)) return false;
    if (line.size() > line_input_limit) {
      reason = where + " has " + std::to_string(line.size()) +
               " characters: BASIC's input takes 71 a line";
      return false;
    }
    // The line number: digits, spaces among them skipped, as BASIC reads it.
    std::size_t i = line.find_first_not_of(' ');
    if (line[i] < '0' || line[i] > '9') {
      reason = where + " has no line number (BASIC would run it at once, not keep it)";
      return false;
    }
    long number = 0;
    while (i < line.size() && (line[i] == ' ' || (line[i] >= '0' && line[i] <= '9'))) {
      if (line[i] != ' ') number = std::min(number * 10 + (line[i] - '0'), 1000000L);
      ++i;
    }
    if (number > highest_line_number) {
      reason =
          where + ": line number " + std::to_string(number) + " is more than BASIC takes (63999)";
      return false;
    }
    const std::string_view rest = line.substr(i);
    if (rest.empty()) {
      lines.erase(static_cast<int>(number));
      continue;
    }
    lines[static_cast<int>(number)] = crunch_line(rest, table);
    if (lower_case_outside_quotes(rest)) {
      program.warnings.push_back(where + " (line " + std::to_string(number) +
                                 ") has lower-case letters outside quotes: OS65D's BASIC keeps "
                                 "them as typed and takes keywords and names in capitals only");
    }
  }
  program.numbers.clear();
  program.lines.clear();
  for (auto& [number, bytes] : lines) {
    program.numbers.push_back(number);
    program.lines.push_back(std::move(bytes));
  }
  return true;
}
