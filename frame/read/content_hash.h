// The hash that names a file's content in the station's history: XXH3-128
// over the bytes as the analysis reads them.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

namespace thermal_frame {

// The hash's loop: portable, or AVX2 where the processor has it. Every one
// gives the same hash.
enum class HashVariant { portable, avx2 };
const char* nameOf(HashVariant variant);
// The variants this processor runs, the portable one first.
std::vector<HashVariant> hashVariants();

class ContentHash {
 public:
  // The fastest variant this processor runs.
  ContentHash();
  explicit ContentHash(HashVariant variant);
  ~ContentHash();
  ContentHash(const ContentHash&) = delete;
  ContentHash& operator=(const ContentHash&) = delete;

  // The next `size` bytes of the content.
  void add(const void* data, std::size_t size);
  // The hash of the bytes added so far: 32 hex digits, the canonical
  // (big-endian) form xxhsum prints.
  std::string hex() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  HashVariant variant_;
};

// Adds the first `size` bytes of `in` (named `path` in messages) to `hash`,
// from its start: for the files whose analysis reads only some of their
// bytes, or reads them out of order (a correction table's members).
Result<> addFileStart(std::FILE* in, long long size, ContentHash& hash, const std::string& path);

}  // namespace thermal_frame
