// How uniform the picture of a uniform target is, split into what the rows,
// the columns and the single pixels contribute (as the EMVA 1288 standard,
// release 4.0, splits the dark signal and photo response non-uniformity),
// and how much the rows and the columns flicker from frame to frame.
#pragma once

#include <vector>

namespace thermal_frame {

// Standard deviations, in samples' units.
struct Uniformity {
  double total, rows, columns, pixels;
};
struct Flicker {
  double rows, columns;
};

// From the mean image of L frames (`means`, height x width, row by row) and
// the mean over the pixels of their temporal variance, σ²ₜ (from successive
// frames, SequenceStats::temporalVariance):
//   s²_y   = var(means) - σ²ₜ/L
//   s²_cav = mean over columns of (column mean - mean)² - σ²ₜ/(L·M), rows likewise
//   s²_pix = M·N·(s²_y - s²_cav - s²_rav) / (M·N - M - N)
//   s²_col = s²_cav - s²_pix/M, s²_row = s²_rav - s²_pix/N
// Each reported as its square root, 0 where the estimate is negative (and
// pixels 0 for a frame too small to split, M·N <= M + N).
Uniformity uniformityOf(const std::vector<double>& means, int width, int height,
                        double temporalVariance, long long frames);

// From each column's and each row's temporal variance (from successive
// frames) of its mean less the frame's mean: the mean over the columns, less what the pixels'
// own noise explains (σ²ₜ/M), and the same for the rows (σ²ₜ/N).
Flicker flickerOf(const std::vector<double>& columnFlicker, const std::vector<double>& rowFlicker,
                  double temporalVariance);

}  // namespace thermal_frame
