// A correction table at work: each sample through its pixel's gain and
// offset, then each masked pixel replaced by the mean of its unmasked
// neighbours, as a camera replaces its bad pixels. thermal-frame corrects
// the frames it reads with it, thermal-record's live view the frames it
// sends.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "formats/correction_table.h"
#include "formats/sample_kind.h"

class Correction {
 public:
  explicit Correction(CorrectionTable table);

  // One frame's samples, corrected into `out` (as many; it may be `samples`).
  void apply(const std::uint16_t* samples, double* out) const;
  void apply(const std::int32_t* samples, double* out) const;
  void apply(const double* samples, double* out) const;
  // One frame of `kind` samples as the camera gives them.
  void apply(SampleKind kind, const void* samples, double* out) const;

  std::size_t pixels() const { return table_.gains.size(); }
  // The pixels the table masks, as their indices in row order.
  std::vector<long long> masked() const;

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

// Whether the table at `path` corrects frames of `kind` samples, `width` x
// `height`, as `source` (a file, or the camera) gives them. A table of the
// first format does not say its kind.
Result<> checkTableFits(const CorrectionTable& table, const std::string& path, SampleKind kind,
                        int width, int height, const std::string& source);
