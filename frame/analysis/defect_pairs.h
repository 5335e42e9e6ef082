// The defect rules' loops over a row inside the frame's border, two pixels
// at a time in SSE registers (GCC's vector extension: the plain loops stay
// scalar, their comparisons' results being wider than the counts they add
// to), each ending in a scalar pixel for an odd count. The rules themselves
// are in defect_rules.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace thermal_frame {

// The standings of the `n` pixels from `v` of a row inside the frame's
// border, rows `w` apart, into `out`: each pixel less the median of its 8
// neighbours.
void interiorStandings(const double* v, std::size_t n, std::size_t w, double* out);

// The cluster candidates of the `n` pixels from `v` of a row two from each
// edge of the frame, each with its whole rim, rows `w` apart: `standing` is
// how far each stands from its neighbours' median, and a pixel `marks`
// takes already is no candidate.
void rimCandidates(const double* v, const double* standing, std::size_t n, std::size_t w, double t,
                   unsigned char* marks);

// The line rule over `n` pixels `here` between their pixels `before` and
// `after`: into hot[k] and cold[k] pixel by pixel (countEach), or into one
// hot and one cold total (countAll).
void countEach(const double* here, const double* before, const double* after, std::size_t n,
               double t, std::uint64_t* hot, std::uint64_t* cold);
void countAll(const double* here, const double* before, const double* after, std::size_t n,
              double t, std::uint64_t& hot, std::uint64_t& cold);

}  // namespace thermal_frame
