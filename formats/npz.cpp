#include "formats/npz.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <set>

#include "formats/file_error.h"

namespace {

constexpr std::uint32_t kLocalHeader = 0x04034b50, kDirectoryEntry = 0x02014b50,
                        kDirectoryEnd = 0x06054b50, kZip64End = 0x06064b50,
                        kZip64Locator = 0x07064b50;
constexpr long long kLocalBytes = 30, kEntryBytes = 46, kEndBytes = 22, kZip64EndBytes = 56,
                    kLocatorBytes = 20;
// A 32-bit field of this value says its number is in the zip64 records.
constexpr std::uint32_t kInZip64 = 0xffffffff;
constexpr unsigned kZip64Field = 1;  // the id of the extra field that holds them
// The largest directory read: room for far more members than any archive
// here has.
constexpr long long kMostDirectoryBytes = 1 << 20;
// Version 2.0, what stored members need; the time stamp 1980-01-01 00:00, so
// that one table always makes the same bytes.
constexpr unsigned kVersion = 20, kTime = 0, kDate = (1 << 5) | 1;

// The lookup table of crc32Of, one entry per byte value.
constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

void put16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>((value >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}
unsigned get16(std::string_view in, long long at) {
  const auto byte = [&](long long i) { return static_cast<unsigned char>(in[i]); };
  return byte(at) | byte(at + 1) << 8;
}
std::uint32_t get32(std::string_view in, long long at) {
  return get16(in, at) | static_cast<std::uint32_t>(get16(in, at + 2)) << 16;
}
std::uint64_t get64(std::string_view in, long long at) {
  return get32(in, at) | static_cast<std::uint64_t>(get32(in, at + 4)) << 32;
}

// Reads each of `fields` that holds kInZip64 from the zip64 field among the
// entry's extra fields `extra`; zip lists them there in this order. False
// when a field that needs it is missing there.
bool fromZip64Field(std::string_view extra, std::initializer_list<std::uint64_t*> fields) {
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::size_t bytes = get16(extra, static_cast<long long>(at + 2));
    if (at + 4 + bytes > extra.size()) break;
    if (get16(extra, static_cast<long long>(at)) == kZip64Field) {
      std::size_t q = at + 4;
      for (std::uint64_t* field : fields) {
        if (*field != kInZip64) continue;
        if (q + 8 > at + 4 + bytes) return false;
        *field = get64(extra, static_cast<long long>(q));
        q += 8;
      }
      return true;
    }
    at += 4 + bytes;
  }
  return std::none_of(fields.begin(), fields.end(),
                      [](const std::uint64_t* field) { return *field == kInZip64; });
}

// `count` bytes of `in` from `at`, or false.
bool readAt(std::FILE* in, long long at, std::string& out, long long count) {
  out.assign(static_cast<std::size_t>(count), '\0');
  return std::fseek(in, static_cast<long>(at), SEEK_SET) == 0 &&
         std::fread(out.data(), 1, out.size(), in) == out.size();
}

Error overlapping(const std::string& path, const NpzEntry& e) {
  return fileError(path, "its member " + e.name + " overlaps the member " + e.next +
                             " (refused as a possible zip bomb, as NumPy does)");
}

}  // namespace

std::uint32_t crc32Of(std::string_view bytes) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = kCrcTable[(c ^ static_cast<unsigned char>(b)) & 0xff] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::string npzFile(const std::vector<NpzMember>& members) {
  std::string file, directory;
  for (const NpzMember& m : members) {
    const std::uint32_t crc = crc32Of(m.bytes), size = static_cast<std::uint32_t>(m.bytes.size());
    const auto offset = static_cast<std::uint32_t>(file.size());
    // What the local header and the directory's entry share, from the
    // version needed to the name's length and the extra field's (none).
    std::string common;
    put16(common, kVersion);
    put16(common, 0);  // flags
    put16(common, 0);  // stored
    put16(common, kTime);
    put16(common, kDate);
    put32(common, crc);
    put32(common, size);
    put32(common, size);
    put16(common, static_cast<unsigned>(m.name.size()));
    put16(common, 0);
    put32(file, kLocalHeader);
    file += common + m.name + m.bytes;
    put32(directory, kDirectoryEntry);
    put16(directory, kVersion);  // made by
    directory += common;
    put16(directory, 0);  // comment
    put16(directory, 0);  // disk
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += m.name;
  }
  const auto start = static_cast<std::uint32_t>(file.size());
  file += directory;
  put32(file, kDirectoryEnd);
  put16(file, 0);  // this disk
  put16(file, 0);  // the directory's disk
  put16(file, static_cast<unsigned>(members.size()));
  put16(file, static_cast<unsigned>(members.size()));
  put32(file, static_cast<std::uint32_t>(directory.size()));
  put32(file, start);
  put16(file, 0);  // comment
  return file;
}

bool looksLikeZip(std::string_view firstBytes) {
  return firstBytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

Result<std::vector<NpzEntry>> readNpzDirectory(std::FILE* in, long long size,
                                               const std::string& path) {
  const Error cut =
      fileError(path, "not a whole zip archive (the end of its directory is missing)");
  const Error parts = fileError(path, "an archive of several parts is not read");
  if (size < kEndBytes) return cut;
  // The directory's end is the last record, followed only by its comment.
  const long long tailBytes = std::min(size, kEndBytes + kLocatorBytes + 0xffff);
  std::string tail;
  if (!readAt(in, size - tailBytes, tail, tailBytes)) return fileError(path, "cannot be read");
  long long at = tailBytes - kEndBytes;
  while (at >= 0 && !(get32(tail, at) == kDirectoryEnd &&
                      at + kEndBytes + get16(tail, at + 20) == tailBytes)) {
    --at;
  }
  if (at < 0) return cut;
  long long end = size - tailBytes + at;  // where the directory must end
  std::uint64_t count = get16(tail, at + 10), directoryBytes = get32(tail, at + 12),
                directoryStart = get32(tail, at + 16);
  if (get16(tail, at + 4) != 0 || get16(tail, at + 6) != 0 || get16(tail, at + 8) != count) {
    return parts;
  }
  // The zip64 form: a locator just before that end, and before it a record
  // of the directory's count, size and start in 64 bits. The record is read
  // where Python's zipfile reads it, just before the locator, whatever place
  // the locator gives.
  if (at >= kLocatorBytes && get32(tail, at - kLocatorBytes) == kZip64Locator) {
    const long long locator = at - kLocatorBytes;
    if (get32(tail, locator + 4) != 0 || get32(tail, locator + 16) > 1) return parts;
    const long long recordAt = end - kLocatorBytes - kZip64EndBytes;
    std::string record;
    if (recordAt < 0 || !readAt(in, recordAt, record, kZip64EndBytes) ||
        get32(record, 0) != kZip64End) {
      return cut;
    }
    count = get64(record, 32);
    if (get32(record, 16) != 0 || get32(record, 20) != 0 || get64(record, 24) != count) {
      return parts;
    }
    directoryBytes = get64(record, 40);
    directoryStart = get64(record, 48);
    end = recordAt;
  }
  if (directoryStart > static_cast<std::uint64_t>(end) ||
      directoryBytes > static_cast<std::uint64_t>(end) - directoryStart) {
    return cut;
  }
  if (directoryBytes > kMostDirectoryBytes) {
    return fileError(path, "its directory of " + std::to_string(directoryBytes) +
                               " bytes is not read (at most " +
                               std::to_string(kMostDirectoryBytes) + ")");
  }
  // Every entry takes kEntryBytes at least: a count beyond that is cut.
  if (count > directoryBytes / kEntryBytes) return cut;
  std::string directory;
  if (!readAt(in, static_cast<long long>(directoryStart), directory,
              static_cast<long long>(directoryBytes))) {
    return fileError(path, "cannot be read");
  }
  const auto dataEnd = static_cast<long long>(directoryStart);
  std::vector<NpzEntry> entries;
  std::set<std::string> names;
  long long q = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (q + kEntryBytes > static_cast<long long>(directoryBytes) ||
        get32(directory, q) != kDirectoryEntry) {
      return cut;
    }
    const long long nameBytes = get16(directory, q + 28), extraBytes = get16(directory, q + 30);
    const long long next = q + kEntryBytes + nameBytes + extraBytes + get16(directory, q + 32);
    if (next > static_cast<long long>(directoryBytes)) return cut;
    NpzEntry e;
    e.name = directory.substr(static_cast<std::size_t>(q + kEntryBytes),
                              static_cast<std::size_t>(nameBytes));
    const unsigned flags = get16(directory, q + 8), method = get16(directory, q + 10);
    e.crc = get32(directory, q + 16);
    if (flags & 1) return fileError(path, "its member " + e.name + " is encrypted");
    if (method != 0) {
      return fileError(path, "its member " + e.name +
                                 " is compressed; members are read as stored (NumPy's savez, not "
                                 "savez_compressed)");
    }
    std::uint64_t memberBytes = get32(directory, q + 24), stored = get32(directory, q + 20),
                  header = get32(directory, q + 42);
    const std::string_view extra =
        std::string_view(directory).substr(static_cast<std::size_t>(q + kEntryBytes + nameBytes),
                                           static_cast<std::size_t>(extraBytes));
    if (!fromZip64Field(extra, {&memberBytes, &stored, &header})) {
      return fileError(
          path, "its member " + e.name + " has no zip64 field for the sizes it leaves to one");
    }
    // Stored: the bytes in the file are the member. Each number is checked
    // against the file's size before any sum of them is formed.
    const auto limit = static_cast<std::uint64_t>(dataEnd);
    if (stored != memberBytes || memberBytes > limit || header > limit ||
        header + kLocalBytes + memberBytes > limit) {
      return fileError(path, "its member " + e.name + " claims more bytes than the archive holds");
    }
    e.size = static_cast<long long>(memberBytes);
    e.header = static_cast<long long>(header);
    // Python keeps the last of two members of one name; a reader that took
    // the first would see another archive than NumPy does.
    if (!names.insert(e.name).second)
      return fileError(path, "it names the member " + e.name + " twice");
    entries.push_back(std::move(e));
    q = next;
  }
  // Each member ends before the next one's header, as Python's zipfile
  // demands: members that share bytes make a small file read as a large
  // one (a zip bomb), and no writer makes them.
  std::vector<NpzEntry*> byPlace;
  for (NpzEntry& e : entries) byPlace.push_back(&e);
  std::stable_sort(byPlace.begin(), byPlace.end(),
                   [](const NpzEntry* a, const NpzEntry* b) { return a->header < b->header; });
  for (std::size_t i = 0; i < byPlace.size(); ++i) {
    NpzEntry& e = *byPlace[i];
    e.end = dataEnd;
    if (i + 1 < byPlace.size()) {
      e.end = byPlace[i + 1]->header;
      e.next = byPlace[i + 1]->name;
    }
    if (e.header + kLocalBytes + e.size > e.end) return overlapping(path, e);
  }
  return entries;
}

Result<NpzBytes> readNpzMember(std::FILE* in, const NpzEntry& entry, const std::string& path) {
  const Error short_ = fileError(path, "its member " + entry.name + " is cut short");
  std::string header;
  if (!readAt(in, entry.header, header, kLocalBytes) || get32(header, 0) != kLocalHeader) {
    return short_;
  }
  const long long nameBytes = get16(header, 26);
  NpzBytes member;
  member.start = entry.header + kLocalBytes + nameBytes + get16(header, 28);
  if (member.start + entry.size > entry.end) {
    return entry.next.empty() ? short_ : overlapping(path, entry);
  }
  std::string name;
  if (!readAt(in, entry.header + kLocalBytes, name, nameBytes) || name != entry.name) {
    return fileError(path, "its member " + entry.name + " is named otherwise in its own header");
  }
  if (!readAt(in, member.start, member.bytes, entry.size)) return short_;
  if (crc32Of(member.bytes) != entry.crc) {
    return fileError(path, "its member " + entry.name + " is damaged (its CRC-32 does not match)");
  }
  return member;
}
