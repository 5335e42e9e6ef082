// A per-pixel correction table: a NumPy file of doubles (<f8), shape
// (3, height, width): each pixel's gain, its offset, and a defect mask (1 for
// a pixel to replace by its neighbours, 0 otherwise). A sample y of pixel i
// corrects to gain_i * y + offset_i.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/result.h"

struct CorrectionTable {
  int width = 0, height = 0;
  std::vector<double> gains, offsets, mask;  // row by row
};

// The table's file contents.
std::string correctionTableFile(const CorrectionTable& table);

// Reads a table back from `in` (a file of `size` bytes, named `path` in
// messages): refused unless it is <f8 of shape (3, height, width), whole,
// every entry a number within +-1e100 and every mask entry 0 or 1.
Result<CorrectionTable> readCorrectionTable(std::FILE* in, long long size, const std::string& path);
