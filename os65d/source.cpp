// Source and text files as text: an assembler source listed and laid out as the assembler's
// editor keeps it, a sequential data file read as text.
#include <algorithm>
#include <map>

#include "os65d/os65d.h"

namespace {

// The five bytes before this address are a header: start and end addresses, low byte first, then
// the track count. assembler_payload fills them in last.
constexpr std::uint16_t assembler_start = workspace_base + 5;  // $327E
// Exclusive: a source may end at $C000 itself, with its last byte at $BFFF.
constexpr long highest_end = 0xC000;
constexpr int most_repeats = 0x80;  // $100 - n for n = 1 to $80 more

// The editor's short form of a line's text: each run of one character as the character and
// $100 - n for the n more of it.
std::vector<std::uint8_t> pack_runs(std::string_view text) {
  // The text must hold only bytes below $80, because list_assembler takes a byte from $80 up as a
  // repeat. "AAAA" becomes "A" $FD, since $100 - 3 is $FD.
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size();) {
    // The run counts its first character, so it stops at $81 and the repeat byte is never below
    // $80. A run of 130 packs as the character, $80, then the character again.
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == text[i] && run <= most_repeats) ++run;
    out.push_back(static_cast<std::uint8_t>(text[i]));
    if (run > 1) out.push_back(static_cast<std::uint8_t>(0x100 - (run - 1)));
    i += run;
  }
  return out;
}

}  // namespace

bool assembler_payload(std::string_view text, DiskFormat format, FilePayload& payload,
                       std::string& reason) {
  // Keyed by line number, so lines given out of order come out sorted and a number given twice
  // keeps its last text.
  std::map<long, std::vector<std::uint8_t>> lines;
  std::size_t at = 0;
  int line_count = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // CR LF counts as one line end, a lone CR or LF as one each. After the last line this may pass
    // the end of the text, which ends the loop.
    at = end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n'
             ? end + 2
             : end + 1;
    ++line_count;
    const std::string where = "line " + std::to_string(line_count) + " of the text";
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    // Besides refusing tabs and controls, this keeps each byte below $80, as pack_runs needs.
    for (char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte > 0x7E) {
        static const char digits[] = "0123456789ABCDEF";
        reason = where + " holds the byte $" + digits[byte >> 4] + digits[byte & 15] +
                 ", which the editor does not take";
        return false;
      }
    }
    std::size_t i = line.find_first_not_of(' ');
    if (line[i] < '0' || line[i] > '9') {
      reason = where + " has no line number (the assembler's editor numbers every line)";
      return false;
    }
    long number = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      // The cap keeps a long string of digits from overflowing, yet stays above 65535 so that the
      // check below still refuses it.
      number = std::min(number * 10 + (line[i] - '0'), 1000000L);
      ++i;
    }
    if (number > 0xFFFF) {
      reason = where + ": line number " + std::to_string(number) + " is more than 65535";
      return false;
    }
    // Only one space goes; further ones are indentation and belong to the text. list_assembler
    // writes exactly one after the number, so a listing keeps its indentation when read back.
    if (i < line.size() && line[i] == ' ') ++i;  // the space that ends the number
    // A number alone deletes the line given earlier under it, and does nothing if there is none.
    if (i >= line.size()) {
      lines.erase(number);
      continue;
    }
    lines[number] = pack_runs(line.substr(i));
  }
  if (lines.empty()) {
    reason = "the text has no numbered line";
    return false;
  }
  std::vector<std::uint8_t> bytes(assembler_start - workspace_base, 0);
  for (const auto& [number, packed] : lines) {
    bytes.push_back(static_cast<std::uint8_t>(number & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(number >> 8));
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    bytes.push_back(0x0D);
    // Checked after each line, so the message names the first line that does not fit.
    if (workspace_base + static_cast<long>(bytes.size()) > highest_end) {
      reason = "the source does not fit a workspace below $C000 (from line " +
               std::to_string(number) + " on)";
      return false;
    }
  }
  const long end = workspace_base + static_cast<long>(bytes.size());
  const long per_track = track_data_size(format);
  // Rounded up, with the five header bytes counted in.
  const int tracks =
      static_cast<int>((static_cast<long>(bytes.size()) + per_track - 1) / per_track);
  bytes[0] = assembler_start & 0xFF;
  bytes[1] = assembler_start >> 8;
  bytes[2] = static_cast<std::uint8_t>(end & 0xFF);
  bytes[3] = static_cast<std::uint8_t>(end >> 8);
  bytes[4] = static_cast<std::uint8_t>(tracks);
  // The payload is touched only here, once nothing can fail, so a refused text leaves it as it
  // was.
  payload.kind = FileKind::assembler;
  payload.tracks = tracks;
  payload.bytes = std::move(bytes);
  return true;
}

bool list_assembler(const FileInfo& info, std::string& text, std::string& reason) {
  if (info.kind != FileKind::assembler) {
    reason =
        std::string("it is not an assembler source (it reads as ") + kind_name(info.kind) + ")";
    return false;
  }
  text.clear();
  std::size_t at = info.start - workspace_base;
  // The end address comes from the file itself, so it is held to the bytes at hand.
  const std::size_t stop = std::min<std::size_t>(info.end - workspace_base, info.bytes.size());
  while (at + 2 <= stop) {
    const unsigned number = info.bytes[at] | info.bytes[at + 1] << 8;
    at += 2;
    text += std::to_string(number);
    text += ' ';
    // Reset for each line, so a repeat byte with no character before it expands to spaces.
    char last = ' ';
    while (at < stop && info.bytes[at] != 0x0D) {
      const std::uint8_t byte = info.bytes[at++];
      if (byte >= 0x80) {
        // The reverse of pack_runs: $FD adds three more of the last character, $80 adds 128.
        text.append(static_cast<std::size_t>(0x100 - byte), last);
      } else {
        last = static_cast<char>(byte);
        text += last;
      }
    }
    ++at;
    text += "\r\n";
  }
  return true;
}

bool list_text(const FileInfo& info, std::string& text, std::string& reason) {
  // The text ends at the first $00, or with the last byte if there is none.
  const auto end = std::find(info.bytes.begin(), info.bytes.end(), std::uint8_t{0});
  text.assign(info.bytes.begin(), end);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\r') {
      // Replaced one for one, so the index in the message below is still the byte's offset in the
      // file.
      text[i] = '\n';
    } else if ((byte < 0x20 && byte != '\t' && byte != '\n') || byte > 0x7E) {
      reason = std::string("it is not text: byte ") + std::to_string(i) + " is " +
               (byte < 0x20 ? "a control code" : "outside ASCII") + " (it reads as " +
               kind_name(info.kind) + ")";
      return false;
    }
  }
  return true;
}
