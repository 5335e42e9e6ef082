// The tests' own XXH3-128 of a whole content at once, as `xxhsum -H2` prints
// it: the reference the content hash of a logged run's files is held to.
#pragma once

#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

inline std::string xxh128(const std::string& bytes) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : canonical.digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}
