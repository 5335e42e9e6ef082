#include "formats/correction_table.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "formats/npy.h"

static_assert(std::endian::native == std::endian::little && sizeof(double) == 8,
              "'<f8' is a double as it lies in memory");

std::string correctionTableFile(const CorrectionTable& t) {
  std::string data;
  for (const std::vector<double>* plane : {&t.gains, &t.offsets, &t.mask}) {
    data.append(reinterpret_cast<const char*>(plane->data()), plane->size() * sizeof(double));
  }
  return npyFile("<f8", {3, t.height, t.width}, data);
}

Result<CorrectionTable> readCorrectionTable(std::FILE* in, long long size,
                                            const std::string& path) {
  const auto bad = [&](const std::string& why) { return Error{path + ": " + why}; };
  const Result<NpyArray> read = readNpyArray(in, size, path);
  if (!read) return Error{read.error()};
  const std::vector<long long>& shape = read->shape;
  if (read->descr != "<f8" || shape.size() != 3 || shape[0] != 3) {
    return bad("a correction table is <f8 of shape (3, height, width), not " + read->descrText +
               " of " + read->shapeText);
  }
  // Each number is below 2^62: a product is checked before it is formed.
  const long long height = shape[1], width = shape[2];
  if (const std::string wrong = frameSizeError("a table", width, height); !wrong.empty()) {
    return bad(wrong);
  }
  const auto pixels = static_cast<std::size_t>(height * width);
  if (size - read->dataOffset < static_cast<long long>(3 * pixels * sizeof(double))) {
    return bad("the table is cut short");
  }
  CorrectionTable table{static_cast<int>(width), static_cast<int>(height),
                        std::vector<double>(pixels), std::vector<double>(pixels),
                        std::vector<double>(pixels)};
  for (std::vector<double>* plane : {&table.gains, &table.offsets, &table.mask}) {
    if (std::fread(plane->data(), sizeof(double), pixels, in) != pixels) {
      return bad("the table is cut short");
    }
  }
  const auto at = [&](std::size_t i) {
    return " of pixel (" + std::to_string(i % static_cast<std::size_t>(width)) + ", " +
           std::to_string(i / static_cast<std::size_t>(width)) + ")";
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
