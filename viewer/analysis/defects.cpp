#include "viewer/analysis/defects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace {

constexpr std::size_t kMostInGroup = 4;

// The pixels of a frame, and their up to 8 neighbours.
struct Grid {
  int width, height;
  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * width + x; }
  bool inside(int x, int y) const { return x >= 0 && x < width && y >= 0 && y < height; }
  template <typename Visit>
  void neighbours(int x, int y, Visit visit) const {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if ((dx != 0 || dy != 0) && inside(x + dx, y + dy)) visit(x + dx, y + dy);
      }
    }
  }
};

// The median of a pixel's neighbours' means; false for a pixel without any.
bool neighbourMedian(const Grid& g, const std::vector<double>& means, int x, int y, double& out) {
  std::array<double, 8> around{};
  std::size_t n = 0;
  g.neighbours(x, y, [&](int nx, int ny) { around[n++] = means[g.at(nx, ny)]; });
  if (n == 0) return false;
  // At most 8: an insertion sort.
  for (std::size_t a = 1; a < n; ++a) {
    for (std::size_t b = a; b > 0 && around[b - 1] > around[b]; --b)
      std::swap(around[b - 1], around[b]);
  }
  out = n % 2 == 1 ? around[n / 2] : (around[n / 2 - 1] + around[n / 2]) / 2;
  return true;
}

// The pixel-to-pixel spread of the means, robust against the scene's edges
// and the defects themselves: 1.4826 times the median absolute distance from
// the neighbours' median, which is the standard deviation for Gaussian spread.
double robustSpread(const Grid& g, const std::vector<double>& means) {
  std::vector<double> distances;
  distances.reserve(means.size());
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      double middle = 0;
      if (neighbourMedian(g, means, x, y, middle)) {
        distances.push_back(std::abs(means[g.at(x, y)] - middle));
      }
    }
  }
  return 1.4826 * median(std::move(distances));
}

// Line defects: a column (row) whose pixels, more than half of them, stand
// above or below both their neighbours across it. A scene's edge is a step,
// one side lower and one higher, and never counts. A line at the frame's
// border has one neighbour only, which can't tell it from the scene's own
// gradient there: it is not judged.
void findLines(const Grid& g, const std::vector<double>& v, double t, bool columns,
               std::vector<LineDefect>& lines) {
  const int count = columns ? g.width : g.height, length = columns ? g.height : g.width;
  const auto value = [&](int line, int along) {
    return columns ? v[g.at(line, along)] : v[g.at(along, line)];
  };
  for (int line = 1; line + 1 < count; ++line) {
    int above = 0, below = 0;
    for (int along = 0; along < length; ++along) {
      const double here = value(line, along);
      const double before = value(line - 1, along), after = value(line + 1, along);
      above += here > before + t && here > after + t;
      below += here < before - t && here < after - t;
    }
    if (2 * above > length) lines.push_back({columns, line, "hot"});
    if (2 * below > length) lines.push_back({columns, line, "cold"});
  }
}

// Groups of 1 to 4 pixels, each above (sign +1) or below (-1) every pixel
// bordering the group by more than t. Candidates stand out from their
// neighbours' median; a group is a connected set of candidates.
void findGroups(const Grid& g, const std::vector<double>& v, double t, int sign,
                const std::vector<char>& taken, std::vector<char>& found) {
  std::vector<char> candidate(v.size(), 0), seen(v.size(), 0);
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      double middle = 0;
      const std::size_t i = g.at(x, y);
      candidate[i] = !taken[i] && neighbourMedian(g, v, x, y, middle) && sign * (v[i] - middle) > t;
    }
  }
  std::vector<std::size_t> group;
  for (std::size_t start = 0; start < v.size(); ++start) {
    if (!candidate[start] || seen[start]) continue;
    // The candidates connected to this one, stopping once past the largest group.
    group.assign(1, start);
    seen[start] = 1;
    for (std::size_t k = 0; k < group.size(); ++k) {
      const int x = static_cast<int>(group[k] % g.width), y = static_cast<int>(group[k] / g.width);
      g.neighbours(x, y, [&](int nx, int ny) {
        const std::size_t j = g.at(nx, ny);
        if (candidate[j] && !seen[j]) {
          seen[j] = 1;
          group.push_back(j);
        }
      });
    }
    if (group.size() > kMostInGroup) continue;
    // The group's least outstanding member against its most outstanding border.
    double weakest = sign * v[group[0]], strongestBorder = -HUGE_VAL;
    for (const std::size_t i : group) {
      weakest = std::min(weakest, sign * v[i]);
      g.neighbours(static_cast<int>(i % g.width), static_cast<int>(i / g.width),
                   [&](int nx, int ny) {
                     const std::size_t j = g.at(nx, ny);
                     if (std::find(group.begin(), group.end(), j) == group.end()) {
                       strongestBorder = std::max(strongestBorder, sign * v[j]);
                     }
                   });
    }
    if (weakest > strongestBorder + t) {
      for (const std::size_t i : group) found[i] = 1;
    }
  }
}

// Calls `f` with the index of each pixel of `line`.
template <typename F>
void forEachPixelOf(const LineDefect& line, const Grid& g, F f) {
  const int length = line.column ? g.height : g.width;
  for (int along = 0; along < length; ++along) {
    f(line.column ? g.at(line.index, along) : g.at(along, line.index));
  }
}

}  // namespace

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                   values.end());
  const double upper = values[middle];
  if (values.size() % 2 == 1) return upper;
  return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle)) +
          upper) /
         2;
}

double meanOf(const std::vector<double>& values, double from) {
  double sum = 0;
  for (const double v : values) sum += v - from;
  return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

Defects findDefects(const std::vector<double>& means, const std::vector<double>& noise,
                    const std::vector<bool>& unchanged, int width, int height, double medianNoise,
                    const DefectRules& rules) {
  const Grid g{width, height};
  Defects d;
  d.threshold = rules.above * std::max(medianNoise, robustSpread(g, means));
  findLines(g, means, d.threshold, true, d.lines);
  findLines(g, means, d.threshold, false, d.lines);

  // Each pixel gets one class: a line's pixels belong to the line.
  std::vector<char> inLine(means.size(), 0);
  for (const LineDefect& line : d.lines) {
    forEachPixelOf(line, g, [&](std::size_t i) { inLine[i] = 1; });
  }
  std::vector<const char*> why(means.size(), nullptr);
  std::vector<char> taken = inLine;
  for (std::size_t i = 0; i < means.size(); ++i) {
    if (taken[i] || medianNoise <= 0) continue;
    if (!unchanged.empty() && unchanged[i]) {
      why[i] = "stuck";
    } else if (!noise.empty() && noise[i] > rules.noisyAbove * medianNoise) {
      why[i] = "noisy";
    }
    if (why[i] != nullptr) taken[i] = 1;
  }
  for (const auto& [sign, name] : {std::pair{1, "hot"}, std::pair{-1, "cold"}}) {
    std::vector<char> found(means.size(), 0);
    findGroups(g, means, d.threshold, sign, taken, found);
    for (std::size_t i = 0; i < means.size(); ++i) {
      if (found[i] && why[i] == nullptr) why[i] = name;
    }
  }
  for (std::size_t i = 0; i < means.size(); ++i) {
    if (why[i] == nullptr) continue;
    d.pixels.push_back({static_cast<int>(i % width), static_cast<int>(i / width), why[i]});
    const std::string_view w = why[i];
    (w == "stuck" ? d.stuck : w == "noisy" ? d.noisy : w == "hot" ? d.hot : d.cold) += 1;
  }
  return d;
}

std::vector<DefectPixel> Defects::map(int width, int height) const {
  const Grid g{width, height};
  std::vector<const char*> why(static_cast<std::size_t>(width) * height, nullptr);
  for (const LineDefect& line : lines) {
    forEachPixelOf(line, g, [&](std::size_t i) {
      if (why[i] == nullptr) why[i] = line.column ? "column" : "row";
    });
  }
  for (const DefectPixel& p : pixels) why[static_cast<std::size_t>(p.y) * width + p.x] = p.why;
  std::vector<DefectPixel> all;
  for (std::size_t i = 0; i < why.size(); ++i) {
    if (why[i] != nullptr)
      all.push_back({static_cast<int>(i % width), static_cast<int>(i / width), why[i]});
  }
  return all;
}
