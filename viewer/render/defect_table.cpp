/*
 * Writes one CSV row per pixel of the report's defect map, after the header.
 */
#include "viewer/render/defect_table.h"

std::string defectTable(const Report& r) {
  std::string table = "x,y,why\n";
  for (const DefectPixel& p : r.defects.map(r.width, r.height)) {
    table += std::to_string(p.x) + "," + std::to_string(p.y) + "," + p.why + "\n";
  }
  return table;
}
