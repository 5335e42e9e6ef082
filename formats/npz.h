// NumPy archives (.npz): a zip of whole .npy files, each stored as it is (not
// deflated), as NumPy's savez writes them; np.load gives each by its name less
// ".npy". The zip container only: what the members hold is their owner's.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

struct NpzMember {
  std::string name;   // "gain.npy"
  std::string bytes;  // a whole .npy file
};

// The archive of `members`, in their order. Each member, and the whole, is
// under 4 GiB (a zip without its 64-bit extension).
std::string npzFile(const std::vector<NpzMember>& members);

// The CRC-32 of `bytes` as zip takes it (reflected, polynomial 0xEDB88320).
std::uint32_t crc32Of(std::string_view bytes);

// Whether the file starts as a zip archive does.
bool looksLikeZip(std::string_view firstBytes);

// One member as the archive's directory lists it.
struct NpzEntry {
  std::string name;
  std::uint32_t crc = 0;
  long long size = 0;
  long long header = 0;  // where its local header starts
  long long end = 0;     // its bytes must lie before: the next member's header, or the directory
  std::string next;      // the member whose header is at `end`; empty for the directory
};

// Reads the directory of `in` (a file of `size` bytes, named `path` in
// messages), in the zip form or the zip64 one: refused unless it is one whole
// zip whose every member is stored, not encrypted, listed once, within the
// file and clear of the others.
Result<std::vector<NpzEntry>> readNpzDirectory(std::FILE* in, long long size,
                                               const std::string& path);

// A member's bytes and where they start in the file, checked against its
// CRC-32. The caller bounds entry.size before asking.
struct NpzBytes {
  long long start = 0;
  std::string bytes;
};
Result<NpzBytes> readNpzMember(std::FILE* in, const NpzEntry& entry, const std::string& path);
