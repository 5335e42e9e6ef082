/*
 * Checks each figure against its limit in order. Every limit is recorded in `checked` and each
 * broken one in `failed`, so both lists keep the limits' order.
 */
#include "frame/analysis/verdict.h"

#include <cassert>
#include <cmath>

namespace thermal_frame {

Verdict verdictOf(const std::vector<Limit>& limits,
                  const std::vector<std::optional<double>>& values) {
  assert(limits.size() == values.size());
  Verdict verdict;
  for (std::size_t i = 0; i < limits.size(); ++i) {
    const Limit& limit = limits[i];
    // NaN, which no comparison puts out of bounds, is no figure either.
    const std::optional<double> value =
        values[i] && !std::isnan(*values[i]) ? values[i] : std::nullopt;
    // This is the count before this limit, so `pass` is whether this limit added no failure. A
    // missing value fails with Why::none.
    const std::size_t failures = verdict.failed.size();
    if (!value) {
      verdict.failed.push_back({limit, value, Failure::Why::none});
    } else if (limit.min && *value < *limit.min) {
      verdict.failed.push_back({limit, value, Failure::Why::below});
    } else if (limit.max && *value > *limit.max) {
      verdict.failed.push_back({limit, value, Failure::Why::above});
    }
    verdict.checked.push_back({limit, value, verdict.failed.size() == failures});
  }
  return verdict;
}

}  // namespace thermal_frame
