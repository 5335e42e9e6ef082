/*
 * Keeps an XXH3-128 streaming state behind ContentHash and picks, when the hash is constructed,
 * between xxHash's own update and the AVX2 build of it. The AVX2 build is used only when the
 * program is built with THERMAL_HASH_AVX2 and the processor reports AVX2. Bytes go through add in
 * the order they are read, and hex renders the digest. addFileStart feeds a file's leading bytes
 * from its start in reads of kReadBytes.
 */
#include "frame/read/content_hash.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "frame/read/chunks.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "frame/read/content_hash_variants.h"

namespace thermal_frame {

namespace {

bool runsAvx2() {
#if defined(THERMAL_HASH_AVX2)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

const char* nameOf(HashVariant variant) {
  return variant == HashVariant::avx2 ? "avx2" : "portable";
}

std::vector<HashVariant> hashVariants() {
  std::vector<HashVariant> variants = {HashVariant::portable};
  if (runsAvx2()) variants.push_back(HashVariant::avx2);
  return variants;
}

struct ContentHash::State {
  XXH3_state_t xxh;
};

ContentHash::ContentHash() : ContentHash(runsAvx2() ? HashVariant::avx2 : HashVariant::portable) {}

ContentHash::ContentHash(HashVariant variant)
    : state_(std::make_unique<State>()), variant_(variant) {
  // The state is not made by XXH3_createState, so it is initialised before the reset.
  XXH3_INITSTATE(&state_->xxh);
  XXH3_128bits_reset(&state_->xxh);
}

ContentHash::~ContentHash() = default;

void ContentHash::add(const void* data, std::size_t size) {
#if defined(THERMAL_HASH_AVX2)
  // Without THERMAL_HASH_AVX2 an avx2 variant falls through to the portable update.
  if (variant_ == HashVariant::avx2) {
    addAvx2(&state_->xxh, data, size);
    return;
  }
#endif
  XXH3_128bits_update(&state_->xxh, data, size);
}

std::string ContentHash::hex() const {
  XXH128_canonical_t canonical;
  // The canonical form is 16 bytes, big-endian; each becomes two digits, high nibble first, giving
  // 32.
  XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(&state_->xxh));
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : canonical.digest) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

Result<> addFileStart(std::FILE* in, long long size, ContentHash& hash, const std::string& path) {
  // Reading starts at byte 0 whatever was read before.
  std::rewind(in);
  std::vector<char> chunk(kReadBytes);
  // Cleared so that a read that stops short at end of file gives no stale reason in the message.
  errno = 0;
  for (long long left = size; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<long long>(left, kReadBytes));
    if (std::fread(chunk.data(), 1, want, in) != want) {
      return Error{"cannot read " + path + (errno ? std::string(": ") + std::strerror(errno) : "")};
    }
    hash.add(chunk.data(), want);
    left -= static_cast<long long>(want);
  }
  return {};
}

}  // namespace thermal_frame
