#include "formats/correction_table.h"

#include <bit>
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
