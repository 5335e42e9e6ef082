// A per-pixel correction table: each pixel's gain, its offset, and a defect
// mask (1 for a pixel to replace by its neighbours, 0 otherwise). A sample y
// of pixel i corrects to gain_i * y + offset_i.
//
// Written as a NumPy archive (.npz) of four members, whatever the file's
// name: gain.npy and offset.npy (<f8) and mask.npy (|b1, NumPy's bool), each
// of shape (height, width), and kind.npy, the kind of sample the table
// corrects by its command-line word ('temp' or 'fraw', <U of shape ()).
// np.load(TABLE)['gain'] and so on give them. Tables of the first format, one
// NumPy file of <f8 of shape (3, height, width) with the three planes in this
// order, are still read; they say nothing of the kind.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "formats/sample_kind.h"

struct CorrectionTable {
  int width = 0, height = 0;
  std::vector<double> gains, offsets, mask;  // row by row
  // What the table corrects; none in a table of the first format. A table
  // is written only with it.
  std::optional<SampleKind> kind;
};

// The table's file contents.
std::string correctionTableFile(const CorrectionTable& table);

// Reads a table back from `in` (a file of `size` bytes, named `path` in
// messages), in either format: refused unless it is whole, its arrays of the
// dtypes and shapes above, every entry a number within +-1e100 and every
// mask entry 0 or 1.
Result<CorrectionTable> readCorrectionTable(std::FILE* in, long long size, const std::string& path);
