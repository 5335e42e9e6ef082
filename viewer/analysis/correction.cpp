/*
 * Corrects each pixel with its gain and offset, then overwrites every masked pixel with the mean
 * of its unmasked 8-connected neighbours; the constructor builds those neighbour lists once, so
 * each apply only reads them.
 */
#include "viewer/analysis/correction.h"

#include <utility>

Correction::Correction(CorrectionTable table) : table_(std::move(table)) {
  const int w = table_.width, h = table_.height;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const auto i = static_cast<std::size_t>(y) * w + x;
      if (table_.mask[i] == 0) continue;
      Replacement r{i, {}, 0};
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if ((dx == 0 && dy == 0) || nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
          const auto n = static_cast<std::size_t>(ny) * w + nx;
          // At most 8 neighbours: a masked corner (0,0) of a larger frame takes (1,0), (0,1) and
          // (1,1), giving count 3.
          if (table_.mask[n] == 0) r.neighbours[static_cast<std::size_t>(r.count++)] = n;
        }
      }
      // A masked pixel with no unmasked neighbour keeps its gain-and-offset value.
      if (r.count > 0) replacements_.push_back(r);
    }
  }
}

template <typename Sample>
void Correction::correct(const Sample* samples, double* out) const {
  // The pixel count comes from the gains, so samples and out must hold at least that many values.
  const std::size_t pixels = table_.gains.size();
  const double* gains = table_.gains.data();
  const double* offsets = table_.offsets.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    out[i] = gains[i] * static_cast<double>(samples[i]) + offsets[i];
  }
  // The neighbours are unmasked: their values are final.
  for (const Replacement& r : replacements_) {
    double sum = 0;
    for (int k = 0; k < r.count; ++k) sum += out[r.neighbours[static_cast<std::size_t>(k)]];
    // count is at least 1, as the constructor keeps no empty replacement.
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
