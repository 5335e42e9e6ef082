/*
 * Writes a plane's values row by row, each through number(), with commas between a row's pixels
 * and a newline after its last one, and no header.
 */
#include "frame/render/csv_table.h"

#include "cli/text.h"

namespace thermal_frame {

std::string csvTable(const Plane& plane) {
  std::string table;
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) {
      table += number(plane.values[static_cast<std::size_t>(y) * plane.width + x]);
      table += x + 1 < plane.width ? ',' : '\n';
    }
  }
  return table;
}

}  // namespace thermal_frame
