// A recording on disk: the frames as a NumPy file and their timing as a CSV
// table beside it, written as the frames come. At every moment the NumPy
// header claims no frame that is not wholly in the file; a write that fails
// cuts both files back to the frames before it. Both files grow under fresh
// names beside their own and take those names with the first frame: until
// then an earlier recording of the same names is untouched, and a recording
// that never gets a frame leaves nothing. A recording without a name keeps
// nothing and only counts its frames (the live view without OUT.npy).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "formats/sample_kind.h"
#include "platform/files.h"

namespace thermal_record {

class Recording {
 public:
  Recording(std::string npyPath, std::string csvPath, SampleKind kind);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

  // Creates both files under their fresh names; with the first frame they
  // replace earlier files of their own names only with `replace`. On failure
  // no file is left.
  Result<> create(bool replace);

  // Appends one frame of kFrameSamples samples read `ms` after the stream
  // started, when the SDK had announced `announced` frames. On failure the
  // frame is in neither file.
  Result<> append(const void* frame, double ms, std::uint64_t announced);

  // Brings the NumPy header's frame count up to date.
  Result<> checkpoint();

  // A last checkpoint, both files synced to disk and closed.
  Result<> finish();

  // Removes the files of a recording that holds no frame.
  void discard();

  std::uint64_t frames() const { return frames_; }
  bool keeps() const { return !npyPath_.empty(); }
  const std::string& npyPath() const { return npyPath_; }
  const std::string& csvPath() const { return csvPath_; }

 private:
  Error writeFailed(const std::string& path, int errorNumber) const;
  Result<> takeNames();

  std::string npyPath_, csvPath_;
  std::string npyGrowing_, csvGrowing_;  // the names the files grow under
  bool replace_ = false;
  SampleKind kind_;
  std::size_t frameBytes_;
  GrowingFile npy_, csv_;
  std::uint64_t frames_ = 0;
  std::uint64_t headerFrames_ = 0;  // the count the header on disk claims
  long long csvBytes_ = 0;
  std::array<char, 96> row_{};
};

}  // namespace thermal_record
