// The one home of stb_image's implementation, which reads the tests' PNGs.

#include "tests/frame_fixtures.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace frame_fixtures {

Image decodePng(const fs::path& path) {
  const std::string bytes = readFile(path);
  Image image;
  int channels = 0;
  unsigned char* pixels = stbi_load_from_memory(
      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()),
      &image.width, &image.height, &channels, 3);
  if (pixels != nullptr) {
    image.rgb.assign(pixels, pixels + static_cast<std::size_t>(image.width) * image.height * 3);
    stbi_image_free(pixels);
  }
  return image;
}

}  // namespace frame_fixtures
