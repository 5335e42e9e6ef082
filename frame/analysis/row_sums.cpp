/*
 * Adds one row of a recording's frame into per-pixel and per-column running sums. At run time it
 * picks among a portable, an AVX2 and an AVX-512 build of one loop. Each call adds to each pixel
 * its deviation from the first frame and its squared step from the prior frame, plus the column
 * totals. It returns the row's total, its squared deviations and its count of unchanged pixels,
 * and widens the frame's lowest and highest. passKernel settles on one variant for each sample
 * type; rowKernel and rowVariants let any variant the CPU runs be chosen.
 */
#include "frame/analysis/row_sums.h"

#include <cstdint>
#include <type_traits>

namespace thermal_frame {

namespace {

// The loop, written for the vectorizer. Every array is a distinct one, and
// said so: the vectorizer would otherwise have more overlaps to rule out at
// run time than it is willing to, and leave the loop scalar. This file is
// built without fused multiply-adds (AVX-512 brings them), which would round
// the squares' sums otherwise than the other copies.
template <typename Sample>
[[gnu::always_inline]] inline RowSums rowSums(const Sample* __restrict samples,
                                              const Sample* __restrict prior, std::size_t n,
                                              const Sample* __restrict first,
                                              double* __restrict sum, double* __restrict steps,
                                              double* __restrict columns, FrameFigures& figures) {
  // Every sum is kept in double; repeats counts pixels equal to the prior frame's, so a step of 0
  // adds 1.
  double total = 0, squares = 0, repeats = 0;
  // The extremes live in locals and are written back after the loop, so inside it every store goes
  // through the restrict pointers.
  double lowest = figures.lowest, highest = figures.highest;
  for (std::size_t x = 0; x < n; ++x) {
    const double v = samples[x];
    // With a first-frame sample of 1000 and v of 1003, sum[x] gains 3 and squares gains 9.
    const double d = v - static_cast<double>(first[x]);
    sum[x] += d;
    squares += d * d;
    const double step = v - static_cast<double>(prior[x]);
    steps[x] += step * step;
    repeats += step == 0 ? 1.0 : 0.0;
    columns[x] += v;
    total += v;
    lowest = v < lowest ? v : lowest;
    highest = v > highest ? v : highest;
  }
  figures.lowest = lowest;
  figures.highest = highest;
  return {total, squares, repeats};
}

template <typename Sample>
RowSums addRowPortable(const Sample* samples, const Sample* prior, std::size_t n,
                       const Sample* first, double* sum, double* steps, double* columns,
                       FrameFigures& figures) {
  return rowSums(samples, prior, n, first, sum, steps, columns, figures);
}

#if defined(__x86_64__) && defined(__GNUC__)
template <typename Sample>
[[gnu::target("avx2")]] RowSums addRowAvx2(const Sample* samples, const Sample* prior,
                                           std::size_t n, const Sample* first, double* sum,
                                           double* steps, double* columns, FrameFigures& figures) {
  return rowSums(samples, prior, n, first, sum, steps, columns, figures);
}

template <typename Sample>
[[gnu::target("avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512")]] RowSums addRowAvx512(
    const Sample* samples, const Sample* prior, std::size_t n, const Sample* first, double* sum,
    double* steps, double* columns, FrameFigures& figures) {
  return rowSums(samples, prior, n, first, sum, steps, columns, figures);
}

// The AVX-512 variant needs all four extensions its target attribute enables.
bool runsAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
}

bool runsAvx2() {
  return __builtin_cpu_supports("avx2");
}
#else
// Without x86-64 and GCC builtins, only the portable variant is offered.
bool runsAvx512() {
  return false;
}

bool runsAvx2() {
  return false;
}
#endif

}  // namespace

const char* nameOf(RowVariant variant) {
  switch (variant) {
    case RowVariant::avx2:
      return "AVX2";
    case RowVariant::avx512:
      return "AVX-512";
    case RowVariant::portable:
      break;
  }
  return "portable";
}

// Portable is always listed first; the others follow only when the CPU runs them.
std::vector<RowVariant> rowVariants() {
  std::vector<RowVariant> out{RowVariant::portable};
  if (runsAvx2()) out.push_back(RowVariant::avx2);
  if (runsAvx512()) out.push_back(RowVariant::avx512);
  return out;
}

template <typename Sample>
AddRow<Sample> rowKernel(RowVariant variant) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (variant == RowVariant::avx512) return addRowAvx512<Sample>;
  if (variant == RowVariant::avx2) return addRowAvx2<Sample>;
#else
  (void)variant;
#endif
  // Portable is taken when asked for, and for every variant on a build without the x86 kernels.
  return addRowPortable<Sample>;
}

template <typename Sample>
RowVariant passVariant() {
  // AVX-512 is picked only for integer samples; doubles, and any sample on a CPU without AVX-512,
  // get AVX2 where it runs.
  if (std::is_integral_v<Sample> && runsAvx512()) return RowVariant::avx512;
  return runsAvx2() ? RowVariant::avx2 : RowVariant::portable;
}

template <typename Sample>
AddRow<Sample> passKernel() {
  // The static is set on the first call for each sample type; later calls return the same pointer.
  static const AddRow<Sample> add = rowKernel<Sample>(passVariant<Sample>());
  return add;
}

// Adds the row totals one after another in row order, so the order of rounding is fixed.
double frameTotal(const double* rowTotals, std::size_t rows) {
  double total = 0;
  for (std::size_t y = 0; y < rows; ++y) total += rowTotals[y];
  return total;
}

// Instantiates the three templates for 16-bit unsigned, 32-bit signed and double samples.
#define THERMAL_ROW_SUMS(Sample)                         \
  template AddRow<Sample> rowKernel<Sample>(RowVariant); \
  template RowVariant passVariant<Sample>();             \
  template AddRow<Sample> passKernel<Sample>();
THERMAL_ROW_SUMS(std::uint16_t)
THERMAL_ROW_SUMS(std::int32_t)
THERMAL_ROW_SUMS(double)
#undef THERMAL_ROW_SUMS

}  // namespace thermal_frame
