/*
 * Writes a recording's two files through the platform's growing-file calls. create opens both
 * under fresh names and writes a NumPy header claiming 0 frames plus the timing header. Each
 * append adds one frame and one timing row, and the first append hands over to takeNames.
 * checkpoint rewrites the header's count in place, and finish syncs and closes. frames_,
 * headerFrames_ and csvBytes_ record what is on disk, so a failed write can be cut back with
 * truncateFile to the sizes before it. The order is create, appends with checkpoints between, then
 * finish.
 */
#include "record/recording.h"

#include <bit>
#include <cstring>
#include <utility>

#include "formats/npy.h"
#include "formats/timing_table.h"
#include "sdk/frame_format.h"

namespace thermal_record {

// The build is refused on big-endian hosts because append copies frame bytes straight from the
// caller's buffer, with no byte swapping.
static_assert(std::endian::native == std::endian::little,
              "samples are written as they lie in memory, as the dtype's '<' says");

// frameBytes_ is the sample size times 19200; a 2-byte kind, for example, gives 38400 bytes per
// frame.
Recording::Recording(std::string npyPath, std::string csvPath, SampleKind kind)
    : npyPath_(std::move(npyPath)),
      csvPath_(std::move(csvPath)),
      kind_(kind),
      frameBytes_(static_cast<std::size_t>(formatOf(kind).bytes) * kFrameSamples) {}

// Closes both files without removing anything; removing the growing files is discard's job.
Recording::~Recording() {
  closeFile(npy_);
  closeFile(csv_);
}

Error Recording::writeFailed(const std::string& path, int errorNumber) const {
  return Error{"cannot write " + path + ": " + std::strerror(errorNumber)};
}

// Returns at once for a recording without a name. Any failure, opening either file or writing
// either header, discards what was made so far. csvBytes_ is set only once both headers are in,
// because append cuts the table back to that size.
Result<> Recording::create(bool replace) {
  if (!keeps()) return {};
  replace_ = replace;
  const struct {
    const std::string& path;
    std::string& growing;
    GrowingFile& file;
  } files[] = {{npyPath_, npyGrowing_, npy_}, {csvPath_, csvGrowing_, csv_}};
  for (const auto& f : files) {
    // Room for the name and the ".XXXXXX.part" the system adds.
    std::string name(f.path.size() + 32, '\0');
    if (const int e = createGrowingFileBeside(f.path.c_str(), name.data(), name.size(), f.file)) {
      discard();
      return Error{"cannot create " + f.path + ": " + std::strerror(e)};
    }
    // c_str() stops at the terminator the call wrote, so the unused NUL padding of the buffer is
    // dropped.
    f.growing = name.c_str();
  }
  const auto header = npyHeader(kind_, 0, kFrameHeight, kFrameWidth);
  Result<> written;
  if (const int e = appendToFile(npy_, header.data(), header.size())) {
    written = writeFailed(npyPath_, e);
  } else if (const int e = appendToFile(csv_, kTimingHeader.data(), kTimingHeader.size())) {
    written = writeFailed(csvPath_, e);
  }
  if (!written) {
    discard();
    return written;
  }
  csvBytes_ = static_cast<long long>(kTimingHeader.size());
  return {};
}

// The first frame is in both files, and the header says so: the files take
// their names. The table goes first, so that a stop between the two leaves an
// earlier recording beside a table that plainly does not fit it.
Result<> Recording::takeNames() {
  // The header must claim the first frame before either file takes its name. Once a file is
  // renamed its growing name is set to its path, so discard leaves it alone.
  if (Result<> written = checkpoint(); !written) return written;
  for (const auto& [growing, path] :
       {std::pair{&csvGrowing_, &csvPath_}, std::pair{&npyGrowing_, &npyPath_}}) {
    if (const int e = nameGrowingFile(growing->c_str(), path->c_str(), replace_)) {
      return Error{"cannot save " + *path + ": " + std::strerror(e)};
    }
    *growing = *path;
  }
  return {};
}

Result<> Recording::append(const void* frame, double ms, std::uint64_t announced) {
  if (!keeps()) {
    ++frames_;
    return {};
  }
  // This is the NumPy file's size before this frame, assuming a fixed-size header. After 3 frames
  // of 38400 bytes, for example, it is kNpyHeaderBytes + 115200.
  const auto npyBytes = static_cast<long long>(kNpyHeaderBytes + frames_ * frameBytes_);
  if (const int e = appendToFile(npy_, frame, frameBytes_)) {
    truncateFile(npy_, npyBytes);
    return writeFailed(npyPath_, e);
  }
  const std::size_t length = timingRow(row_.data(), row_.size(), frames_, ms, announced);
  if (const int e = appendToFile(csv_, row_.data(), length)) {
    // The frame is already in the NumPy file at this point, so a failed row cuts both files back.
    truncateFile(csv_, csvBytes_);
    truncateFile(npy_, npyBytes);
    return writeFailed(csvPath_, e);
  }
  csvBytes_ += static_cast<long long>(length);
  ++frames_;
  // Only the first frame taken makes the files take their names. If naming fails, the count goes
  // back to 0.
  if (frames_ == 1) {
    if (Result<> named = takeNames(); !named) {
      frames_ = 0;
      return named;
    }
  }
  return {};
}

Result<> Recording::checkpoint() {
  // Skipping an unchanged count means calling checkpoint after every frame rewrites the header
  // only when frames were added.
  if (!keeps() || headerFrames_ == frames_) return {};
  // Every frame counted here was written whole by a write that returned.
  const auto header = npyHeader(kind_, frames_, kFrameHeight, kFrameWidth);
  if (const int e = writeAtStart(npy_, header.data(), header.size())) {
    return writeFailed(npyPath_, e);
  }
  headerFrames_ = frames_;
  return {};
}

Result<> Recording::finish() {
  if (!keeps()) return {};
  Result<> done = checkpoint();
  const struct {
    GrowingFile& file;
    const std::string& path;
  } files[] = {{npy_, npyPath_}, {csv_, csvPath_}};
  for (const auto& f : files) {
    // Both files are synced and closed even after an earlier failure. done keeps the first error,
    // including one from checkpoint.
    int e = syncFile(f.file);
    const int closing = closeFile(f.file);
    if (e == 0) e = closing;
    if (e != 0 && done) done = writeFailed(f.path, e);
  }
  return done;
}

void Recording::discard() {
  closeFile(npy_);
  closeFile(csv_);
  // Only names of our own: a file that took a user's name holds frames.
  for (std::string* growing : {&npyGrowing_, &csvGrowing_}) {
    // A growing name equal to either final path already took that name and is kept.
    if (!growing->empty() && *growing != npyPath_ && *growing != csvPath_) {
      removeFile(growing->c_str());
    }
    growing->clear();
  }
}

}  // namespace thermal_record
