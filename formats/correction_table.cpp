#include "formats/correction_table.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "formats/file_error.h"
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

std::string_view bytesOf(const std::vector<double>& plane) {
  return {reinterpret_cast<const char*>(plane.data()), plane.size() * sizeof(double)};
}

// The checks every table passes, in whichever format it came.
Result<CorrectionTable> checked(CorrectionTable table, const std::string& path) {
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
        return fileError(path,
                         std::string("the ") + name + at(i) + " is not a number within +-1e100");
      }
    }
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    if (table.mask[i] != 0 && table.mask[i] != 1) {
      return fileError(path, "the mask" + at(i) + " is neither 0 nor 1");
    }
  }
  return table;
}

// The first format: one <f8 array of shape (3, height, width).
Result<CorrectionTable> readPlanes(std::FILE* in, long long size, const std::string& path) {
  const Result<NpyArray> read = readNpyArray(in, size, path);
  if (!read) return Error{read.error()};
  const std::vector<long long>& shape = read->shape;
  if (read->descr != "<f8" || shape.size() != 3 || shape[0] != 3) {
    return fileError(path, "a correction table is <f8 of shape (3, height, width), not " +
                               read->descrText + " of " + read->shapeText);
  }
  // Each number is below 2^62: a product is checked before it is formed.
  const long long height = shape[1], width = shape[2];
  if (const Result<> size = checkFrameSize("a table", width, height); !size) {
    return fileError(path, size.error());
  }
  const auto pixels = static_cast<std::size_t>(height * width);
  if (size - read->dataOffset < static_cast<long long>(3 * pixels * sizeof(double))) {
    return fileError(path, "the table is cut short");
  }
  CorrectionTable table{static_cast<int>(width),     static_cast<int>(height),
                        std::vector<double>(pixels), std::vector<double>(pixels),
                        std::vector<double>(pixels), std::nullopt};
  for (std::vector<double>* plane : {&table.gains, &table.offsets, &table.mask}) {
    if (std::fread(plane->data(), sizeof(double), pixels, in) != pixels) {
      return fileError(path, "the table is cut short");
    }
  }
  return checked(std::move(table), path);
}

// One member of the archive: its NumPy header, and its bytes after that
// header.
struct Member {
  NpyArray array;
  std::string data;
};

Result<Member> readMember(std::FILE* in, const NpzEntry& entry, const std::string& path) {
  const Result<NpzBytes> read = readNpzMember(in, entry, path);
  if (!read) return Error{read.error()};
  if (std::fseek(in, static_cast<long>(read->start), SEEK_SET) != 0) {
    return fileError(path, "cannot be read");
  }
  Result<NpyArray> array = readNpyArray(in, entry.size, path + ": " + entry.name);
  if (!array) return Error{array.error()};
  const auto offset = static_cast<std::size_t>(array->dataOffset);
  return Member{std::move(*array), read->bytes.substr(offset)};
}

// kind.npy: a NumPy string (<Un, UTF-32) of shape (), a sample kind's word.
Result<SampleKind> kindOf(const Member& m, const std::string& path) {
  const std::string& descr = m.array.descr;
  const std::string count = descr.size() > 2 ? descr.substr(2) : "";
  const bool string = descr.starts_with("<U") && !count.empty() && count.size() <= 2 &&
                      count.find_first_not_of("0123456789") == std::string::npos &&
                      m.array.shape.empty();
  if (!string) {
    return fileError(path, std::string(kKind) + " is " + m.array.descrText + " of " +
                               m.array.shapeText + ", not a string such as 'temp' or 'fraw'");
  }
  const std::size_t characters = std::stoul(count);
  if (m.data.size() < 4 * characters) return fileError(path, std::string(kKind) + " is cut short");
  std::string word;
  for (std::size_t i = 0; i < characters; ++i) {
    std::uint32_t c = 0;
    std::memcpy(&c, m.data.data() + 4 * i, 4);
    if (c == 0) break;  // NumPy's strings end at their first null
    word += c < 0x80 ? static_cast<char>(c) : '?';
  }
  const std::optional<SampleKind> kind = sampleKindOfWord(word);
  if (!kind)
    return fileError(path, std::string(kKind) + " says '" + word + "', neither temp nor fraw");
  return *kind;
}

// The shape of the first plane read, which the others must share.
struct PlaneShape {
  int width = 0, height = 0;
  std::string text;    // as the plane's header gives it
  std::string member;  // the plane it was read from
};

// Reads the plane in the member `entry`, `descr` of shape (height, width).
// The first plane read sets `shape`; each later one must match it. Its
// values come back as doubles, a mask's bytes as 0 and 1.
Result<std::vector<double>> readPlane(std::FILE* in, const NpzEntry& entry, const char* descr,
                                      std::optional<PlaneShape>& shape, const std::string& path) {
  const Result<Member> member = readMember(in, entry, path);
  if (!member) return Error{member.error()};
  const NpyArray& array = member->array;
  const std::string& name = entry.name;
  if (array.descr != descr || array.shape.size() != 2) {
    return fileError(path, name + " is " + array.descrText + " of " + array.shapeText + ", not " +
                               descr + " of (height, width)");
  }
  const long long height = array.shape[0], width = array.shape[1];
  if (!shape) {
    // Each number is below 2^62: a product is checked before it is formed.
    if (const Result<> size = checkFrameSize("a table", width, height); !size) {
      return fileError(path, size.error());
    }
    shape = PlaneShape{static_cast<int>(width), static_cast<int>(height), array.shapeText, name};
  } else if (height != shape->height || width != shape->width) {
    return fileError(
        path, name + " is of " + array.shapeText + ", " + shape->member + " of " + shape->text);
  }
  const auto pixels = static_cast<std::size_t>(shape->width) * shape->height;
  const bool bytes = array.descr == "|b1";
  const std::size_t valueBytes = bytes ? 1 : sizeof(double);
  if (member->data.size() < pixels * valueBytes) return fileError(path, name + " is cut short");
  std::vector<double> values(pixels);
  if (bytes) {
    for (std::size_t i = 0; i < pixels; ++i)
      values[i] = static_cast<unsigned char>(member->data[i]);
  } else {
    std::memcpy(values.data(), member->data.data(), pixels * valueBytes);
  }
  return values;
}

// The archive: four members, three planes of one shape and the kind.
Result<CorrectionTable> readArchive(std::FILE* in, long long size, const std::string& path) {
  if (size > kMostArchiveBytes) {
    return fileError(path, "at " + std::to_string(size) +
                               " bytes, larger than any correction table (at most " +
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
      return fileError(path, std::string("no member ") + name + "; a correction table holds " +
                                 kGain + ", " + kOffset + ", " + kMask + " and " + kKind);
    }
  }
  const Result<Member> kindMember = readMember(in, *entry(kKind), path);
  if (!kindMember) return Error{kindMember.error()};
  const Result<SampleKind> kind = kindOf(*kindMember, path);
  if (!kind) return Error{kind.error()};
  std::optional<PlaneShape> shape;  // the gains', which the offsets and the mask share
  Result<std::vector<double>> gains = readPlane(in, *entry(kGain), "<f8", shape, path);
  if (!gains) return Error{gains.error()};
  Result<std::vector<double>> offsets = readPlane(in, *entry(kOffset), "<f8", shape, path);
  if (!offsets) return Error{offsets.error()};
  Result<std::vector<double>> mask = readPlane(in, *entry(kMask), "|b1", shape, path);
  if (!mask) return Error{mask.error()};
  return checked(CorrectionTable{shape->width, shape->height, std::move(*gains),
                                 std::move(*offsets), std::move(*mask), *kind},
                 path);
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
  char first[6] = {};
  const std::size_t got = std::fread(first, 1, sizeof first, in);
  const std::string start(first, got);
  std::rewind(in);
  if (looksLikeZip(start)) return readArchive(in, size, path);
  if (looksLikeNpy(start)) return readPlanes(in, size, path);
  return fileError(
      path, "not a correction table: neither a NumPy archive (.npz) nor a NumPy file (.npy)");
}
