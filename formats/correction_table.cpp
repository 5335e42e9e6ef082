#include "formats/correction_table.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "formats/npy.h"
#include "formats/npz.h"

static_assert(std::endian::native == std::endian::little && sizeof(double) == 8,
              "'<f8' is a double as it lies in memory");

namespace {

constexpr char kGain[] = "gain.npy", kOffset[] = "offset.npy", kMask[] = "mask.npy",
               kKind[] = "kind.npy";

// The largest table read: three planes of the most pixels a frame may have,
// with room to spare for the headers and the kind. Every offset within it
// fits a long, which is 32 bits on Windows.
constexpr long long kMostArchiveBytes = 3 * kMaxFramePixels * 8 + (2 << 20);

using Bad = std::function<Error(const std::string&)>;

std::string_view bytesOf(const std::vector<double>& plane) {
  return {reinterpret_cast<const char*>(plane.data()), plane.size() * sizeof(double)};
}

// The checks every table passes, in whichever format it came.
Result<CorrectionTable> checked(CorrectionTable table, const Bad& bad) {
  const std::size_t pixels = table.gains.size();
  const auto width = static_cast<std::size_t>(table.width);
  const auto at = [&](std::size_t i) {
    return " of pixel (" + std::to_string(i % width) + ", " + std::to_string(i / width) + ")";
  };
  // Bounded so that a corrected sample, its square and their sums over any
  // number of frames are finite: no real gain or offset comes near.
  constexpr double kLargest = 1e100;
  for (const auto& [plane, name] :
       {std::pair{&table.gains, "gain"}, std::pair{&table.offsets, "offset"},
        std::pair{&table.mask, "mask"}}) {
    for (std::size_t i = 0; i < pixels; ++i) {
      if (!(std::abs((*plane)[i]) <= kLargest)) {
        return bad(std::string("the ") + name + at(i) + " is not a number within +-1e100");
      }
    }
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    if (table.mask[i] != 0 && table.mask[i] != 1) {
      return bad("the mask" + at(i) + " is neither 0 nor 1");
    }
  }
  return table;
}

// The first format: one <f8 array of shape (3, height, width).
Result<CorrectionTable> readPlanes(std::FILE* in, long long size, const std::string& path,
                                   const Bad& bad) {
  const Result<NpyArray> read = readNpyArray(in, size, path);
  if (!read) return Error{read.error()};
  const std::vector<long long>& shape = read->shape;
  if (read->descr != "<f8" || shape.size() != 3 || shape[0] != 3) {
    return bad("a correction table is <f8 of shape (3, height, width), not " + read->descrText +
               " of " + read->shapeText);
  }
  // Each number is below 2^62: a product is checked before it is formed.
  const long long height = shape[1], width = shape[2];
  if (const Result<> size = checkFrameSize("a table", width, height); !size) {
    return bad(size.error());
  }
  const auto pixels = static_cast<std::size_t>(height * width);
  if (size - read->dataOffset < static_cast<long long>(3 * pixels * sizeof(double))) {
    return bad("the table is cut short");
  }
  CorrectionTable table{static_cast<int>(width),     static_cast<int>(height),
                        std::vector<double>(pixels), std::vector<double>(pixels),
                        std::vector<double>(pixels), std::nullopt};
  for (std::vector<double>* plane : {&table.gains, &table.offsets, &table.mask}) {
    if (std::fread(plane->data(), sizeof(double), pixels, in) != pixels) {
      return bad("the table is cut short");
    }
  }
  return checked(std::move(table), bad);
}

// One member of the archive: its header, and its bytes from the data on.
struct Member {
  NpyArray array;
  std::string data;
};

Result<Member> readMember(std::FILE* in, const NpzEntry& entry, const std::string& path) {
  const Result<NpzBytes> read = readNpzMember(in, entry, path);
  if (!read) return Error{read.error()};
  if (std::fseek(in, static_cast<long>(read->start), SEEK_SET) != 0) {
    return Error{path + ": cannot be read"};
  }
  Result<NpyArray> array = readNpyArray(in, entry.size, path + ": " + entry.name);
  if (!array) return Error{array.error()};
  const auto offset = static_cast<std::size_t>(array->dataOffset);
  return Member{std::move(*array), read->bytes.substr(offset)};
}

// kind.npy: a NumPy string (<Un, UTF-32) of shape (), a sample kind's word.
Result<SampleKind> kindOf(const Member& m, const Bad& bad) {
  const std::string& descr = m.array.descr;
  const std::string count = descr.size() > 2 ? descr.substr(2) : "";
  const bool string = descr.starts_with("<U") && !count.empty() && count.size() <= 2 &&
                      count.find_first_not_of("0123456789") == std::string::npos &&
                      m.array.shape.empty();
  if (!string) {
    return bad(std::string(kKind) + " is " + m.array.descrText + " of " + m.array.shapeText +
               ", not a string such as 'temp' or 'fraw'");
  }
  const std::size_t characters = std::stoul(count);
  if (m.data.size() < 4 * characters) return bad(std::string(kKind) + " is cut short");
  std::string word;
  for (std::size_t i = 0; i < characters; ++i) {
    std::uint32_t c = 0;
    std::memcpy(&c, m.data.data() + 4 * i, 4);
    if (c == 0) break;  // NumPy's strings end at their first null
    word += c < 0x80 ? static_cast<char>(c) : '?';
  }
  const std::optional<SampleKind> kind = sampleKindOfWord(word);
  if (!kind) return bad(std::string(kKind) + " says '" + word + "', neither temp nor fraw");
  return *kind;
}

// The archive: four members, three planes of one shape.
Result<CorrectionTable> readArchive(std::FILE* in, long long size, const std::string& path,
                                    const Bad& bad) {
  if (size > kMostArchiveBytes) {
    return bad("at " + std::to_string(size) + " bytes, larger than any correction table (at most " +
               std::to_string(kMostArchiveBytes) + ")");
  }
  const Result<std::vector<NpzEntry>> directory = readNpzDirectory(in, size, path);
  if (!directory) return Error{directory.error()};
  const auto entry = [&](const char* name) -> const NpzEntry* {
    for (const NpzEntry& e : *directory) {
      if (e.name == name) return &e;
    }
    return nullptr;
  };
  for (const char* name : {kGain, kOffset, kMask, kKind}) {
    if (entry(name) == nullptr) {
      return bad(std::string("no member ") + name + "; a correction table holds " + kGain + ", " +
                 kOffset + ", " + kMask + " and " + kKind);
    }
  }
  const Result<Member> kindMember = readMember(in, *entry(kKind), path);
  if (!kindMember) return Error{kindMember.error()};
  const Result<SampleKind> kind = kindOf(*kindMember, bad);
  if (!kind) return Error{kind.error()};

  CorrectionTable table;
  table.kind = *kind;
  std::string gainShape;
  for (const auto& [name, plane] :
       {std::pair{kGain, &table.gains}, std::pair{kOffset, &table.offsets},
        std::pair{kMask, &table.mask}}) {
    const Result<Member> m = readMember(in, *entry(name), path);
    if (!m) return Error{m.error()};
    const std::vector<long long>& shape = m->array.shape;
    const char* const descr = plane == &table.mask ? "|b1" : "<f8";
    if (m->array.descr != descr || shape.size() != 2) {
      return bad(std::string(name) + " is " + m->array.descrText + " of " + m->array.shapeText +
                 ", not " + descr + " of (height, width)");
    }
    if (plane == &table.gains) {
      // Each number is below 2^62: a product is checked before it is formed.
      if (const Result<> size = checkFrameSize("a table", shape[1], shape[0]); !size) {
        return bad(size.error());
      }
      table.height = static_cast<int>(shape[0]);
      table.width = static_cast<int>(shape[1]);
      gainShape = m->array.shapeText;
    } else if (shape[0] != table.height || shape[1] != table.width) {
      return bad(std::string(name) + " is of " + m->array.shapeText + ", " + kGain + " of " +
                 gainShape);
    }
    const auto pixels = static_cast<std::size_t>(table.width) * table.height;
    const std::size_t bytes = plane == &table.mask ? 1 : sizeof(double);
    if (m->data.size() < pixels * bytes) return bad(std::string(name) + " is cut short");
    plane->resize(pixels);
    if (plane == &table.mask) {
      for (std::size_t i = 0; i < pixels; ++i) {
        (*plane)[i] = static_cast<unsigned char>(m->data[i]);
      }
    } else {
      std::memcpy(plane->data(), m->data.data(), pixels * bytes);
    }
  }
  return checked(std::move(table), bad);
}

}  // namespace

std::string correctionTableFile(const CorrectionTable& t) {
  const std::string_view word = formatOf(t.kind.value()).word;
  std::string kind;  // UTF-32, as NumPy holds a string
  for (const char c : word) {
    kind += c;
    kind.append(3, '\0');
  }
  std::string mask;
  for (const double m : t.mask) mask += m != 0 ? '\1' : '\0';
  return npzFile({
      {kGain, npyFile("<f8", {t.height, t.width}, bytesOf(t.gains))},
      {kOffset, npyFile("<f8", {t.height, t.width}, bytesOf(t.offsets))},
      {kMask, npyFile("|b1", {t.height, t.width}, mask)},
      {kKind, npyFile("<U" + std::to_string(word.size()), {}, kind)},
  });
}

Result<CorrectionTable> readCorrectionTable(std::FILE* in, long long size,
                                            const std::string& path) {
  const Bad bad = [&](const std::string& why) { return Error{path + ": " + why}; };
  char first[6] = {};
  const std::size_t got = std::fread(first, 1, sizeof first, in);
  const std::string start(first, got);
  std::rewind(in);
  if (looksLikeZip(start)) return readArchive(in, size, path, bad);
  if (looksLikeNpy(start)) return readPlanes(in, size, path, bad);
  return bad("not a correction table: neither a NumPy archive (.npz) nor a NumPy file (.npy)");
}
