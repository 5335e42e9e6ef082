#include "frame/analysis/edge.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <optional>
#include <string>

#include "stats/figures.h"

namespace thermal_frame {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRadian = 180 / kPi;

// The edge profile's bins, in pixels along the normal: four to a pixel.
constexpr double kBin = 0.25;
// How far along the normal the profile reaches on either side of the edge,
// at most and at least, in pixels. The window is flat over the inner half.
constexpr double kMostReach = 32, kLeastReach = 4;
// The fewest lines across the edge, whatever its angle.
constexpr int kLeastLines = 16;
// The edge's positions on its lines may stray this far from one straight
// line, root mean square, in pixels; more is a curve, a corner or two edges.
constexpr double kMostStray = 0.5;
// The two sides must differ by this many times the noise to be an edge.
constexpr double kLeastContrast = 10;
// The mean size of a difference of two samples of noise, in the noise's
// standard deviations: 2 / sqrt(pi).
constexpr double kNoiseSteps = 1.1283791670955126;

std::string boxText(const EdgeBox& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + "," + std::to_string(b.width) + "," +
         std::to_string(b.height);
}

// To a tenth; an angle that rounds to zero is written without a sign.
std::string degreesText(double degrees) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", std::abs(degrees) < 0.05 ? 0.0 : degrees);
  return text;
}

double sinc(double x) {
  return x == 0 ? 1 : std::sin(kPi * x) / (kPi * x);
}

// The box's samples as lines across the edge: its rows for a vertical edge,
// its columns for a horizontal one.
struct Lines {
  int count = 0, length = 0;
  std::vector<double> v;
  double at(int line, int i) const { return v[static_cast<std::size_t>(line) * length + i]; }
};

Lines linesOf(const std::vector<double>& samples, int width, const EdgeBox& box, bool vertical) {
  Lines l;
  l.count = vertical ? box.height : box.width;
  l.length = vertical ? box.width : box.height;
  l.v.resize(static_cast<std::size_t>(l.count) * l.length);
  for (int r = 0; r < box.height; ++r) {
    for (int c = 0; c < box.width; ++c) {
      const double s = samples[static_cast<std::size_t>(box.y + r) * width + box.x + c];
      l.v[vertical ? static_cast<std::size_t>(r) * l.length + c
                   : static_cast<std::size_t>(c) * l.length + r] = s;
    }
  }
  return l;
}

// The edge's position on each line, as a fraction of a sample from the
// line's first (a sample's centre at its index): position = a + b * line.
struct Fit {
  double a = 0, b = 0;
  double stray = 0;  // root mean square of the positions about the line
  double at(double line) const { return a + b * line; }
};

std::optional<Fit> fitLine(const std::vector<double>& position, const std::vector<int>& line) {
  const double n = static_cast<double>(position.size());
  if (position.size() < 2) return std::nullopt;
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < position.size(); ++i) {
    sx += line[i];
    sy += position[i];
  }
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < position.size(); ++i) {
    sxx += (line[i] - mx) * (line[i] - mx);
    sxy += (line[i] - mx) * (position[i] - my);
  }
  if (sxx == 0) return std::nullopt;
  Fit fit;
  fit.b = sxy / sxx;
  fit.a = my - fit.b * mx;
  double squares = 0;
  for (std::size_t i = 0; i < position.size(); ++i) {
    const double off = position[i] - fit.at(line[i]);
    squares += off * off;
  }
  fit.stray = std::sqrt(squares / n);
  return fit;
}

// Each line's edge: the centroid of its differences (oriented to rise)
// within `reach` samples of `around`, or over the whole line without one.
// A line whose differences there don't add up to half the contrast is left
// out.
std::optional<Fit> fitEdge(const Lines& l, double sign, double contrast, const Fit* around,
                           double reach) {
  std::vector<double> position;
  std::vector<int> line;
  for (int r = 0; r < l.count; ++r) {
    double sum = 0, moment = 0;
    for (int i = 0; i + 1 < l.length; ++i) {
      const double at = i + 0.5;
      if (around && std::abs(at - around->at(r)) > reach) continue;
      const double d = sign * (l.at(r, i + 1) - l.at(r, i));
      sum += d;
      moment += d * at;
    }
    if (sum < contrast / 2) continue;
    position.push_back(moment / sum);
    line.push_back(r);
  }
  if (static_cast<int>(line.size()) < l.count * 3 / 4) return std::nullopt;
  return fitLine(position, line);
}

// The edge profile: every sample within `reach` of the edge along its
// normal, averaged in bins of kBin, rising.
std::vector<double> edgeProfile(const Lines& l, const Fit& fit, double sign, double reach) {
  const double cosine = 1 / std::sqrt(1 + fit.b * fit.b);
  const int bins = static_cast<int>(std::floor(2 * reach / kBin));
  std::vector<double> sum(bins, 0.0);
  std::vector<int> count(bins, 0);
  for (int r = 0; r < l.count; ++r) {
    const double edge = fit.at(r);
    for (int i = 0; i < l.length; ++i) {
      const double along = (i - edge) * cosine + reach;
      if (along < 0) continue;
      const int k = static_cast<int>(along / kBin);
      if (k >= bins) continue;
      sum[k] += sign * l.at(r, i);
      count[k] += 1;
    }
  }
  // An empty bin takes the line between its nearest filled neighbours.
  std::vector<double> profile(bins, 0.0);
  std::vector<int> filled;
  for (int k = 0; k < bins; ++k) {
    if (count[k] > 0) {
      profile[k] = sum[k] / count[k];
      filled.push_back(k);
    }
  }
  if (filled.empty()) return {};
  for (int k = 0, next = 0; k < bins; ++k) {
    if (count[k] > 0) continue;
    while (next < static_cast<int>(filled.size()) && filled[next] < k) ++next;
    if (next == 0) {
      profile[k] = profile[filled.front()];
    } else if (next == static_cast<int>(filled.size())) {
      profile[k] = profile[filled.back()];
    } else {
      const int a = filled[next - 1], b = filled[next];
      profile[k] = profile[a] + (profile[b] - profile[a]) * (k - a) / (b - a);
    }
  }
  return profile;
}

// The 10 % to 90 % rise of a rising profile, in pixels, between the means
// of its outer quarters; NaN where it doesn't rise through both.
double riseOf(const std::vector<double>& profile) {
  const int n = static_cast<int>(profile.size());
  const int quarter = std::max(1, n / 4);
  double low = 0, high = 0;
  for (int k = 0; k < quarter; ++k) {
    low += profile[k];
    high += profile[n - 1 - k];
  }
  low /= quarter;
  high /= quarter;
  if (!(high > low)) return std::nan("");
  const auto level = [&](int k) { return (profile[k] - low) / (high - low); };
  // From the middle crossing outwards, to the last sample below 10 % and
  // the first above 90 %.
  int middle = n / 2;
  while (middle > 0 && level(middle) > 0.5) --middle;
  while (middle + 1 < n && level(middle + 1) <= 0.5) ++middle;
  int below = middle;
  while (below > 0 && level(below) >= 0.1) --below;
  int above = std::min(middle + 1, n - 1);
  while (above + 1 < n && level(above) <= 0.9) ++above;
  if (level(below) >= 0.1 || level(above) <= 0.9) return std::nan("");
  const double from = below + (0.1 - level(below)) / (level(below + 1) - level(below));
  const double to = above - 1 + (0.9 - level(above - 1)) / (level(above) - level(above - 1));
  return (to - from) * kBin;
}

// The MTF of a windowed line spread function at `f` cycles a pixel, with
// the transfer of the bins' averages and of the difference between
// successive bins (each a box of one bin's width) taken out.
struct Transfer {
  std::vector<double> lsf, at;  // the windowed differences and where each stands
  double area = 0;
  double operator()(double f) const {
    std::complex<double> sum = 0;
    for (std::size_t k = 0; k < lsf.size(); ++k) {
      sum += lsf[k] * std::polar(1.0, -2 * kPi * f * at[k]);
    }
    const double box = sinc(f * kBin);
    return std::abs(sum) / area / (box * box);
  }
};

Transfer transferOf(const std::vector<double>& profile, double reach) {
  Transfer t;
  const double flat = reach / 2;
  for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
    const double x = -reach + static_cast<double>(k + 1) * kBin;
    // A Tukey window: flat over the inner half, a cosine to nothing outside.
    const double out = std::abs(x) - flat;
    const double w = out <= 0 ? 1 : 0.5 * (1 + std::cos(kPi * std::min(out / flat, 1.0)));
    t.lsf.push_back((profile[k + 1] - profile[k]) / kBin * w);
    t.at.push_back(x);
    t.area += t.lsf.back();
  }
  return t;
}

// Where the MTF first falls to one half, between the curve's samples and
// then by halving; NaN where it stays above.
double mtf50Of(const Transfer& t, const std::vector<std::pair<double, double>>& curve) {
  for (std::size_t i = 1; i < curve.size(); ++i) {
    if (curve[i].second >= 0.5) continue;
    double low = curve[i - 1].first, high = curve[i].first;
    for (int step = 0; step < 40; ++step) {
      const double mid = (low + high) / 2;
      (t(mid) >= 0.5 ? low : high) = mid;
    }
    return (low + high) / 2;
  }
  return std::nan("");
}

// The noise of a line's samples, from the differences between neighbouring
// lines (along the edge, where the scene hardly changes): the robust spread.
double noiseAlong(const Lines& l) {
  std::vector<double> steps;
  for (int r = 0; r + 1 < l.count; ++r) {
    for (int i = 0; i < l.length; ++i) steps.push_back(std::abs(l.at(r + 1, i) - l.at(r, i)));
  }
  if (steps.empty()) return 0;
  return 1.4826 * median(steps) / std::sqrt(2.0);
}

}  // namespace

std::string_view nameOf(EdgeOrientation orientation) {
  return orientation == EdgeOrientation::vertical ? "vertical" : "horizontal";
}

Result<Sharpness> slantedEdge(const std::vector<double>& samples, int width, int height,
                              const EdgeBox& box) {
  const std::string named = "the box " + boxText(box);
  if (box.width < 1 || box.height < 1 || box.x < 0 || box.y < 0 || box.x + box.width > width ||
      box.y + box.height > height) {
    return Error{named + " reaches past the " + std::to_string(width) + "x" +
                 std::to_string(height) + " frame"};
  }
  // Across the edge the samples change more than along it.
  double acrossRows = 0, acrossColumns = 0;
  for (int r = 0; r < box.height; ++r) {
    for (int c = 0; c < box.width; ++c) {
      const std::size_t i = static_cast<std::size_t>(box.y + r) * width + box.x + c;
      if (c + 1 < box.width) acrossRows += std::abs(samples[i + 1] - samples[i]);
      if (r + 1 < box.height) acrossColumns += std::abs(samples[i + width] - samples[i]);
    }
  }
  const bool vertical = acrossRows >= acrossColumns;
  const Lines l = linesOf(samples, width, box, vertical);
  if (l.count < kLeastLines || l.length < 2 * kLeastReach + 2) {
    return Error{named + " is too small to measure an edge: it takes " +
                 std::to_string(kLeastLines) + " pixels along the edge and " +
                 std::to_string(static_cast<int>(2 * kLeastReach + 2)) + " across"};
  }
  // The two sides: the first and the last two samples of every line.
  double first = 0, last = 0;
  for (int r = 0; r < l.count; ++r) {
    first += l.at(r, 0) + l.at(r, 1);
    last += l.at(r, l.length - 1) + l.at(r, l.length - 2);
  }
  const double sign = last >= first ? 1 : -1;
  const double noise = noiseAlong(l);
  const double contrast = std::abs(last - first) / (2.0 * l.count);
  if (!(contrast > 0) || contrast <= kLeastContrast * noise) {
    return Error{named + " holds no edge: its two sides are alike"};
  }
  const std::string noEdge = named + " holds no single straight edge";
  // One edge rises once: what its lines go up and down beyond their net
  // change is noise, or a second edge.
  double beyond = 0;
  for (int r = 0; r < l.count; ++r) {
    double total = 0, net = 0;
    for (int i = 0; i + 1 < l.length; ++i) {
      const double d = l.at(r, i + 1) - l.at(r, i);
      total += std::abs(d);
      net += d;
    }
    beyond += total - std::abs(net);
  }
  if (beyond / l.count > contrast / 4 + 2 * kNoiseSteps * noise * l.length) return Error{noEdge};
  std::optional<Fit> fit = fitEdge(l, sign, contrast, nullptr, 0);
  if (!fit) return Error{noEdge};
  // Again, each line's centroid taken near the edge only, where the noise
  // of the sides does not pull it: twice the rise and a few pixels more.
  for (int pass = 0; pass < 2; ++pass) {
    const std::vector<double> profile =
        edgeProfile(l, *fit, sign, std::max(kLeastReach, std::min(kMostReach, l.length / 2.0)));
    const double rise = profile.empty() ? std::nan("") : riseOf(profile);
    const double near = std::isfinite(rise) ? 2 * rise + 3 : l.length;
    fit = fitEdge(l, sign, contrast, &*fit, near);
    if (!fit) return Error{noEdge};
  }
  if (fit->stray > kMostStray) return Error{noEdge};

  const double angle = std::atan(fit->b) * kRadian;
  if (std::abs(angle) < kLeastEdgeDegrees || std::abs(angle) > kMostEdgeDegrees) {
    return Error{named + " holds an edge " + degreesText(angle) +
                 " degrees off the grid; the slanted-edge method takes " +
                 degreesText(kLeastEdgeDegrees) + " to " + degreesText(kMostEdgeDegrees)};
  }
  // Every phase of the edge between the pixels: it crosses a whole pixel.
  const int needed = std::max(kLeastLines, static_cast<int>(std::ceil(1 / std::abs(fit->b))));
  if (l.count < needed) {
    return Error{named + " holds an edge too short to measure: " + std::to_string(l.count) +
                 " pixels long, at " + degreesText(angle) + " degrees it takes " +
                 std::to_string(needed)};
  }
  // The profile reaches as far on either side as every line allows.
  const double cosine = 1 / std::sqrt(1 + fit->b * fit->b);
  double room = kMostReach;
  for (const int r : {0, l.count - 1}) {
    room = std::min(room, std::min(fit->at(r), l.length - 1 - fit->at(r)) * cosine);
  }
  if (room < kLeastReach) {
    return Error{named + " holds an edge within " +
                 std::to_string(static_cast<int>(std::max(room, 0.0))) +
                 " pixels of its side; it takes " + std::to_string(static_cast<int>(kLeastReach)) +
                 " on either side"};
  }
  const std::vector<double> profile = edgeProfile(l, *fit, sign, room);
  const Transfer transfer = transferOf(profile, room);
  if (!(transfer.area > 0)) return Error{noEdge};

  Sharpness s;
  s.box = box;
  s.orientation = vertical ? EdgeOrientation::vertical : EdgeOrientation::horizontal;
  s.angle = angle;
  for (int i = 0; i * kCurveStep <= kCurveEnd + 1e-9; ++i) {
    const double f = i * kCurveStep;
    s.mtf.emplace_back(f, transfer(f));
  }
  s.mtf50 = mtf50Of(transfer, s.mtf);
  s.mtfNyquist = transfer(0.5);
  s.rise = riseOf(profile);
  return s;
}

namespace {

// The gradients of a frame (Sobel's), across and along a vertical or a
// horizontal edge, by line and place on the line.
struct Gradients {
  int width = 0, height = 0;
  std::vector<double> x, y;
  int lines(bool vertical) const { return vertical ? height : width; }
  int length(bool vertical) const { return vertical ? width : height; }
  std::size_t index(bool vertical, int line, int at) const {
    return vertical ? static_cast<std::size_t>(line) * width + at
                    : static_cast<std::size_t>(at) * width + line;
  }
  double across(bool vertical, int line, int at) const {
    return (vertical ? x : y)[index(vertical, line, at)];
  }
  double along(bool vertical, int line, int at) const {
    return (vertical ? y : x)[index(vertical, line, at)];
  }
};

Gradients gradientsOf(const std::vector<double>& v, int width, int height) {
  Gradients g{width, height, std::vector<double>(v.size(), 0.0),
              std::vector<double>(v.size(), 0.0)};
  const auto at = [&](int x, int y) { return v[static_cast<std::size_t>(y) * width + x]; };
  for (int y = 1; y + 1 < height; ++y) {
    for (int x = 1; x + 1 < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      g.x[i] = at(x + 1, y - 1) - at(x - 1, y - 1) + 2 * (at(x + 1, y) - at(x - 1, y)) +
               at(x + 1, y + 1) - at(x - 1, y + 1);
      g.y[i] = at(x - 1, y + 1) - at(x - 1, y - 1) + 2 * (at(x, y + 1) - at(x, y - 1)) +
               at(x + 1, y + 1) - at(x + 1, y - 1);
    }
  }
  return g;
}

// An edge followed from line to line: where it crosses each.
struct Run {
  bool vertical = true;
  double sign = 1;
  int first = 0;             // its first line
  std::vector<int> at;       // where it crosses each line from the first
  std::vector<double> size;  // its gradient there
  double score = 0;
};

// From a seed, line by line both ways while the gradient across stays at
// least half the seed's, of its sign, and stronger than the one along.
Run follow(const Gradients& g, bool vertical, int seedLine, int seedAt) {
  Run run;
  run.vertical = vertical;
  const double seed = g.across(vertical, seedLine, seedAt);
  run.sign = seed >= 0 ? 1 : -1;
  const int lines = g.lines(vertical), length = g.length(vertical);
  std::vector<std::pair<int, double>> up, down;
  for (const int step : {-1, 1}) {
    std::vector<std::pair<int, double>>& out = step < 0 ? up : down;
    int at = seedAt;
    for (int line = seedLine + step; line >= 1 && line + 1 < lines; line += step) {
      int best = -1;
      double bestSize = 0;
      for (int a = std::max(1, at - 2); a <= std::min(length - 2, at + 2); ++a) {
        const double size = run.sign * g.across(vertical, line, a);
        if (size > bestSize) {
          best = a;
          bestSize = size;
        }
      }
      if (best < 0 || bestSize < std::abs(seed) / 2 ||
          bestSize < std::abs(g.along(vertical, line, best))) {
        break;
      }
      out.emplace_back(best, bestSize);
      at = best;
    }
  }
  run.first = seedLine - static_cast<int>(up.size());
  for (auto it = up.rbegin(); it != up.rend(); ++it) {
    run.at.push_back(it->first);
    run.size.push_back(it->second);
  }
  run.at.push_back(seedAt);
  run.size.push_back(std::abs(seed));
  for (const auto& [a, size] : down) {
    run.at.push_back(a);
    run.size.push_back(size);
  }
  for (const double size : run.size) run.score += size;
  return run;
}

// The seeds tried: the strongest gradients of the frame.
constexpr std::size_t kSeeds = 64;
// The box reaches at most this far beyond the edge on either side, in pixels.
constexpr int kMostMargin = 40;

}  // namespace

Result<EdgeBox> strongestEdge(const std::vector<double>& samples, int width, int height) {
  const Error none{"--edge auto found no straight edge in the frame"};
  if (width < 3 || height < 3) return none;
  const Gradients g = gradientsOf(samples, width, height);
  std::vector<std::size_t> order(samples.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto strength = [&](std::size_t i) { return std::max(std::abs(g.x[i]), std::abs(g.y[i])); };
  const std::size_t seeds = std::min(kSeeds, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(seeds), order.end(),
                    [&](std::size_t a, std::size_t b) { return strength(a) > strength(b); });
  std::optional<Run> best;
  for (std::size_t s = 0; s < seeds; ++s) {
    const std::size_t i = order[s];
    if (!(strength(i) > 0)) break;
    const int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    const bool vertical = std::abs(g.x[i]) >= std::abs(g.y[i]);
    Run run = follow(g, vertical, vertical ? y : x, vertical ? x : y);
    if (!best || run.score > best->score) best = std::move(run);
  }
  // The ends of the run, where the edge may meet a corner, are left out.
  constexpr int kTrim = 2;
  if (!best || static_cast<int>(best->at.size()) < kLeastLines + 2 * kTrim) return none;
  Run& run = *best;
  const bool vertical = run.vertical;
  const int lines = static_cast<int>(run.at.size()) - 2 * kTrim;
  const int first = run.first + kTrim;
  const double typical = median(run.size);
  const int length = g.length(vertical);
  // On each line, the room on either side of the edge: past its own slope,
  // up to the next gradient of a quarter of its size.
  int low = 0, high = length - 1;
  int leftmost = length, rightmost = 0;
  for (int k = 0; k < lines; ++k) {
    const int line = first + k, at = run.at[static_cast<std::size_t>(k + kTrim)];
    leftmost = std::min(leftmost, at);
    rightmost = std::max(rightmost, at);
    for (const int step : {-1, 1}) {
      int a = at + step;
      while (a >= 1 && a + 1 < length && run.sign * g.across(vertical, line, a) >= typical / 4) {
        a += step;
      }
      while (a >= 1 && a + 1 < length && std::abs(g.across(vertical, line, a)) < typical / 4 &&
             std::abs(g.along(vertical, line, a)) < typical / 4) {
        a += step;
      }
      // The last place clear of the next gradient, which Sobel's spreads by one.
      const int clear = a - step;
      if (step < 0) {
        low = std::max(low, std::min(clear + 1, at));
      } else {
        high = std::min(high, std::max(clear - 1, at));
      }
    }
  }
  low = std::max(low, leftmost - kMostMargin);
  high = std::min(high, rightmost + kMostMargin);
  if (leftmost - low < kLeastReach + 1 || high - rightmost < kLeastReach + 1) {
    return Error{"--edge auto found no straight edge with room on either side in the frame"};
  }
  return vertical ? EdgeBox{low, first, high - low + 1, lines}
                  : EdgeBox{first, low, lines, high - low + 1};
}

}  // namespace thermal_frame
