/*
 * Lists each masked pixel with its unmasked neighbours once, when the table arrives. Each frame is
 * then corrected in two passes: first gain and offset on every pixel, then each listed pixel is
 * set to the mean of its neighbours. Every apply overload runs the same template, correct. The
 * kind-taking overload picks the sample type at run time. checkTableFits compares a table's size
 * and kind with a frame's.
 */
#include "formats/correction.h"

#include <utility>

#include "stats/grid.h"

Correction::Correction(CorrectionTable table) : table_(std::move(table)) {
  const Grid g{table_.width, table_.height};
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      const std::size_t i = g.at(x, y);
      if (table_.mask[i] == 0) continue;
      Replacement r{i, {}, 0};
      g.neighbours(x, y, [&](int nx, int ny) {
        const std::size_t n = g.at(nx, ny);
        // Only unmasked neighbours are kept, so count stays at most 8. For example, 8 neighbours
        // with 2 of them masked leave a count of 6.
        if (table_.mask[n] == 0) r.neighbours[static_cast<std::size_t>(r.count++)] = n;
      });
      if (r.count > 0) replacements_.push_back(r);
    }
  }
}

template <typename Sample>
void Correction::correct(const Sample* samples, double* out) const {
  const std::size_t pixels = table_.gains.size();
  const double* gains = table_.gains.data();
  const double* offsets = table_.offsets.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    // When out is samples, as in the double overload, out[i] is written only after samples[i] is
    // read. Later samples are still untouched at that point.
    out[i] = gains[i] * static_cast<double>(samples[i]) + offsets[i];
  }
  // The neighbours are unmasked: their values are final.
  for (const Replacement& r : replacements_) {
    double sum = 0;
    for (int k = 0; k < r.count; ++k) sum += out[r.neighbours[static_cast<std::size_t>(k)]];
    // For example, neighbours corrected to 10, 12 and 14 give 12.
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
void Correction::apply(SampleKind kind, const void* samples, double* out) const {
  // Any kind other than filteredRaw is read as 32-bit signed samples.
  if (kind == SampleKind::filteredRaw) {
    correct(static_cast<const std::uint16_t*>(samples), out);
  } else {
    correct(static_cast<const std::int32_t*>(samples), out);
  }
}

std::vector<long long> Correction::masked() const {
  std::vector<long long> pixels;
  for (std::size_t i = 0; i < table_.mask.size(); ++i) {
    if (table_.mask[i] != 0) pixels.push_back(static_cast<long long>(i));
  }
  return pixels;
}

Result<> checkTableFits(const CorrectionTable& table, const std::string& path, SampleKind kind,
                        int width, int height, const std::string& source) {
  // Size is checked before kind, so a table wrong in both is refused for its size.
  if (table.width != width || table.height != height) {
    return Error{path + " corrects frames of " + std::to_string(table.width) + "x" +
                 std::to_string(table.height) + ", " + source + " frames of " +
                 std::to_string(width) + "x" + std::to_string(height)};
  }
  // A table with no kind, as the first format has, fits samples of either kind.
  if (table.kind && *table.kind != kind) {
    return Error{path + " corrects " + std::string(formatOf(*table.kind).word) + " samples, " +
                 source + " " + std::string(formatOf(kind).word) + " samples"};
  }
  return {};
}
