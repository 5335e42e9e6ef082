/*
 * Encodes a picture's RGB rows as a PNG held in memory: the writer hands its output in chunks to a
 * callback that appends each chunk to one string.
 */
#include "frame/render/png.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace thermal_frame {

Result<std::string> encodePng(const Picture& picture) {
  std::string png;
  const int written = stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
      },
      &png, picture.width, picture.height, 3, picture.rgb.data(), picture.width * 3);
  // A zero return, or no bytes at all, counts as failure.
  if (written == 0 || png.empty()) return Error{"cannot encode the picture"};
  return png;
}

}  // namespace thermal_frame
