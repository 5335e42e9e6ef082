// Runs under Wine cannot show a reliance on the C library's %p (Wine prints it
// in lower case, Microsoft's runtimes in upper case), so the formatting is
// pinned here with fixed values.

#include "sdk/hex_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(HexAddress, SixteenLowerCaseDigitsWithLeadingZeros) {
  const struct {
    std::uintptr_t address;
    const char* text;
  } cases[] = {
      {0, "0000000000000000"},
      {0x1, "0000000000000001"},
      {0x7ff6a1b20000, "00007ff6a1b20000"},
      {0xabcdef, "0000000000abcdef"},
      {0x0123456789abcdefULL, "0123456789abcdef"},
      {UINTPTR_MAX, "ffffffffffffffff"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(hexAddress(c.address).text), c.text);
  }
}

}  // namespace
