// Addresses as the report lines show them: 16 lower-case hex digits with
// leading zeros and no prefix, whatever the C library's %p would print.
#pragma once

#include <cstdint>

struct HexAddress {
  char text[17];
};

HexAddress hexAddress(std::uintptr_t address);
