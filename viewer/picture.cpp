/*
 * Draws a frame as a PNG picture: each sample becomes a zoom-by-zoom block of its colourmap
 * colour, a colour bar the frame's width runs beneath it, and the range's low and high labels sit
 * under the bar's two ends. pictureLayout places the frame, bar and labels from the zoom alone,
 * renderPicture fills an RGB buffer by that layout, and encodePng compresses the buffer with
 * stb_image_write.
 */
#include "viewer/picture.h"

#include <algorithm>
#include <vector>

#include <stb_easy_font.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

constexpr Rgb kBackground{255, 255, 255};
constexpr Rgb kText{0, 0, 0};

// Fills the half-open rectangle from (x0, y0) up to but not including (x1, y1), clipped to the
// picture, so callers may pass corners outside it, as a label wider than the frame does.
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

// stb_easy_font gives each glyph as axis-aligned quads; they are drawn here
// enlarged `scale` times.
void drawText(Picture& p, std::string text, int left, int top, int scale) {
  static char vertices[64 * 1024];
  unsigned char colour[4] = {kText.r, kText.g, kText.b, 255};
  const int quads = stb_easy_font_print(0, 0, text.data(), colour, vertices, sizeof vertices);
  struct Vertex {
    float x, y, z;
    unsigned char rgba[4];
  };
  const auto* v = reinterpret_cast<const Vertex*>(vertices);
  // stb_easy_font gives four vertices per quad, the first and third at opposite corners, so those
  // two bound the rectangle filled; their coordinates are unscaled pixels from the text's origin.
  for (int q = 0; q < quads; ++q) {
    const Vertex& a = v[4 * q];
    const Vertex& c = v[4 * q + 2];
    fill(p, left + static_cast<int>(a.x) * scale, top + static_cast<int>(a.y) * scale,
         left + static_cast<int>(c.x) * scale, top + static_cast<int>(c.y) * scale, kText);
  }
}

int textWidth(std::string text) {
  return stb_easy_font_width(text.data());
}

}  // namespace

PictureLayout pictureLayout(const Frame& frame, int zoom) {
  PictureLayout l{};
  l.frameWidth = frame.width * zoom;
  l.frameHeight = frame.height * zoom;
  // With zoom 4 the gap is 8, the bar is 12 high at frameHeight + 8, the text scale is 2 and the
  // labels start at barTop + 16; at zoom 1 the minimums give a gap of 4, a bar of 6 and scale 1.
  const int gap = std::max(4, zoom * 2);
  l.barTop = l.frameHeight + gap;
  l.barHeight = std::max(6, zoom * 3);
  l.textScale = std::max(1, zoom / 2);
  l.labelTop = l.barTop + l.barHeight + gap / 2;
  return l;
}

Picture renderPicture(const Frame& frame, const Units& units, const Rendering& r) {
  const PictureLayout l = pictureLayout(frame, r.zoom);
  // Below the label top it leaves 12 rows of glyph height at textScale.
  Picture p{l.frameWidth, l.labelTop + 12 * l.textScale, {}};
  p.rgb.resize(static_cast<std::size_t>(p.width) * p.height * 3);
  fill(p, 0, 0, p.width, p.height, kBackground);

  const double span = r.high - r.low;
  // A zero or negative span places every sample at 0, the map's low end.
  const auto place = [&](double value) { return span > 0 ? (value - r.low) / span : 0.0; };
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgb colour = colourAt(r.map, place(units.of(frame.samples[y * frame.width + x])));
      fill(p, x * r.zoom, y * r.zoom, (x + 1) * r.zoom, (y + 1) * r.zoom, colour);
    }
  }
  // The bar's end columns carry exactly the range's end colours.
  for (int x = 0; x < l.frameWidth; ++x) {
    // A bar 5 columns wide takes 0, 0.25, 0.5, 0.75 and 1; a bar of one column takes 0.
    const double t = l.frameWidth > 1 ? static_cast<double>(x) / (l.frameWidth - 1) : 0.0;
    fill(p, x, l.barTop, x + 1, l.barTop + l.barHeight, colourAt(r.map, t));
  }
  drawText(p, r.lowLabel, 0, l.labelTop, l.textScale);
  // The high label is right-aligned to the frame's edge; if it is wider than the frame its left
  // part is clipped by fill.
  drawText(p, r.highLabel, l.frameWidth - textWidth(r.highLabel) * l.textScale, l.labelTop,
           l.textScale);
  return p;
}

std::string encodePng(const Picture& picture) {
  std::string png;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
      },
      &png, picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3);
  return png;
}
