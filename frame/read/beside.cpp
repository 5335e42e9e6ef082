/*
 * Turns a file refused by its reader into a message that says what the file is and where it
 * belongs, and loads the correction table of --nuc. misplaced asks fileKindOf what the path holds
 * and whereItGoes where that kind is given. When no place applies, the reader's own error passes
 * through unchanged. loadCorrection opens the table with openBeside and reads it whole. A table
 * the reader refuses goes through misplaced as ReadAs::nuc, and a table it accepts is then checked
 * against the input's sample kind and frame size.
 */
#include "frame/read/beside.h"

#include <optional>
#include <string_view>
#include <utility>

#include "formats/correction_table.h"
#include "formats/file_kind.h"
#include "platform/files.h"

namespace thermal_frame {

namespace {

// Where a file of this kind is given, in the words of a message; none for
// what the reader's own reason says better, or for thermal-frame's outputs,
// which are read nowhere.
std::optional<std::string> whereItGoes(const FileKindOf& found, ReadAs as) {
  // A file of the kind read here was refused for a reason of its own.
  const bool readHere = as == ReadAs::input
                            ? found.kind == FileKind::recording || found.kind == FileKind::frame ||
                                  found.kind == FileKind::rawDump
                        : as == ReadAs::nuc ? found.kind == FileKind::correctionTable
                                            : found.kind == FileKind::recording;
  // A kind this reader accepts was refused for a reason of its own, so returning nullopt makes
  // misplaced hand back the reader's error as it is.
  if (readHere) return std::nullopt;
  switch (found.kind) {
    case FileKind::recording:  // read here but as --nuc's table
      return std::string("give it as the input or to --hot");
    case FileKind::frame:
    case FileKind::rawDump:
      return std::string("give it as the input");
    case FileKind::correctionTable:
      return std::string("give it to --nuc");
    case FileKind::limits:
      return std::string("give it to --limits");
    case FileKind::timingTable:
      // A timing table whose recording is not known gets a hint without a file name.
      if (found.recording.empty()) return std::string("give its recording as the input");
      return "give " + found.recording + (as == ReadAs::hot ? " to --hot" : " as the input");
    // thermal-frame's outputs get an empty hint: the message still says what the file is, but
    // names no place to give it.
    case FileKind::png:
    case FileKind::page:
    case FileKind::defectTable:
    case FileKind::pixelTable:
    case FileKind::jsonReport:
      return std::string();
    // Any other kind keeps the reader's reason.
    default:
      return std::nullopt;
  }
}

}  // namespace

Error misplaced(ReadAs as, const std::string& path, const Error& refused) {
  const FileKindOf found = fileKindOf(path);
  const std::optional<std::string> where = whereItGoes(found, as);
  if (!where) return refused;
  // Both tables are indexed by ReadAs's value (input 0, nuc 1, hot 2), so their order must follow
  // the enum; for nuc the text begins "--nuc <path> is ..." and ends "not a correction table".
  static constexpr std::string_view kExpected[] = {"a recording or a dump", "a correction table",
                                                   "a recording"};
  static constexpr std::string_view kLabel[] = {"", "--nuc ", "--hot "};
  const auto i = static_cast<std::size_t>(as);
  std::string text = std::string(kLabel[i]) + path + " is " + describe(found) + ", not " +
                     std::string(kExpected[i]);
  if (!where->empty()) text += "; " + *where;
  return Error{text};
}

Result<OpenFile> openBeside(const std::string& path) {
  int error = 0;
  std::FILE* file = openRegularFile(path.c_str(), error);
  if (file == nullptr) return Error{"cannot read " + path + ": " + whyNotOpened(error)};
  return OpenFile(file);
}

Result<std::optional<Correction>> loadCorrection(const std::string& path, SampleKind kind,
                                                 int width, int height, const std::string& input) {
  // An empty path means no table was asked for: an empty optional, not an error.
  if (path.empty()) return std::optional<Correction>{};
  const Result<OpenFile> opened = openBeside(path);
  if (!opened) return Error{opened.error()};
  std::FILE* const file = opened->get();
  // The size comes from the open regular file; `opened` keeps the file open until the function
  // returns.
  Result<CorrectionTable> table = readCorrectionTable(file, regularFileSize(file), path);
  if (!table) return misplaced(ReadAs::nuc, path, Error{table.error()});
  // The message of the check calls the frames "<input> holds".
  if (Result<> fits = checkTableFits(*table, path, kind, width, height, input + " holds"); !fits) {
    return Error{fits.error()};
  }
  return std::optional<Correction>(std::move(*table));
}

}  // namespace thermal_frame
