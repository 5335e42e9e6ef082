/*
 * Builds a staged file's name beside `name`: the directory part kept as given, the last component
 * cut to leave room for the suffix, then six base-36 characters from the mixed seed.
 */
#include "platform/temporary_name.h"

#include <cstdio>
#include <cstring>

namespace {

// splitmix64: consecutive seeds give unrelated names.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

}  // namespace

bool temporaryName(char* out, std::size_t size, const char* name, std::uint64_t seed,
                   const char* separators) {
  const char* base = name;
  for (const char* c = name; *c != '\0'; ++c) {
    // base ends just after the last separator; with none, it is name itself.
    if (std::strchr(separators, *c) != nullptr) base = c + 1;
  }
  constexpr int kNameMax = 255, kSuffix = 12;  // ".XXXXXX.part"
  const int baseLength = static_cast<int>(strnlen(base, kNameMax));
  // At most 243 bytes kept, so 243 + 12 = 255.
  const int kept = baseLength < kNameMax - kSuffix ? baseLength : kNameMax - kSuffix;
  // Lower case only: Windows does not tell names apart by case.
  char unique[7];
  std::uint64_t r = mix(seed);
  for (int i = 0; i < 6; ++i) {
    unique[i] = "0123456789abcdefghijklmnopqrstuvwxyz"[r % 36];
    r /= 36;
  }
  unique[6] = '\0';
  const int length = std::snprintf(out, size, "%.*s%.*s.%s.part", static_cast<int>(base - name),
                                   name, kept, base, unique);
  // snprintf returns the length it wanted, so a cut-off result gives false.
  return length >= 0 && static_cast<std::size_t>(length) < size;
}
