// The report's words (check/text.h).
#include "check/text.h"

#include <cstdio>

std::string hex_byte(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%02X", value & 0xFF);
  return text;
}

std::string hex_address(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "$%04X", value & 0xFFFF);
  return text;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string seconds_text(double seconds) {
  // Three decimals from a millisecond up; below it, as many as show the first three digits, so
  // that a few cycles are not "0.000 s".
  int decimals = 3;
  for (double scaled = seconds * 1000; seconds > 0 && scaled < 100 && decimals < 12; ++decimals) {
    scaled *= 10;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*f s", seconds > 0 && seconds < 0.001 ? decimals : 3,
                seconds);
  return text;
}
