#include "frame/render/defect_table.h"

#include <string>

#include "formats/file_kind.h"

namespace thermal_frame {

std::string defectTable(const Report& r) {
  std::string table(kDefectTableHeader);
  // With a hot recording, the classes of both recordings and the response's.
  const std::vector<DefectPixel> map =
      r.response ? r.response->defects : r.defects.everyPixel(r.width, r.height);
  for (const DefectPixel& p : map) {
    table +=
        std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::string(nameOf(p.why)) + "\n";
  }
  return table;
}

}  // namespace thermal_frame
