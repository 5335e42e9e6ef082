/*
 * Opens files named alongside the input and loads a correction table from one, checking that the
 * table fits the input's frames before it is returned.
 */
#include "viewer/read/beside.h"

#include <utility>

#include "formats/correction_table.h"
#include "platform/files.h"

namespace thermal_frame {

Result<OpenFile> openBeside(const std::string& path) {
  int error = 0;
  std::FILE* file = openRegularFile(path.c_str(), error);
  if (file == nullptr) return Error{"cannot read " + path + ": " + whyNotOpened(error)};
  return OpenFile(file);
}

Result<std::optional<Correction>> loadCorrection(const std::string& path, SampleKind kind,
                                                 int width, int height, const std::string& input) {
  // An empty path means no correction, which is a success with no value rather than an error.
  if (path.empty()) return std::optional<Correction>{};
  const Result<OpenFile> opened = openBeside(path);
  if (!opened) return Error{opened.error()};
  std::FILE* const file = opened->get();
  Result<CorrectionTable> table = readCorrectionTable(file, regularFileSize(file), path);
  if (!table) return Error{table.error()};
  // Both messages name the table and the input, so the user sees which of the two disagrees.
  if (table->width != width || table->height != height) {
    return Error{path + " corrects frames of " + std::to_string(table->width) + "x" +
                 std::to_string(table->height) + ", " + input + " holds frames of " +
                 std::to_string(width) + "x" + std::to_string(height)};
  }
  // A table that names no sample kind is taken for any kind; one that names a kind must match the
  // input's.
  if (table->kind && *table->kind != kind) {
    return Error{path + " corrects " + std::string(formatOf(*table->kind).word) + " samples, " +
                 input + " holds " + std::string(formatOf(kind).word) + " samples"};
  }
  return std::optional<Correction>(std::move(*table));
}

}  // namespace thermal_frame
