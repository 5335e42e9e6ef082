// Temporary names stay beside their file and within the limit on one name.

#include "platform/temporary_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TemporaryName, BesideTheFileWithinTheNameLimit) {
  // A base already at 255 characters is cut to 243, so that the dot, six further characters and
  // ".part" still fit in 255, as the shorter cases show (20 + 1 + 6 + 5 = 32).
  const std::string longBase(255, 'n');
  const struct {
    std::string name;
    const char* separators;
    std::string prefix;  // what the temporary name starts with
    std::size_t lastComponent;
  } cases[] = {
      {"official_tempraw.bin", "/", "official_tempraw.bin.", 32},
      {"out/frame.png", "/", "out/frame.png.", 21},
      {"C:\\data\\frame.png", "/\\:", "C:\\data\\frame.png.", 21},
      {"dir/" + longBase, "/", "dir/" + std::string(243, 'n') + ".", 255},
  };
  for (const auto& c : cases) {
    char out[1024];
    ASSERT_TRUE(temporaryName(out, sizeof out, c.name.c_str(), 1, c.separators)) << c.name;
    const std::string name = out;
    EXPECT_TRUE(name.starts_with(c.prefix)) << name;
    EXPECT_TRUE(name.ends_with(".part")) << name;
    // Any listed separator ends the directory part, so the Windows case measures only what follows
    // the last backslash.
    const auto slash = name.find_last_of(c.separators);
    EXPECT_EQ(slash == std::string::npos ? name.size() : name.size() - slash - 1, c.lastComponent)
        << name;
  }
}

TEST(TemporaryName, SeedsPickDifferentNamesAndSmallBuffersAreRefused) {
  char a[64], b[64], tiny[8];
  ASSERT_TRUE(temporaryName(a, sizeof a, "frame.png", 1, "/"));
  ASSERT_TRUE(temporaryName(b, sizeof b, "frame.png", 2, "/"));
  EXPECT_STRNE(a, b);
  // Eight bytes cannot hold even the nine characters of the file's own name.
  EXPECT_FALSE(temporaryName(tiny, sizeof tiny, "frame.png", 1, "/"));
}

}  // namespace
