// A per-pixel correction table: a NumPy file of doubles (<f8), shape
// (3, height, width): each pixel's gain, its offset, and a defect mask (1 for
// a pixel to replace by its neighbours, 0 otherwise). A sample y of pixel i
// corrects to gain_i * y + offset_i.
#pragma once

#include <string>
#include <vector>

struct CorrectionTable {
  int width = 0, height = 0;
  std::vector<double> gains, offsets, mask;  // row by row
};

// The table's file contents.
std::string correctionTableFile(const CorrectionTable& table);
