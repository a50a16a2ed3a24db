// Reading ld65's symbol files (check/symbols.h).
#include "check/symbols.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <utility>

#include "check/text.h"

namespace {

// The messages in name_fits and count_name spell these two bounds out as 256 and 16 MiB, so a
// change here needs a change there.
constexpr std::size_t longest_name = 256;
constexpr std::size_t most_name_bytes = 16 * 1024 * 1024;

std::string at_line(const std::string& file, int line) {
  return "'" + file + "' line " + std::to_string(line);
}

// Gives -1 for a character that is no hex digit, so callers test the sign before using the result.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal digits only, 1 to `most` of them.
bool hex_digits(std::string_view text, std::size_t most, std::uint32_t& value) {
  // The length bound keeps the shift below from losing digits: callers pass 8 at most, which is
  // exactly 32 bits. "1F" gives 1, then 1 << 4 | 15 = 31. On a bad digit `value` is left
  // part-read, so it counts only when true is returned.
  if (text.empty() || text.size() > most) return false;
  value = 0;
  for (char c : text) {
    const int digit = hex_digit(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// A number of the debug file: 0x and hex digits, or decimal digits.
bool debug_number(std::string_view text, std::uint32_t& value) {
  if (text.starts_with("0x") || text.starts_with("0X")) return hex_digits(text.substr(2), 8, value);
  // Nine digits reach 999999999, which fits 32 bits; ten might not.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

// The key=value pairs of a debug-file line, a quoted value with its quotes taken off (ld65
// escapes nothing in a name; a backslash is taken as it stands).
bool debug_attributes(std::string_view text, std::map<std::string, std::string>& attributes) {
  // `at` stands at the start of a key at the top of each turn, and at the end of the text once the
  // last value is taken.
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t equals = text.find('=', at);
    if (equals == std::string_view::npos || equals == at) return false;
    const std::string key(text.substr(at, equals - at));
    std::string value;
    at = equals + 1;
    if (at < text.size() && text[at] == '"') {
      // A quoted value runs to the next quote, so it may hold commas and equals signs that would
      // end or split an unquoted one.
      const std::size_t close = text.find('"', at + 1);
      if (close == std::string_view::npos) return false;
      value = text.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      const std::size_t end = std::min(text.find(',', at), text.size());
      value = text.substr(at, end - at);
      at = end;
    }
    // Only a name may be empty: read_debug_file takes a scope with an empty name and ends its walk
    // outwards there.
    if (value.empty() && key != "name") return false;
    attributes[key] = value;
    if (at < text.size()) {
      // A value must be followed by a comma with something after it, so a trailing comma or text
      // straight after a closing quote is refused.
      if (text[at] != ',' || at + 1 == text.size()) return false;
      ++at;
    }
  }
  return true;
}

// Empty lines are kept, so that index + 1 is the line number in messages. "a\r\n\nb" gives "a", ""
// and "b"; a final line end adds no empty line. The views point into `text`, which must outlive
// them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A symbol held back until the whole file is read, since its scope may stand on a later line.
// `scoped` tells a symbol in scope 0 from one that names no scope.
struct DebugSymbol {
  std::string name;
  std::uint32_t value = 0;
  bool label = false;
  std::uint32_t scope = 0;
  bool scoped = false;
  int line = 0;
};

// As with `scoped`, `has_parent` tells a parent numbered 0 from no parent at all.
struct DebugScope {
  std::string name;
  std::uint32_t parent = 0;
  bool has_parent = false;
};

// False with the error when `name` is longer than any name is taken.
bool name_fits(const std::string& name, const std::string& file, int line, std::string& error) {
  if (name.size() <= longest_name) return true;
  error = at_line(file, line) + ": a name of " + std::to_string(name.size()) +
          " characters, more than the 256 taken";
  return false;
}

// Counts a name kept into the table's total; false with the error past the bound.
bool count_name(SymbolTable& table, std::size_t bytes, const std::string& file, int line,
                std::string& error) {
  // The total stays in the table, so it runs on over several files read into the same one.
  table.name_bytes += bytes;
  if (table.name_bytes <= most_name_bytes) return true;
  error = at_line(file, line) + ": the symbols' names come to more than 16 MiB";
  return false;
}

// Works in two passes: the lines fill `symbols` and `scopes`, then each symbol goes into the table
// under its own name and, where it has named scopes, under its qualified name too. An error in the
// second pass leaves the symbols already added in the table.
bool read_debug_file(const std::vector<std::string_view>& lines, bool cut, const std::string& file,
                     SymbolTable& table, std::string& error) {
  std::vector<DebugSymbol> symbols;
  std::map<std::uint32_t, DebugScope> scopes;
  // Refused before any line is read, because a shortened last line can still look whole:
  // val=0x1234 cut to val=0x12 would parse and give a wrong value.
  if (cut) {
    error = at_line(file, static_cast<int>(lines.size())) +
            ": the file ends within this line, which has no line end: it is cut short";
    return false;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    std::map<std::string, std::string> attributes;
    if (tab == std::string_view::npos || tab == 0 ||
        !debug_attributes(line.substr(tab + 1), attributes)) {
      error = at_line(file, number) + ": not a line of ld65's debug file (a keyword, a tab and " +
              "key=value pairs)";
      return false;
    }
    const std::string_view keyword = line.substr(0, tab);
    if (i == 0 && (keyword != "version" || attributes["major"] != "2")) {
      error = at_line(file, number) + ": ld65's debug file of version major=2 expected";
      return false;
    }
    std::uint32_t id = 0;
    // Only scope and sym lines are used; a line with another keyword must have the right form but
    // is then dropped.
    if (keyword == "scope") {
      DebugScope scope;
      std::uint32_t parent = 0;
      // A missing key read with [] comes back empty, which debug_number refuses, so one test
      // covers missing and malformed numbers. But [] also inserts the key: `contains` has to be
      // asked before it for name and parent, or it would be true for a key the line never had.
      if (!debug_number(attributes["id"], id) || !attributes.contains("name") ||
          (attributes.contains("parent") && !debug_number(attributes["parent"], parent))) {
        error = at_line(file, number) + ": a scope without a number or a name";
        return false;
      }
      scope.name = attributes["name"];
      if (!name_fits(scope.name, file, number, error)) return false;
      scope.parent = parent;
      scope.has_parent = attributes.contains("parent");
      scopes[id] = scope;
    } else if (keyword == "sym") {
      // This reference stays good while [] adds other keys below, since a std::map does not move
      // its elements.
      const std::string& type = attributes["type"];
      if (attributes["name"].empty()) {
        error = at_line(file, number) + ": a symbol without a name";
        return false;
      }
      if (type == "imp") continue;  // an import: the module that exports it gives the value
      DebugSymbol symbol;
      symbol.name = attributes["name"];
      if (!name_fits(symbol.name, file, number, error)) return false;
      symbol.line = number;
      // Symbols of other types are kept with `label` false: parse_address finds them by name, but
      // index_labels never names an address after them.
      symbol.label = type == "lab";
      if (!debug_number(attributes["val"], symbol.value)) {
        error = at_line(file, number) + ": the symbol '" + symbol.name + "' has no value";
        return false;
      }
      if (attributes.contains("scope")) {
        if (!debug_number(attributes["scope"], symbol.scope)) {
          error = at_line(file, number) + ": the symbol '" + symbol.name + "' has a bad scope";
          return false;
        }
        symbol.scoped = true;
      }
      symbols.push_back(symbol);
    }
  }
  for (const DebugSymbol& symbol : symbols) {
    if (!count_name(table, symbol.name.size(), file, symbol.line, error)) return false;
    table.symbols.push_back({symbol.name, symbol.value, symbol.label, file, symbol.line});
    if (!symbol.scoped) continue;
    // The scopes from the symbol's own out to the file's, each name before the last's; its
    // length counted before it is made.
    std::size_t length = symbol.name.size();
    std::vector<const std::string*> names;
    std::uint32_t scope = symbol.scope;
    // The bound ends the walk should parents form a loop. It also limits a qualified name: 64
    // scopes of 256 characters and their "::", with a name of 256, make 16768.
    for (int depth = 0; depth < 64; ++depth) {
      const auto found = scopes.find(scope);
      // An unknown scope or one without a name ends the walk, and the names gathered so far are
      // used.
      if (found == scopes.end() || found->second.name.empty()) break;
      names.push_back(&found->second.name);
      // The 2 is for the "::". A symbol `loop` in scope `main` has length 4 + 4 + 2 = 10, as
      // "main::loop".
      length += found->second.name.size() + 2;
      if (!found->second.has_parent) break;
      scope = found->second.parent;
    }
    if (names.empty()) continue;
    if (!count_name(table, length, file, symbol.line, error)) return false;
    std::string qualified;
    qualified.reserve(length);
    // The names were gathered from the inside out, so they are joined in reverse, outermost first.
    for (auto name = names.rbegin(); name != names.rend(); ++name) qualified += **name + "::";
    qualified += symbol.name;
    table.symbols.push_back({qualified, symbol.value, symbol.label, file, symbol.line});
  }
  return true;
}

// The format gives no symbol types, so each entry is taken as a label and can name an address.
bool read_label_file(const std::vector<std::string_view>& lines, const std::string& file,
                     SymbolTable& table, std::string& error) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    const std::string_view line = lines[i];
    if (line.empty()) continue;
    // "al", a space, the value in hex, a space, '.' and the name.
    const std::size_t space = line.find(' ', 3);
    std::uint32_t value = 0;
    // In "al 00C000 .start" the second space is at 9, the digits are the 6 characters from 3, and
    // the name starts at 11. The size test comes before line[space + 1] is read and also refuses a
    // lone '.'. A further space is refused, so a name holds none.
    if (!line.starts_with("al ") || space == std::string_view::npos ||
        !hex_digits(line.substr(3, space - 3), 8, value) || space + 2 >= line.size() ||
        line[space + 1] != '.' || line.find(' ', space + 1) != std::string_view::npos) {
      error = at_line(file, number) + ": not a line of ld65's label file (al ADDRESS .name)";
      return false;
    }
    const std::string name(line.substr(space + 2));
    if (!name_fits(name, file, number, error) ||
        !count_name(table, name.size(), file, number, error)) {
      return false;
    }
    table.symbols.push_back({name, value, true, file, number});
  }
  return true;
}

std::string symbol_place(const Symbol& symbol) {
  return at_line(symbol.file, symbol.line);
}

}  // namespace

// Chooses the reader by the first line that is not empty. Symbols are added to what the table
// holds, so several files can share one; index_labels then has to run before address_name knows
// the new labels.
bool read_symbols(std::string_view text, const std::string& file, SymbolTable& table,
                  std::string& error) {
  const std::vector<std::string_view> lines = lines_of(text);
  const auto first =
      std::find_if(lines.begin(), lines.end(), [](std::string_view line) { return !line.empty(); });
  if (first == lines.end()) {
    error = "'" + file + "' holds no symbols: ld65's debug file or label file expected";
    return false;
  }
  if (first->starts_with("version\t")) {
    ++table.debug_files;
    return read_debug_file(lines, text.back() != '\n', file, table, error);
  }
  if (first->starts_with("al ")) return read_label_file(lines, file, table, error);
  error = at_line(file, static_cast<int>(first - lines.begin()) + 1) +
          ": neither ld65's debug file (--dbgfile: \"version\" first) nor its label file (-Ln: "
          "\"al ADDRESS .name\" lines)";
  return false;
}

// Answers from the index that index_labels builds, not from the symbols themselves; an address
// without a label gives an empty string.
std::string address_name(const SymbolTable& table, std::uint16_t address) {
  const auto found = table.labels.find(address);
  return found == table.labels.end() ? std::string() : found->second;
}

// Starts afresh each time, so it can run again after more symbols are read.
void index_labels(SymbolTable& table) {
  table.labels.clear();
  // The first label at an address names it; a cheap local (@name) or a scoped name only where
  // no other label is there.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Symbol& symbol : table.symbols) {
      // A value past $FFFF is left out, as the cast below would cut it down to some other address.
      if (!symbol.label || symbol.value > 0xFFFF) continue;
      const bool plain =
          !symbol.name.starts_with('@') && symbol.name.find("::") == std::string::npos;
      // Pass 0 takes only plain names and pass 1 only the rest; emplace keeps an entry already
      // there, which is what lets the earlier one win.
      if ((pass == 0) != plain) continue;
      table.labels.emplace(static_cast<std::uint16_t>(symbol.value), symbol.name);
    }
  }
}

namespace {

// An offset after an address: decimal digits, or hexadecimal after $ or 0x.
bool offset_number(const std::string& text, std::uint32_t& value) {
  if (text.starts_with('$')) return hex_digits(std::string_view(text).substr(1), 4, value);
  if (text.starts_with("0x") || text.starts_with("0X")) {
    return hex_digits(std::string_view(text).substr(2), 4, value);
  }
  // Five digits are enough for any 16-bit offset; parse_address checks the range on the sum, not
  // here.
  if (text.empty() || text.size() > 5) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return true;
}

}  // namespace

// Tries in turn an offset form, a number too large, a prefixed number, a symbol and last bare hex
// digits. A symbol therefore wins over digits: `add` is the symbol if a file gives one, else
// $0ADD. `address` is written only on success.
bool parse_address(const std::string& text, const SymbolTable& table, std::uint16_t& address,
                   std::string& error) {
  // ADDRESS+N or ADDRESS-N. ca65's names hold no '+' or '-', but a label file may give any
  // name: one that the files give is that symbol.
  const std::string whole = text.starts_with('.') ? text.substr(1) : text;
  const bool a_name = std::any_of(table.symbols.begin(), table.symbols.end(),
                                  [&](const Symbol& symbol) { return symbol.name == whole; });
  // Splitting at the last sign makes the recursion work from left to right: "main+10-2" is
  // "main+10" less 2. Each partial result must itself be a 16-bit address, so "$FFFF+1-1" fails. A
  // sign in first place is not taken as an offset's.
  const std::size_t sign = text.find_last_of("+-");
  if (sign != std::string::npos && sign > 0 && !a_name) {
    std::uint32_t offset = 0;
    if (!offset_number(text.substr(sign + 1), offset)) {
      error = "'" + text + "' is not an address: " + text.substr(sign) +
              " needs a number (decimal, or hexadecimal after $ or 0x)";
      return false;
    }
    std::uint16_t base = 0;
    if (!parse_address(text.substr(0, sign), table, base, error)) return false;
    const long result = text[sign] == '+' ? static_cast<long>(base) + offset
                                          : static_cast<long>(base) - static_cast<long>(offset);
    if (result < 0 || result > 0xFFFF) {
      error = "'" + text + "' is " + (result < 0 ? "below $0000" : "past $FFFF");
      return false;
    }
    address = static_cast<std::uint16_t>(result);
    return true;
  }
  std::uint32_t value = 0;
  // Hexadecimal digits of a number past $FFFF (10000, $1FFFF) are an address too large, not
  // a name that no file gives.
  const std::string_view digits =
      std::string_view(text).substr(text.starts_with('$')                              ? 1
                                    : text.starts_with("0x") || text.starts_with("0X") ? 2
                                                                                       : 0);
  const bool all_hex = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
  // Leading zeros do not make a number too large; "$10000" has five significant digits and is
  // refused. The `a_name` test lets a symbol such as `decade`, all hex digits, through to the
  // lookup.
  const std::size_t significant = digits.find_first_not_of('0');
  if (!a_name && all_hex && significant != std::string_view::npos &&
      digits.size() - significant > 4) {
    error = "'" + text + "' is past $FFFF: an address is 1 to 4 hexadecimal digits";
    return false;
  }
  if (text.starts_with('$') || text.starts_with("0x") || text.starts_with("0X")) {
    if (!hex_digits(std::string_view(text).substr(text[0] == '$' ? 1 : 2), 4, value)) {
      error = "'" + text + "' is not an address: 1 to 4 hexadecimal digits after " +
              text.substr(0, text[0] == '$' ? 1 : 2);
      return false;
    }
    address = static_cast<std::uint16_t>(value);
    return true;
  }
  // A symbol by its name (VICE's leading '.' allowed); a name that is not one may be digits.
  const std::string name = text.starts_with('.') ? text.substr(1) : text;
  const Symbol* found = nullptr;
  for (const Symbol& symbol : table.symbols) {
    if (symbol.name != name) continue;
    // The same name may occur many times if the values agree. Where they differ, a qualified name
    // from a debug file, such as main::loop, can still tell them apart.
    if (found != nullptr && found->value != symbol.value) {
      error = "the symbol '" + name + "' is ambiguous: " + symbol_place(*found) + " gives " +
              hex_address(found->value) + ", " + symbol_place(symbol) + " " +
              hex_address(symbol.value);
      return false;
    }
    if (found == nullptr) found = &symbol;
  }
  if (found != nullptr) {
    // Symbols hold 32-bit values, so a constant may be too large to serve as an address.
    if (found->value > 0xFFFF) {
      char value_text[16];
      std::snprintf(value_text, sizeof value_text, "$%X", static_cast<unsigned>(found->value));
      error = "the symbol '" + name + "' is " + value_text + ", not a 16-bit address";
      return false;
    }
    address = static_cast<std::uint16_t>(found->value);
    return true;
  }
  // Reached only when no symbol has the name. `text` still has any leading '.', so ".C000" can
  // only be a symbol.
  if (hex_digits(text, 4, value)) {
    address = static_cast<std::uint16_t>(value);
    return true;
  }
  error = table.files.empty()
              ? "'" + text + "' is neither an address (hexadecimal digits, with an optional $ or " +
                    "0x) nor a symbol (no --symbols file given)"
              : "no symbol '" + name + "' in " + table.files;
  return false;
}
