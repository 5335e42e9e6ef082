#include "formats/npy.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "formats/file_error.h"

namespace {

constexpr char kMagic[] = "\x93NUMPY";

// Skips the blanks Python allows between the tokens of a literal in
// brackets: spaces, tabs, form feeds, line ends of every kind, and a
// backslash that continues the line. NumPy's own writer uses only spaces, but
// a header written by hand or by another program may use any of them.
std::size_t pastBlanks(const std::string& text, std::size_t at) {
  while (at < text.size()) {
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r') {
      ++at;
    } else if (c == '\\' && at + 1 < text.size() &&
               (text[at + 1] == '\n' || text[at + 1] == '\r')) {
      at += 2;
    } else {
      break;
    }
  }
  return at;
}

// The header's dict literal, read as Python reads it: string keys, each once,
// with a string, a name (True, False) or a tuple of whole numbers as value.
// A repeated key is refused: Python keeps the last one, and a reader that
// kept the first would see another array than NumPy does.
class DictReader {
 public:
  explicit DictReader(const std::string& text) : text_(text) {}

  Result<std::map<std::string, std::string>> read() {
    std::map<std::string, std::string> entries;
    const Error unparsed{"NumPy header does not parse"};
    skipBlanks();
    if (!take('{')) return unparsed;
    for (skipBlanks(); !take('}'); skipBlanks()) {
      std::string key, value;
      if (!quoted(key) || (skipBlanks(), !take(':')) || (skipBlanks(), !anyValue(value))) {
        return unparsed;
      }
      if (!entries.emplace(key.substr(1, key.size() - 2), value).second) {
        return Error{"NumPy header repeats the key " + key};
      }
      skipBlanks();
      if (!take(',') && (at_ >= text_.size() || text_[at_] != '}')) return unparsed;
    }
    skipBlanks();
    if (at_ != text_.size()) return unparsed;
    return entries;
  }

 private:
  void skipBlanks() { at_ = pastBlanks(text_, at_); }
  bool take(char c) {
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // A string as written, quotes included.
  bool quoted(std::string& out) {
    if (at_ >= text_.size() || (text_[at_] != '\'' && text_[at_] != '"')) return false;
    const std::size_t end = text_.find(text_[at_], at_ + 1);
    if (end == std::string::npos) return false;
    out = text_.substr(at_, end + 1 - at_);
    at_ = end + 1;
    return true;
  }
  bool anyValue(std::string& out) {
    if (quoted(out)) return true;
    const std::size_t start = at_;
    if (take('(')) {
      const std::size_t end = text_.find(')', at_);
      if (end == std::string::npos) return false;
      at_ = end + 1;
    } else {
      while (at_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[at_]))) ++at_;
    }
    out = text_.substr(start, at_ - start);
    return !out.empty();
  }

  const std::string& text_;
  std::size_t at_ = 0;
};

// "(3, 120, 160)" or "(120, 160)" or "(5,)": a tuple of whole numbers as
// Python reads one (commas between them, one after a single number), or
// false. Each is at most 2^62, so that a product of two is checked without
// overflow.
bool parseShape(const std::string& text, std::vector<long long>& shape) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  std::size_t at = 1;
  const auto blanks = [&] { at = pastBlanks(text, at); };
  bool comma = false;  // whether the last number was followed by one
  for (blanks(); text[at] != ')'; blanks()) {
    if (!shape.empty() && !comma) return false;
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(text[at]))) {
      if (value > ((1LL << 62) - 9) / 10) return false;
      value = value * 10 + (text[at++] - '0');
    }
    shape.push_back(value);
    blanks();
    comma = text[at] == ',';
    if (comma) ++at;
  }
  return at == text.size() - 1 && (shape.size() != 1 || comma);
}

}  // namespace

std::array<char, kNpyHeaderBytes> npyHeader(SampleKind kind, std::uint64_t frames, int height,
                                            int width) {
  const std::string descr(formatOf(kind).descr);
  std::array<char, kNpyHeaderBytes> header;
  header.fill(' ');
  constexpr char kVersion1[] = "\x93NUMPY\x01\x00";
  std::memcpy(header.data(), kVersion1, 8);
  constexpr std::size_t kDictBytes = kNpyHeaderBytes - 10;
  header[8] = static_cast<char>(kDictBytes & 0xff);
  header[9] = static_cast<char>(kDictBytes >> 8);
  char dict[kDictBytes + 1];
  const int length = std::snprintf(
      dict, sizeof dict, "{'descr': '%s', 'fortran_order': False, 'shape': (%llu, %d, %d), }",
      descr.c_str(), static_cast<unsigned long long>(frames), height, width);
  std::memcpy(header.data() + 10, dict, static_cast<std::size_t>(length));
  header[kNpyHeaderBytes - 1] = '\n';
  return header;
}

std::string npyFile(std::string_view descr, std::initializer_list<long long> shape,
                    std::string_view data) {
  // The shape as Python writes a tuple: (3, 4), (12,), ().
  std::string dict = "{'descr': '" + std::string(descr) + "', 'fortran_order': False, 'shape': (";
  for (const long long n : shape) dict += (dict.back() == '(' ? "" : ", ") + std::to_string(n);
  dict += shape.size() == 1 ? ",), }" : "), }";
  // Padded with blanks to a multiple of 64 bytes, ended by a line end.
  dict.resize((10 + dict.size() + 1 + 63) / 64 * 64 - 10 - 1, ' ');
  dict += '\n';
  std::string file("\x93NUMPY\x01\x00", 8);
  file += static_cast<char>(dict.size() & 0xff);
  file += static_cast<char>(dict.size() >> 8);
  return file + dict + std::string(data);
}

Result<> checkFrameSize(const std::string& what, long long width, long long height) {
  const std::string size = what + " of " + std::to_string(width) + "x" + std::to_string(height);
  if (height == 0 || width == 0) return Error{size + " pixels holds no sample"};
  if (height > kMaxFramePixels || width > kMaxFramePixels || height * width > kMaxFramePixels) {
    return Error{size + " pixels is not read (at most " + std::to_string(kMaxFramePixels) + ")"};
  }
  return {};
}

bool looksLikeNpy(const std::string& firstBytes) {
  return firstBytes.compare(0, 6, kMagic) == 0;
}

Result<NpyArray> readNpyArray(std::FILE* in, long long size, const std::string& path) {
  unsigned char start[12] = {};
  if (std::fread(start, 1, 10, in) != 10 || std::memcmp(start, kMagic, 6) != 0) {
    return fileError(path, "not a NumPy file");
  }
  const int major = start[6];
  long long headerLength = start[8] | start[9] << 8;
  long long prefix = 10;
  if (major == 2 || major == 3) {
    if (std::fread(start + 10, 1, 2, in) != 2) return fileError(path, "NumPy header cut short");
    headerLength =
        start[8] | start[9] << 8 | start[10] << 16 | static_cast<long long>(start[11]) << 24;
    prefix = 12;
  } else if (major != 1) {
    return fileError(path, "NumPy format version " + std::to_string(major) + " is not known");
  }
  if (headerLength > 65536 || prefix + headerLength > size)
    return fileError(path, "NumPy header cut short");
  std::string dict(static_cast<std::size_t>(headerLength), '\0');
  if (std::fread(dict.data(), 1, dict.size(), in) != dict.size()) {
    return fileError(path, "NumPy header cut short");
  }
  const Result<std::map<std::string, std::string>> read = DictReader(dict).read();
  if (!read) return fileError(path, read.error());
  const std::map<std::string, std::string>& entries = *read;
  // NumPy takes these three keys and no others.
  const auto entry = [&](const char* key) {
    const auto found = entries.find(key);
    return found == entries.end() ? std::string{} : found->second;
  };
  NpyArray array;
  const std::string descr = entry("descr"), order = entry("fortran_order");
  array.shapeText = entry("shape");
  if (entries.size() != 3 || descr.empty() || order.empty() ||
      !parseShape(array.shapeText, array.shape)) {
    return fileError(path, "NumPy header does not parse");
  }
  if (order != "False")
    return fileError(path, "Fortran order is not read; save the array in C order");
  // A dtype as Python writes it, in either quotes.
  if (descr.front() == '\'' || descr.front() == '"')
    array.descr = descr.substr(1, descr.size() - 2);
  array.descrText = descr;
  array.dataOffset = prefix + headerLength;
  return array;
}

Result<NpyLayout> readNpyHeader(std::FILE* in, long long size, const std::string& path) {
  const Result<NpyArray> read = readNpyArray(in, size, path);
  if (!read) return Error{read.error()};
  const std::vector<long long>& shape = read->shape;
  NpyLayout layout;
  const auto kind = sampleKindOfDescr(read->descr);
  if (!kind) {
    // Tells the user how to save an array that is read, as a NumPy call.
    const std::string temperatures(formatOf(SampleKind::temperature).descr);
    return fileError(
        path, "dtype " + read->descrText + " is not read; " + temperatures + " (temperatures) or " +
                  std::string(formatOf(SampleKind::filteredRaw).descr) +
                  " (filtered raw) are: numpy.save(NAME, a.astype('" + temperatures +
                  "')) writes one (for fractions, save a * 1000 and give --scale 0.001)");
  }
  layout.kind = *kind;
  if (shape.size() != 2 && shape.size() != 3) {
    return fileError(path, "shape " + read->shapeText +
                               " is neither (frames, height, width) nor (height, width)");
  }
  layout.sequence = shape.size() == 3;
  // Each number is below 2^62: a product is checked before it is formed.
  const long long height = shape[shape.size() - 2], width = shape[shape.size() - 1];
  if (const Result<> size = checkFrameSize("a frame", width, height); !size) {
    return fileError(path, size.error());
  }
  layout.height = static_cast<int>(height);
  layout.width = static_cast<int>(width);
  layout.claimed = layout.sequence ? shape[0] : 1;
  layout.dataOffset = read->dataOffset;
  // At most 2^22 pixels of 4 bytes: no overflow here or in any frame's offset
  // within a file's size.
  layout.frameBytes = height * width * formatOf(layout.kind).bytes;
  const long long whole = (size - layout.dataOffset) / layout.frameBytes;
  layout.present = whole < layout.claimed ? whole : layout.claimed;
  return layout;
}
