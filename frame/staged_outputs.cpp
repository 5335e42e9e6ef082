/*
 * Holds a run's outputs back until commit. add and addInPieces stage each file beside its name,
 * and the bytes for standard output are kept in memory. commit writes standard output first, then
 * gives each staged file its name in the order it was added. The destructor hands every entry
 * still in staged_ to discardStagedFile.
 */
#include "frame/staged_outputs.h"

#include <cstdio>

#include "cli/output.h"
#include "cli/text.h"
#include "frame/options.h"

namespace thermal_frame {

Outputs::~Outputs() {
  for (Staged& s : staged_) discardStagedFile(*s.file);
}

Result<> Outputs::add(const std::string& path, const std::string& bytes) {
  if (path == "-") {
    // A second "-" replaces the bytes kept before it, so only the last is written.
    toStandardOutput_ = bytes;
    return {};
  }
  Staged s{path, std::make_unique<StagedFile>()};
  if (const int error = stageWholeFile(path.c_str(), bytes.data(), bytes.size(), *s.file)) {
    return Error{cannotWrite(path, error)};
  }
  staged_.push_back(std::move(s));
  return {};
}

Result<> Outputs::addInPieces(
    const std::string& path,
    const std::function<Result<>(const std::function<Result<>(std::string_view)>&)>& write) {
  Staged s{path, std::make_unique<StagedFile>()};
  if (const int error = openStagedFile(path.c_str(), *s.file)) {
    return Error{cannotWrite(path, error)};
  }
  const Result<> written = write([&](std::string_view piece) -> Result<> {
    if (const int error = appendStagedFile(*s.file, piece.data(), piece.size())) {
      return Error{cannotWrite(path, error)};
    }
    return {};
  });
  int error = 0;
  // The file is closed only when every piece was written. A failure from write, or from closing,
  // discards the staged file; write's own error is returned first.
  if (written) error = closeStagedFile(*s.file);
  if (!written || error != 0) {
    discardStagedFile(*s.file);
    return written ? Result<>(Error{cannotWrite(path, error)}) : written;
  }
  staged_.push_back(std::move(s));
  return {};
}

Result<> Outputs::commit() {
  if (toStandardOutput_) {
    const Result<> written = standardOutputResult(
        writeStandardOutput(toStandardOutput_->data(), toStandardOutput_->size()));
    if (!written) return written;
  }
  // The report must have reached standard output before any file is
  // replaced: a run that fails leaves every file as it was.
  if (Result<> reported = standardOutputWritten(); !reported) return reported;
  for (Staged& s : staged_) {
    // The first file that cannot take its name ends the commit with its error, and the files after
    // it stay staged.
    if (const int error = commitStagedFile(*s.file)) return Error{cannotWrite(s.path, error)};
    std::fprintf(stderr, "saved %s\n", printable(s.path).c_str());
  }
  return {};
}

}  // namespace thermal_frame
