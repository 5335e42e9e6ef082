/*
 * Reads the header of a NumPy array file into an NpyLayout. readNpyHeader reads the fixed prefix
 * and then the header's dict text. It takes the descr, fortran_order and shape values out of that
 * text with valueOf and parseShape. From the file size it works out how many whole frames follow.
 * The stream must stand at the file's start, and it is left at dataOffset, where the first frame
 * begins.
 */
#include "viewer/npy.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Six characters with no embedded null, so both looksLikeNpy and readNpyHeader compare exactly six
// bytes against it.
constexpr char kMagic[] = "\x93NUMPY";

// The value of `key` in a Python dict literal, as written: "'<i4'", "False",
// "(3, 120, 160)". Empty when absent.
std::string valueOf(const std::string& dict, const std::string& key) {
  // Tries the key in single quotes, then in double quotes. A quoted key found with no colon after
  // it ends the search empty, without trying the other quote.
  for (const char quote : {'\'', '"'}) {
    const std::string quoted = quote + key + quote;
    auto at = dict.find(quoted);
    if (at == std::string::npos) continue;
    at = dict.find(':', at + quoted.size());
    if (at == std::string::npos) return {};
    ++at;
    while (at < dict.size() && dict[at] == ' ') ++at;
    std::size_t end = at;
    // A quoted value keeps both of its quotes, so descr comes back as "'<i4'", and the caller
    // compares it in that form.
    if (at < dict.size() && (dict[at] == '\'' || dict[at] == '"')) {
      end = dict.find(dict[at], at + 1);
      return end == std::string::npos ? std::string{} : dict.substr(at, end + 1 - at);
    }
    if (at < dict.size() && dict[at] == '(') {
      end = dict.find(')', at);
      return end == std::string::npos ? std::string{} : dict.substr(at, end + 1 - at);
    }
    while (end < dict.size() && dict[end] != ',' && dict[end] != '}') ++end;
    std::string value = dict.substr(at, end - at);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
  }
  return {};
}

// "(3, 120, 160)" or "(120, 160)" or "(5,)": the numbers, or false.
bool parseShape(const std::string& text, std::vector<long long>& shape) {
  if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
  std::size_t at = 1;
  // Stops before the closing ')', which also halts every inner scan. A comma after a number is
  // skipped when present, so "(5,)" gives {5}, and "()" gives no numbers at all.
  while (at + 1 < text.size()) {
    while (text[at] == ' ') ++at;
    if (text[at] == ')') break;
    if (!std::isdigit(static_cast<unsigned char>(text[at]))) return false;
    long long value = 0;
    while (std::isdigit(static_cast<unsigned char>(text[at]))) {
      // Checked before multiplying, so a value stays at most 2^50 × 10 + 9, well inside long long.
      if (value > (1LL << 50)) return false;
      value = value * 10 + (text[at++] - '0');
    }
    shape.push_back(value);
    while (text[at] == ' ') ++at;
    if (text[at] == ',') ++at;
  }
  return true;
}

}  // namespace

bool looksLikeNpy(const std::string& firstBytes) {
  return firstBytes.compare(0, 6, kMagic) == 0;
}

bool readNpyHeader(std::FILE* in, long long size, const std::string& path, NpyLayout& layout,
                   std::string& error) {
  const auto bad = [&](const std::string& why) {
    error = path + ": " + why;
    return false;
  };
  unsigned char start[12] = {};
  if (std::fread(start, 1, 10, in) != 10 || std::memcmp(start, kMagic, 6) != 0) {
    return bad("not a NumPy file");
  }
  const int major = start[6];
  // Version 1 holds the header length in two little-endian bytes at 8 and 9. Versions 2 and 3
  // widen it to four bytes, which makes the prefix 12 bytes long.
  long long headerLength = start[8] | start[9] << 8;
  long long prefix = 10;
  if (major == 2 || major == 3) {
    if (std::fread(start + 10, 1, 2, in) != 2) return bad("NumPy header cut short");
    headerLength =
        start[8] | start[9] << 8 | start[10] << 16 | static_cast<long long>(start[11]) << 24;
    prefix = 12;
  } else if (major != 1) {
    return bad("NumPy format version " + std::to_string(major) + " is not known");
  }
  if (headerLength > 65536 || prefix + headerLength > size) return bad("NumPy header cut short");
  std::string dict(static_cast<std::size_t>(headerLength), '\0');
  if (std::fread(dict.data(), 1, dict.size(), in) != dict.size()) {
    return bad("NumPy header cut short");
  }
  const std::string descr = valueOf(dict, "descr");
  const std::string order = valueOf(dict, "fortran_order");
  std::vector<long long> shape;
  if (descr.empty() || order.empty() || !parseShape(valueOf(dict, "shape"), shape)) {
    return bad("NumPy header does not parse");
  }
  if (order != "False") return bad("Fortran order is not read; save the array in C order");
  // Only little-endian int32 and uint16 are taken, in either quote style. The sample size set here
  // drives frameBytes below.
  if (descr == "'<i4'" || descr == "\"<i4\"") {
    layout.kind = FrameKind::temperature;
    layout.sampleBytes = 4;
  } else if (descr == "'<u2'" || descr == "\"<u2\"") {
    layout.kind = FrameKind::filteredRaw;
    layout.sampleBytes = 2;
  } else {
    return bad("dtype " + descr + " is not read; <i4 (temperatures) or <u2 (filtered raw) are");
  }
  if (shape.size() != 2 && shape.size() != 3) {
    return bad("shape " + valueOf(dict, "shape") +
               " is neither (frames, height, width) nor (height, width)");
  }
  // Three dimensions mean a sequence whose first number is the claimed frame count. Two dimensions
  // mean a single frame, claimed as 1.
  layout.sequence = shape.size() == 3;
  const long long height = shape[shape.size() - 2], width = shape[shape.size() - 1];
  if (height <= 0 || width <= 0 || height * width > kMaxFramePixels) {
    return bad("a frame of " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels is not read (at most " + std::to_string(kMaxFramePixels) + ")");
  }
  layout.height = static_cast<int>(height);
  layout.width = static_cast<int>(width);
  layout.claimed = layout.sequence ? shape[0] : 1;
  layout.dataOffset = prefix + headerLength;
  const long long frameBytes = height * width * layout.sampleBytes;
  // The earlier check keeps size at or above dataOffset, so whole is never negative, and a partial
  // last frame is dropped. Example: 160 by 120 <i4 frames of 76800 bytes, a 128-byte prefix and
  // header, and a file of 128 + 3 × 76800 + 100 bytes give whole = 3; a claim of 5 then gives
  // present = 3.
  const long long whole = (size - layout.dataOffset) / frameBytes;
  layout.present = whole < layout.claimed ? whole : layout.claimed;
  return true;
}
