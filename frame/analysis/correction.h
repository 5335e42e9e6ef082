// A correction table at work: each sample through its pixel's gain and
// offset, then each masked pixel replaced by the mean of its unmasked
// neighbours, as a camera replaces its bad pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "formats/correction_table.h"

namespace thermal_frame {

class Correction {
 public:
  explicit Correction(CorrectionTable table);

  // One frame's samples, corrected into `out` (as many; it may be `samples`).
  void apply(const std::uint16_t* samples, double* out) const;
  void apply(const std::int32_t* samples, double* out) const;
  void apply(const double* samples, double* out) const;

 private:
  // A masked pixel and its unmasked neighbours (of the 8), whose corrected
  // values it takes the mean of; one with none keeps its own.
  struct Replacement {
    std::size_t pixel;
    std::array<std::size_t, 8> neighbours;
    int count;
  };

  template <typename Sample>
  void correct(const Sample* samples, double* out) const;

  CorrectionTable table_;
  std::vector<Replacement> replacements_;
};

}  // namespace thermal_frame
