// The slanted-edge MTF in process: edges drawn exactly (a step blurred by a
// Gaussian and integrated over each pixel's square), whose MTF along the
// normal is known in closed form, and the boxes the method must refuse.

#include "frame/analysis/edge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace thermal_frame;

constexpr double kPi = 3.14159265358979323846;

double normalCdf(double t) {
  return 0.5 * std::erfc(-t / std::sqrt(2.0));
}

// The second integral of the normal distribution function.
double twice(double t) {
  const double density = std::exp(-t * t / 2) / std::sqrt(2 * kPi);
  return ((t * t + 1) * normalCdf(t) + t * density) / 2;
}

// The mean over the pixel (x, y) (its centre there, a side of one) of a
// step from 0 to 1 across the line through (cx, cy) `degrees` off the
// vertical (its column growing with the row), blurred by a Gaussian of
// `sigma` pixels.
double edgePixel(double x, double y, double cx, double cy, double degrees, double sigma) {
  const double theta = degrees * kPi / 180;
  const double a = std::cos(theta) / sigma, b = -std::sin(theta) / sigma;
  const double e = -(cx * std::cos(theta) - cy * std::sin(theta)) / sigma;
  const double t00 = a * (x - 0.5) + b * (y - 0.5) + e, t11 = a * (x + 0.5) + b * (y + 0.5) + e;
  const double t10 = a * (x + 0.5) + b * (y - 0.5) + e, t01 = a * (x - 0.5) + b * (y + 0.5) + e;
  const double lowest = std::min({t00, t11, t10, t01}), highest = std::max({t00, t11, t10, t01});
  if (lowest > 9) return 1;
  if (highest < -9) return 0;
  return (twice(t11) - twice(t01) - twice(t10) + twice(t00)) / (a * b);
}

double sinc(double x) {
  return x == 0 ? 1 : std::sin(kPi * x) / (kPi * x);
}

double closedForm(double f, double degrees, double sigma) {
  const double theta = degrees * kPi / 180;
  return std::exp(-2 * kPi * kPi * sigma * sigma * f * f) *
         std::abs(sinc(f * std::cos(theta)) * sinc(f * std::sin(theta)));
}

double closedMtf50(double degrees, double sigma) {
  double low = 0, high = 1;
  for (int i = 0; i < 60; ++i) {
    const double mid = (low + high) / 2;
    (closedForm(mid, degrees, sigma) >= 0.5 ? low : high) = mid;
  }
  return low;
}

struct Picture {
  int width, height;
  std::vector<double> samples;
};

// A frame of `width` x `height`: `low` on one side of the edge through its
// centre, `low + step` on the other, with Gaussian noise.
Picture edgeFrame(int width, int height, double degrees, double sigma, double low, double step,
                  double noise = 0, unsigned seed = 1) {
  Picture p{width, height, std::vector<double>(static_cast<std::size_t>(width) * height)};
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0, noise > 0 ? noise : 1);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double v =
          low + step * edgePixel(x, y, (width - 1) / 2.0, (height - 1) / 2.0, degrees, sigma);
      p.samples[static_cast<std::size_t>(y) * width + x] = v + (noise > 0 ? gauss(random) : 0);
    }
  }
  return p;
}

// The frame turned a quarter (clockwise) or a half.
Picture turned(const Picture& p, int quarters) {
  Picture out = p;
  for (int q = 0; q < quarters; ++q) {
    Picture next{out.height, out.width, std::vector<double>(out.samples.size())};
    for (int y = 0; y < out.height; ++y) {
      for (int x = 0; x < out.width; ++x) {
        next.samples[static_cast<std::size_t>(x) * next.width + (out.height - 1 - y)] =
            out.samples[static_cast<std::size_t>(y) * out.width + x];
      }
    }
    out = std::move(next);
  }
  return out;
}

EdgeBox whole(const Picture& p, int margin = 4) {
  return {margin, margin, p.width - 2 * margin, p.height - 2 * margin};
}

TEST(SlantedEdge, MeetsTheClosedFormWithoutNoise) {
  for (const double sigma : {0.5, 1.0, 2.0}) {
    for (const double degrees : {3.0, 5.0, 10.0, -5.0}) {
      const Picture p = edgeFrame(120, 100, degrees, sigma, 20000, 20000);
      const Result<Sharpness> s = slantedEdge(p.samples, p.width, p.height, whole(p));
      const std::string named =
          "sigma " + std::to_string(sigma) + ", " + std::to_string(degrees) + " degrees";
      ASSERT_TRUE(s) << named << ": " << s.error();
      EXPECT_EQ(s->orientation, EdgeOrientation::vertical) << named;
      EXPECT_NEAR(s->angle, degrees, 0.05) << named;
      const double expected = closedMtf50(degrees, sigma);
      EXPECT_NEAR(s->mtf50 / expected, 1, 0.01) << named << ": " << s->mtf50 << " " << expected;
      EXPECT_NEAR(s->mtfNyquist, closedForm(0.5, degrees, sigma), 0.01) << named;
      // Past Nyquist a little of what lies beyond the bins' own Nyquist
      // frequency folds back into the sharpest edges.
      for (const auto& [f, value] : s->mtf) {
        EXPECT_NEAR(value, closedForm(f, degrees, sigma), f <= 0.5 ? 0.01 : 0.03)
            << named << " at " << f;
      }
      EXPECT_NEAR(s->mtf.back().first, 1, 1e-9);
    }
  }
}

TEST(SlantedEdge, FacesEveryWayAlike) {
  const Picture p = edgeFrame(100, 100, 5, 1, 1000, 500);
  const Result<Sharpness> base = slantedEdge(p.samples, 100, 100, whole(p));
  ASSERT_TRUE(base) << base.error();
  Picture reversed = p;
  for (double& v : reversed.samples) v = 2500 - v;
  const struct {
    const char* name;
    Picture picture;
    EdgeOrientation orientation;
    double angle;
  } cases[] = {
      {"dark to bright reversed", reversed, EdgeOrientation::vertical, 5},
      {"a quarter turn", turned(p, 1), EdgeOrientation::horizontal, -5},
      {"a half turn", turned(p, 2), EdgeOrientation::vertical, 5},
      {"three quarters", turned(p, 3), EdgeOrientation::horizontal, -5},
  };
  for (const auto& c : cases) {
    const Result<Sharpness> s =
        slantedEdge(c.picture.samples, c.picture.width, c.picture.height, whole(c.picture));
    ASSERT_TRUE(s) << c.name << ": " << s.error();
    EXPECT_EQ(s->orientation, c.orientation) << c.name;
    EXPECT_NEAR(s->angle, c.angle, 0.05) << c.name;
    EXPECT_NEAR(s->mtf50, base->mtf50, base->mtf50 * 0.005) << c.name;
    EXPECT_NEAR(s->mtfNyquist, base->mtfNyquist, 0.005) << c.name;
    EXPECT_NEAR(s->rise, base->rise, 0.05) << c.name;
  }
}

TEST(SlantedEdge, RiseIsThatOfTheBlur) {
  // A Gaussian's 10-90 % rise is 2.563 sigma; the pixel's square adds a
  // little to a wide blur.
  const Picture p = edgeFrame(120, 100, 5, 2, 0, 100);
  const Result<Sharpness> s = slantedEdge(p.samples, p.width, p.height, whole(p));
  ASSERT_TRUE(s) << s.error();
  EXPECT_NEAR(s->rise, 2.563 * std::sqrt(4 + 1.0 / 12), 0.05);
}

TEST(SlantedEdge, HoldsWithTheCameraNoise) {
  // A 20 K step with 40 mK of noise, in mK.
  for (const double sigma : {0.5, 2.0}) {
    const Picture p = edgeFrame(160, 120, 5, sigma, 20000, 20000, 40, 7);
    const Result<Sharpness> s = slantedEdge(p.samples, p.width, p.height, whole(p));
    ASSERT_TRUE(s) << s.error();
    EXPECT_NEAR(s->mtf50 / closedMtf50(5, sigma), 1, 0.02) << sigma;
    EXPECT_NEAR(s->mtfNyquist, closedForm(0.5, 5, sigma), 0.02) << sigma;
  }
}

TEST(SlantedEdge, RefusesWhatItCannotMeasure) {
  const Picture flat{80, 80, std::vector<double>(6400, 500)};
  const Picture square = edgeFrame(80, 80, 0.5, 1, 0, 100);
  const Picture steep = edgeFrame(80, 80, 30, 1, 0, 100);
  const Picture barelyTilted = edgeFrame(80, 80, -0.04, 1, 0, 100);
  const Picture slanted = edgeFrame(80, 80, 3, 1, 0, 100);
  // Two edges: a bar of 20 pixels across the box.
  Picture bar = edgeFrame(80, 80, 5, 1, 0, 100);
  for (int y = 0; y < 80; ++y) {
    for (int x = 50; x < 80; ++x) bar.samples[static_cast<std::size_t>(y) * 80 + x] = 50;
  }
  const struct {
    const char* name;
    const Picture& picture;
    EdgeBox box;
    std::string error;
  } cases[] = {
      {"past the frame", flat, {70, 0, 20, 20}, "the box 70,0,20,20 reaches past the 80x80 frame"},
      {"flat", flat, {0, 0, 80, 80}, "the box 0,0,80,80 holds no edge: its two sides are alike"},
      {"on the grid",
       square,
       {4, 4, 72, 72},
       "the box 4,4,72,72 holds an edge 0.5 degrees off the grid; the slanted-edge method takes "
       "1.5 to 22.5"},
      {"a hair off the grid, named without a sign",
       barelyTilted,
       {4, 4, 72, 72},
       "the box 4,4,72,72 holds an edge 0.0 degrees off the grid; the slanted-edge method takes "
       "1.5 to 22.5"},
      {"too steep",
       steep,
       {4, 4, 72, 72},
       "the box 4,4,72,72 holds an edge 30.0 degrees off the grid; the slanted-edge method takes "
       "1.5 to 22.5"},
      {"too short for its angle",
       slanted,
       {20, 20, 40, 18},
       "the box 20,20,40,18 holds an edge too short to measure: 18 pixels long, at 3.0 degrees it "
       "takes 20"},
      {"too small",
       slanted,
       {30, 30, 20, 10},
       "the box 30,30,20,10 is too small to measure an edge: it takes 16 pixels along the edge and "
       "10 across"},
      {"two edges", bar, {4, 4, 72, 72}, "the box 4,4,72,72 holds no single straight edge"},
      {"by its side",
       slanted,
       {34, 4, 30, 72},
       "the box 34,4,30,72 holds an edge within 3 pixels of its side; it takes 4 on either side"},
  };
  for (const auto& c : cases) {
    const Result<Sharpness> s =
        slantedEdge(c.picture.samples, c.picture.width, c.picture.height, c.box);
    ASSERT_FALSE(s) << c.name;
    EXPECT_EQ(s.error(), c.error) << c.name;
  }
}

TEST(StrongestEdge, FindsTheEdgeAmongTheScene) {
  // An edge of 5 degrees, a hot pixel far stronger, and a faint bar: the
  // edge is the strongest straight one.
  Picture p = edgeFrame(160, 120, 5, 1, 1000, 1000, 2, 3);
  p.samples[20 * 160 + 20] += 5000;
  for (int y = 10; y < 110; ++y) p.samples[static_cast<std::size_t>(y) * 160 + 140] -= 100;
  const Result<EdgeBox> box = strongestEdge(p.samples, p.width, p.height);
  ASSERT_TRUE(box) << box.error();
  EXPECT_GE(box->height, 100);
  EXPECT_LT(box->x + box->width, 140);
  const Result<Sharpness> s = slantedEdge(p.samples, p.width, p.height, *box);
  ASSERT_TRUE(s) << s.error();
  EXPECT_NEAR(s->angle, 5, 0.1);
  EXPECT_NEAR(s->mtf50 / closedMtf50(5, 1), 1, 0.02);

  const Result<EdgeBox> across = strongestEdge(turned(p, 1).samples, p.height, p.width);
  ASSERT_TRUE(across) << across.error();
  EXPECT_GE(across->width, 100);

  const std::vector<double> flat(160 * 120, 7);
  const Result<EdgeBox> none = strongestEdge(flat, 160, 120);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "--edge auto found no straight edge in the frame");
}

}  // namespace
