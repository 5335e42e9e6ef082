/*
 * Builds a 128-byte NumPy 1.0 header: the magic, a two-byte little-endian length of the
 * dictionary, the dictionary text, then spaces up to a closing newline.
 */
#include "record/npy_header.h"

#include <cstdio>
#include <cstring>

std::array<char, kNpyHeaderBytes> npyHeader(const char* descr, std::uint64_t frames, int height,
                                            int width) {
  std::array<char, kNpyHeaderBytes> header;
  // Filled first so that the pad after the dictionary is spaces.
  header.fill(' ');
  constexpr char kMagic[] = "\x93NUMPY\x01\x00";  // version 1.0
  std::memcpy(header.data(), kMagic, 8);
  constexpr std::size_t kDictBytes = kNpyHeaderBytes - 10;
  // 118 bytes (128 - 10): low byte 118, high byte 0.
  header[8] = static_cast<char>(kDictBytes & 0xff);
  header[9] = static_cast<char>(kDictBytes >> 8);
  char dict[kDictBytes + 1];
  const int length = std::snprintf(
      dict, sizeof dict, "{'descr': '%s', 'fortran_order': False, 'shape': (%llu, %d, %d), }",
      descr, static_cast<unsigned long long>(frames), height, width);
  std::memcpy(header.data() + 10, dict, static_cast<std::size_t>(length));
  header[kNpyHeaderBytes - 1] = '\n';
  return header;
}
