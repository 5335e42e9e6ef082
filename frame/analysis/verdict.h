// Whether a run's figures keep to the limits a camera is signed off against.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thermal_frame {

// The name the reports give the verdict: the text's line and the JSON's key.
inline constexpr std::string_view kVerdictName = "verdict";

// Bounds on one figure of the report, both included; at least one is given.
struct Limit {
  std::string figure;  // its dotted path in the JSON report, such as "noise.median"
  std::optional<double> min, max;
};

// A figure that broke its limit: below its min, above its max, or without a
// value for this input (nothing to judge, so nothing signed off).
struct Failure {
  enum class Why { none, below, above };
  Limit limit;
  std::optional<double> value;
  Why why;
};

// A limit with the run's figure, kept or not: a row of the sign-off table.
struct Checked {
  Limit limit;
  std::optional<double> value;
  bool pass = false;
};

struct Verdict {
  std::vector<Failure> failed;   // in the limits' order
  std::vector<Checked> checked;  // every limit, in the limits' order
  bool pass() const { return failed.empty(); }
};

// `values[i]`: the figure of `limits[i]` in this run, none where it has none.
Verdict verdictOf(const std::vector<Limit>& limits,
                  const std::vector<std::optional<double>>& values);

}  // namespace thermal_frame
