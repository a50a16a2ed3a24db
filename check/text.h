// The words of vellacor-check's report that every part of the checker writes: bytes and
// addresses in hexadecimal, a text quoted, seconds of machine time.
#pragma once

#include <string>

// "$1F" and "$0200" (the low 8 or 16 bits of `value`).
std::string hex_byte(unsigned value);
std::string hex_address(unsigned value);
// A text as the report quotes it: in double quotes, with \r, \\, \" and \xHH escapes.
std::string quoted(const std::string& text);
// Seconds of machine time as the report writes them: "0.435 s", and a time under a millisecond
// with its first three digits ("0.0000712 s").
std::string seconds_text(double seconds);
