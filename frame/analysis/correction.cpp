/*
 * Turns a correction table into a fixed list of bad-pixel replacements once, in the constructor,
 * then corrects each frame in two passes that use that list.
 */
#include "frame/analysis/correction.h"

#include <utility>

#include "frame/analysis/grid.h"

namespace thermal_frame {

Correction::Correction(CorrectionTable table) : table_(std::move(table)) {
  const Grid g{table_.width, table_.height};
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const std::size_t i = g.at(x, y);
      if (table_.mask[i] == 0) continue;
      Replacement r{i, {}, 0};
      g.neighbours(x, y, [&](int nx, int ny) {
        const std::size_t n = g.at(nx, ny);
        if (table_.mask[n] == 0) r.neighbours[static_cast<std::size_t>(r.count++)] = n;
      });
      // A masked pixel with no unmasked neighbour gets no entry and keeps its gain-and-offset
      // value.
      if (r.count > 0) replacements_.push_back(r);
    }
  }
}

template <typename Sample>
void Correction::correct(const Sample* samples, double* out) const {
  // The gains' length sets the pixel count; samples and out must hold that many.
  const std::size_t pixels = table_.gains.size();
  const double* gains = table_.gains.data();
  const double* offsets = table_.offsets.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    // Each sample is read before its own output is written, which is why out may alias samples.
    out[i] = gains[i] * static_cast<double>(samples[i]) + offsets[i];
  }
  // The neighbours are unmasked: their values are final.
  for (const Replacement& r : replacements_) {
    double sum = 0;
    for (int k = 0; k < r.count; ++k) sum += out[r.neighbours[static_cast<std::size_t>(k)]];
    // Neighbours corrected to 10, 12 and 14 give 12.
    out[r.pixel] = sum / r.count;
  }
}

void Correction::apply(const std::uint16_t* samples, double* out) const {
  correct(samples, out);
}
void Correction::apply(const std::int32_t* samples, double* out) const {
  correct(samples, out);
}
void Correction::apply(const double* samples, double* out) const {
  correct(samples, out);
}

}  // namespace thermal_frame
