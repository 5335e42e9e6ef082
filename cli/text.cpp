/*
 * Writes numbers with %.10g and escapes names byte by byte.
 */
#include "cli/text.h"

#include <cstdio>

std::string number(double value) {
  char text[32];
  // -0.0 compares equal to 0, so it prints as "0".
  std::snprintf(text, sizeof text, "%.10g", value == 0 ? 0.0 : value);  // never "-0"
  return text;
}

std::string printable(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass unchanged, so UTF-8 names keep their letters.
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}
