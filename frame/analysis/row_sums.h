// The pass's row kernel: one row of one frame into the pixels' sums, in a
// portable copy and, on x86-64, AVX2 and AVX-512 copies, and the choice of
// the copy the pass runs. Its file alone is built for the vectorizer (see
// frame/CMakeLists.txt), so that the code around it keeps the usual rules.
#pragma once

#include <cstddef>
#include <limits>
#include <vector>

namespace thermal_frame {

// The figures of one frame, gathered in the same pass as the pixels' sums.
struct FrameFigures {
  double lowest = std::numeric_limits<double>::max();
  double highest = std::numeric_limits<double>::lowest();
};

// What a row adds up to besides the pixels' own sums.
struct RowSums {
  double total = 0, squares = 0, repeats = 0;
};

// One row of `n` pixels of one frame, `prior` the same row of the frame
// before it, into the pixels' sums and the columns' partial sums: for each
// pixel, with d its difference from `first` and s its step from `prior`,
// sum += d, steps += s², columns += the sample; over the row, the total, Σ d²,
// the count of steps of 0, and the extremes in `figures`. The arrays do not
// overlap.
template <typename Sample>
using AddRow = RowSums (*)(const Sample* samples, const Sample* prior, std::size_t n,
                           const Sample* first, double* sum, double* steps, double* columns,
                           FrameFigures& figures);

// The copies of the row kernel: the same loop built for any x86-64 (SSE2),
// for AVX2, and for AVX-512.
enum class RowVariant { portable, avx2, avx512 };

const char* nameOf(RowVariant variant);

// The copies this processor runs, portable first.
std::vector<RowVariant> rowVariants();

// A copy of the kernel; it must be one rowVariants lists.
template <typename Sample>
AddRow<Sample> rowKernel(RowVariant variant);

// The copy the pass runs on this processor. A file's samples come out the
// same in every copy while their squares are exact in a double (differences
// below 2^26, every 16-bit sample's among them); beyond that, and for
// corrected samples, the copies add a row's total and squares in different
// orders and may differ in their last bits. Corrected samples keep to AVX2
// at most, so that a processor with AVX2 prints what it printed before the
// AVX-512 copy. The per-pixel sums, the repeats and the extremes are the
// same in every copy.
template <typename Sample>
RowVariant passVariant();

// The copy passVariant names, chosen once.
template <typename Sample>
AddRow<Sample> passKernel();

// A frame's total from its rows' totals, added in the order the vectorizer
// gives them under this file's flags. For corrected samples the rows'
// totals are not whole numbers, and the frame means depend on that order.
double frameTotal(const double* rowTotals, std::size_t rows);

}  // namespace thermal_frame
