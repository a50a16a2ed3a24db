// vellacor's checks that need no file: an address option's text read as the builder reads it
// (with the warning for one that is not one to four hexadecimal digits), the label's text and
// its warning, and the program's size against the disk's. vellacor's command line and run use
// them, and so does every front end that builds an image as vellacor does (the page): the same
// settings and the same messages, byte for byte.
#pragma once

#include <cstddef>
#include <string>

#include "image/image.h"

inline constexpr char load_address_required[] = "Error: -lxxxx Load Address Required\r\n";

template <typename Char>
constexpr bool is_hex_digit(Char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
template <typename Char>
constexpr int hex_value(Char c) {
  if (c >= 'a' && c <= 'f') c = static_cast<Char>(c - 32);
  if (c > '9') c = static_cast<Char>(c - 7);
  return static_cast<int>(c) & 0x0F;
}

// An address as the text after its option's letter gives it: the hexadecimal digits that begin
// it, at most four; 0 for none.
template <typename Char>
constexpr int read_hex_address(const Char* text) {
  int value = 0;
  for (int digits = 0; digits < 4 && is_hex_digit(text[digits]); ++digits) {
    value = value * 16 + hex_value(text[digits]);
  }
  return value;
}
// True when that text is one to four hexadecimal digits and nothing else.
template <typename Char>
constexpr bool is_plain_address(const Char* text) {
  int count = 0;
  while (count < 5 && is_hex_digit(text[count])) ++count;
  return count >= 1 && count <= 4 && text[count] == 0;
}
// The warning for an address option that is not plain: `argument` is the whole option as the
// messages show it ("-l0x200"), `what` "load" or "execution":
// "Vellacor: warning: '-l0x200' read as load address $0000\r\n".
std::string address_warning(const std::string& argument, const char* what, int value);

// The label as -n's text gives it: an optional opening quote, then its characters up to the end
// or the next quote, each cut to its low 8 bits; a character whose low 8 bits are 0 ends it.
// The label keeps max_label_length of them; `given` counts them all.
template <typename Char>
std::string read_label_text(const Char* text, std::size_t& given) {
  if (*text == '"') ++text;
  std::string label;
  given = 0;
  for (; *text != 0 && *text != '"'; ++text) {
    const auto byte = static_cast<char>(static_cast<unsigned>(*text) & 0xFF);
    if (byte == 0) break;
    if (label.size() < max_label_length) label.push_back(byte);
    ++given;
  }
  return label;
}
// "" when the label's `given` characters fit; else "Vellacor: warning: the label has 400
// characters; its first 384 (64 lines of six) are kept\r\n".
std::string label_warning(std::size_t given);

// "" when a program of `length` bytes fits the disk; else vellacor's error:
// "Vellacor: input file is too big for floppy image!\r\n" or "Vellacor: input file is empty!\r\n".
std::string program_size_error(long length, const DiskGeometry& geometry);
