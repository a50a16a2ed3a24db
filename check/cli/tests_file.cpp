// Reading a tests file (check/cli/tests_file.h).
#include "check/cli/tests_file.h"

#include <cstddef>
#include <cstdio>

// Turns the text of a tests file into a list of options with their line numbers, in two passes.
// The first refuses the text at its first control byte, before a line is read; the second cuts it
// at line feeds, trims each line and splits it at the first blank into name and value. Lines are
// appended to `lines`, which may be partly filled when the result is false.
bool read_tests_file(std::string_view text, const std::string& file,
                     std::vector<TestsFileLine>& lines, std::string& error) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
      char byte[8];
      std::snprintf(byte, sizeof byte, "$%02X", c);
      error = "'" + file + "' is not text: byte " + std::to_string(i) + " is " + byte +
              " (a tests file holds lines such as \"test NAME\" and the test's options)";
      return false;
    }
  }
  int number = 0;
  bool has_test = false;
  std::size_t at = 0;
  while (at < text.size()) {
    ++number;
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Past a last line without a line feed this is one beyond the text's size, which ends the
    // loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    std::size_t name_end = 0;
    while (name_end < line.size() && !blank(line[name_end])) ++name_end;
    std::string name(line.substr(0, name_end));
    std::string_view value = line.substr(name_end);
    while (!value.empty() && blank(value.front())) value.remove_prefix(1);
    if (name.starts_with("--")) name.erase(0, 2);
    if (name.empty() || name.starts_with('-')) {
      error = "'" + file + "' line " + std::to_string(number) + ": '" + std::string(line) +
              "' is not an option of a test";
      return false;
    }
    // "call multiply" becomes "--call" with the value "multiply". The blanks at the end are gone
    // by now, so a name with nothing but blanks after it has no value.
    lines.push_back({number, "--" + name, name_end < line.size(), std::string(value)});
    has_test = has_test || name == "test";
  }
  if (!has_test) {
    error = "'" + file + "' holds no test (each begins with a line \"test NAME\")";
    return false;
  }
  return true;
}
