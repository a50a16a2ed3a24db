// The BASIC tokenizer and LIST: a text that tokenizes lays out as a workspace that reads as
// BASIC, and in a text without "?" (which BASIC stores as PRINT) each line lists as it was
// typed: crunching what LIST prints gives the stored bytes back.
#include <string>

#include "os65d/os65d.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TokenizedProgram program;
  std::string reason;
  if (!tokenize_program(text, builtin_keywords(), program, reason)) return 0;
  FilePayload payload;
  if (!basic_payload(program.lines, program.numbers, DiskFormat::five_inch, payload, reason)) {
    return 0;
  }
  FileInfo info;
  info.bytes = payload.bytes;
  info.bytes.resize(static_cast<std::size_t>(payload.tracks) * 2048, 0);
  classify_file(info, 1, DiskFormat::five_inch);
  if (info.kind != FileKind::basic) __builtin_trap();
  std::string listed;
  if (!list_basic(info, builtin_keywords(), listed, reason)) __builtin_trap();
  // Each listed line is " N text\r\n"; crunching its text gives the stored bytes back. ("?"
  // lists as PRINT, and a line of many may pass BASIC's 132 columns and be broken.)
  if (text.find('?') != std::string::npos) return 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < program.lines.size(); ++i) {
    const std::size_t end = listed.find("\r\n", at);
    if (end == std::string::npos) __builtin_trap();
    const std::string line = listed.substr(at, end - at);
    at = end + 2;
    const std::string number = " " + std::to_string(program.numbers[i]) + " ";
    if (line.compare(0, number.size(), number) != 0) __builtin_trap();
    if (crunch_line(line.substr(number.size()), builtin_keywords()) != program.lines[i]) {
      __builtin_trap();
    }
  }
  if (at != listed.size()) __builtin_trap();
  return 0;
}
