// The content hash of a logged run's files: the same XXH3-128 whichever loop
// computes it and however the bytes arrive, pieces of any size included.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "frame/read/content_hash.h"
#include "tests/xxh128.h"

namespace {

using thermal_frame::ContentHash;
using thermal_frame::HashVariant;

TEST(ContentHash, EveryVariantGivesXxh3OfTheWholeContent) {
  std::mt19937 random(7);
  // Lengths about XXH3's own boundaries (16, 128, 240 bytes, a 1 KiB
  // stripe block) and a chunk of the pass.
  const std::size_t lengths[] = {0, 1, 16, 17, 128, 129, 240, 241, 1024, 1025, (1 << 20) + 7};
  // How the bytes arrive: whole, or in pieces of these sizes in turn.
  const std::vector<std::size_t> splits[] = {{}, {1}, {7, 64, 1000}, {4096, 3}};
  for (const HashVariant variant : thermal_frame::hashVariants()) {
    for (const std::size_t length : lengths) {
      std::string bytes(length, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      const std::string expected = xxh128(bytes);
      for (const auto& pieces : splits) {
        SCOPED_TRACE(std::string(nameOf(variant)) + ", " + std::to_string(length) + " bytes in " +
                     std::to_string(pieces.size()) + " piece sizes");
        ContentHash hash(variant);
        std::size_t at = 0;
        for (std::size_t k = 0; at < length; ++k) {
          const std::size_t piece =
              pieces.empty() ? length : std::min(pieces[k % pieces.size()], length - at);
          hash.add(bytes.data() + at, piece);
          at += piece;
        }
        EXPECT_EQ(hash.hex(), expected);
      }
    }
  }
  // As xxhsum -H2 prints it for an empty file.
  EXPECT_EQ(ContentHash().hex(), "99aa06d3014798d86001c324468d497f");
}

}  // namespace
