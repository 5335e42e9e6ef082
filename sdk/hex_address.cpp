/*
 * Formats an address as exactly 16 lower-case hex digits, padded with zeros.
 */
#include "sdk/hex_address.h"

HexAddress hexAddress(std::uintptr_t address) {
  static_assert(sizeof(std::uintptr_t) <= 8, "an address must fit in 16 hex digits");
  HexAddress out;
  const std::uint64_t value = address;
  for (int i = 0; i < 16; ++i) {
    // Digit i comes from bits 4i to 4i+3 and is placed from the right, so 0x1a ends in "001a".
    out.text[15 - i] = "0123456789abcdef"[(value >> (4 * i)) & 0xf];
  }
  out.text[16] = '\0';
  return out;
}
