#include "frame/render/picture.h"

#include <algorithm>
#include <vector>

#include <stb_easy_font.h>

namespace thermal_frame {

namespace {

constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kText{0, 0, 0};

void fill(Picture& p, int x0, int y0, int x1, int y1, Rgb colour) {
  for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 3;
      p.rgb[i] = colour.r;
      p.rgb[i + 1] = colour.g;
      p.rgb[i + 2] = colour.b;
    }
  }
}

// A label as the font can draw it: the font has printable ASCII only, so a
// degree sign (UTF-8, or the single byte of Windows' code page) becomes
// kDegree, drawn here, and any other character one '?'.
constexpr char kDegree = '\x01';

std::string drawable(const std::string& label) {
  std::string out;
  for (std::size_t i = 0; i < label.size(); ++i) {
    const auto c = static_cast<unsigned char>(label[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else if (c == 0xc2 && i + 1 < label.size() &&
               static_cast<unsigned char>(label[i + 1]) == 0xb0) {
      out += kDegree;
      ++i;
    } else if (c == 0xb0) {
      out += kDegree;
    } else {
      out += '?';
      // The rest of a UTF-8 character belongs to the same '?'.
      while (c >= 0xc0 && i + 1 < label.size() &&
             (static_cast<unsigned char>(label[i + 1]) & 0xc0) == 0x80) {
        ++i;
      }
    }
  }
  return out;
}

constexpr int kDegreeWidth = 5;  // a 3x3 ring and the space after it

// stb_easy_font gives each glyph as axis-aligned quads; they are drawn here
// enlarged `scale` times.
void drawRun(Picture& p, std::string text, int left, int top, int scale) {
  static char vertices[64 * 1024];
  unsigned char colour[4] = {kText.r, kText.g, kText.b, 255};
  const int quads = stb_easy_font_print(0, 0, text.data(), colour, vertices, sizeof vertices);
  struct Vertex {
    float x, y, z;
    unsigned char rgba[4];
  };
  const auto* v = reinterpret_cast<const Vertex*>(vertices);
  for (int q = 0; q < quads; ++q) {
    const Vertex& a = v[4 * q];
    const Vertex& c = v[4 * q + 2];
    fill(p, left + static_cast<int>(a.x) * scale, top + static_cast<int>(a.y) * scale,
         left + static_cast<int>(c.x) * scale, top + static_cast<int>(c.y) * scale, kText);
  }
}

void drawDegree(Picture& p, int left, int top, int scale) {
  const auto quad = [&](int x0, int y0, int x1, int y1) {
    fill(p, left + x0 * scale, top + y0 * scale, left + x1 * scale, top + y1 * scale, kText);
  };
  quad(0, 0, 3, 1);
  quad(0, 2, 3, 3);
  quad(0, 1, 1, 2);
  quad(2, 1, 3, 2);
}

// Width in font pixels of a label made drawable.
int textWidth(const std::string& text) {
  int width = 0;
  std::string run;
  for (const char c : text + kDegree) {
    if (c != kDegree) {
      run += c;
      continue;
    }
    width += stb_easy_font_width(run.data());
    run.clear();
    width += kDegreeWidth;
  }
  return width - kDegreeWidth;
}

// Runs of the font's own glyphs, with a ring drawn for each kDegree between
// them.
void drawText(Picture& p, const std::string& text, int left, int top, int scale) {
  std::string run;
  for (const char c : text) {
    if (c != kDegree) {
      run += c;
      continue;
    }
    drawRun(p, run, left, top, scale);
    left += stb_easy_font_width(run.data()) * scale;
    run.clear();
    drawDegree(p, left, top, scale);
    left += kDegreeWidth * scale;
  }
  drawRun(p, run, left, top, scale);
}

}  // namespace

PictureLayout pictureLayout(int width, int height, int zoom) {
  PictureLayout l{};
  l.frameWidth = width * zoom;
  l.frameHeight = height * zoom;
  const int gap = std::max(4, zoom * 2);
  l.barTop = l.frameHeight + gap;
  l.barHeight = std::max(6, zoom * 3);
  l.textScale = std::max(1, zoom / 2);
  l.labelTop = l.barTop + l.barHeight + gap / 2;
  return l;
}

Plane planeOf(const Frame& frame, const Units& units) {
  Plane plane{frame.width, frame.height, std::vector<double>(frame.samples.size())};
  for (std::size_t i = 0; i < frame.samples.size(); ++i) {
    plane.values[i] = units.of(frame.samples[i]);
  }
  return plane;
}

Picture renderPicture(const Plane& frame, const Rendering& r) {
  const PictureLayout l = pictureLayout(frame.width, frame.height, r.zoom);
  const std::string low = drawable(r.lowLabel), high = drawable(r.highLabel);
  const int lineHeight = 12 * l.textScale;
  const int lowWidth = textWidth(low) * l.textScale, highWidth = textWidth(high) * l.textScale;
  // An empty range (a uniform frame) has one value to show; two labels that
  // would run into each other take a line each.
  const bool uniform = !(r.high > r.low);
  const bool stacked = !uniform && lowWidth + 2 * lineHeight / 3 + highWidth > l.frameWidth;
  Picture p{l.frameWidth, l.labelTop + lineHeight * (stacked ? 2 : 1), {}};
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  fill(p, 0, 0, p.width, p.height, kBackground);

  // A uniform frame is drawn in the palette's middle colour, so that a
  // saturated sensor doesn't pass for a cold one.
  const double span = r.high - r.low;
  const auto place = [&](double value) { return uniform ? 0.5 : (value - r.low) / span; };
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgb colour = colourAt(r.map, place(frame.values[y * frame.width + x]));
      fill(p, x * r.zoom, y * r.zoom, (x + 1) * r.zoom, (y + 1) * r.zoom, colour);
    }
  }
  // The bar's end columns carry exactly the range's end colours.
  for (int x = 0; x < l.frameWidth; ++x) {
    const double t = uniform            ? 0.5
                     : l.frameWidth > 1 ? static_cast<double>(x) / (l.frameWidth - 1)
                                        : 0.0;
    fill(p, x, l.barTop, x + 1, l.barTop + l.barHeight, colourAt(r.map, t));
  }
  if (uniform) {
    drawText(p, low, (l.frameWidth - lowWidth) / 2, l.labelTop, l.textScale);
  } else {
    drawText(p, low, 0, l.labelTop, l.textScale);
    drawText(p, high, l.frameWidth - highWidth, l.labelTop + (stacked ? lineHeight : 0),
             l.textScale);
  }
  return p;
}

}  // namespace thermal_frame
