#include "record/recording.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "record/npy_header.h"
#include "sdk/frame_format.h"

static_assert(std::endian::native == std::endian::little,
              "samples are written as they lie in memory, as the dtype's '<' says");

namespace {

constexpr char kCsvHeader[] = "frame,ms,announced\n";

}  // namespace

Recording::Recording(std::string npyPath, std::string csvPath, const char* descr,
                     std::size_t sampleBytes)
    : npyPath_(std::move(npyPath)),
      csvPath_(std::move(csvPath)),
      descr_(descr),
      frameBytes_(sampleBytes * kFrameSamples) {}

Recording::~Recording() {
  closeFile(npy_);
  closeFile(csv_);
}

bool Recording::failed(const std::string& path, int errorNumber, std::string& error) {
  error = "cannot write " + path + ": " + std::strerror(errorNumber);
  return false;
}

bool Recording::create(bool replace, std::string& error) {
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
      error = "cannot create " + f.path + ": " + std::strerror(e);
      discard();
      return false;
    }
    f.growing = name.c_str();
  }
  const auto header = npyHeader(descr_, 0, kFrameHeight, kFrameWidth);
  int e = appendToFile(npy_, header.data(), header.size());
  if (e != 0) {
    failed(npyPath_, e, error);
  } else if ((e = appendToFile(csv_, kCsvHeader, sizeof kCsvHeader - 1)) != 0) {
    failed(csvPath_, e, error);
  }
  if (e != 0) {
    discard();
    return false;
  }
  csvBytes_ = sizeof kCsvHeader - 1;
  return true;
}

// The first frame is in both files, and the header says so: the files take
// their names. The table goes first, so that a stop between the two leaves an
// earlier recording beside a table that plainly does not fit it.
bool Recording::takeNames(std::string& error) {
  if (!checkpoint(error)) return false;
  for (const auto& [growing, path] :
       {std::pair{&csvGrowing_, &csvPath_}, {&npyGrowing_, &npyPath_}}) {
    if (const int e = nameGrowingFile(growing->c_str(), path->c_str(), replace_)) {
      error = "cannot save " + *path + ": " + std::strerror(e);
      return false;
    }
    *growing = *path;
  }
  return true;
}

bool Recording::append(const void* frame, double ms, std::uint64_t announced, std::string& error) {
  const long long npyBytes = static_cast<long long>(kNpyHeaderBytes + frames_ * frameBytes_);
  if (const int e = appendToFile(npy_, frame, frameBytes_)) {
    truncateFile(npy_, npyBytes);
    return failed(npyPath_, e, error);
  }
  const int length = std::snprintf(row_.data(), row_.size(), "%llu,%.3f,%llu\n",
                                   static_cast<unsigned long long>(frames_), ms,
                                   static_cast<unsigned long long>(announced));
  if (const int e = appendToFile(csv_, row_.data(), static_cast<std::size_t>(length))) {
    truncateFile(csv_, csvBytes_);
    truncateFile(npy_, npyBytes);
    return failed(csvPath_, e, error);
  }
  csvBytes_ += length;
  ++frames_;
  if (frames_ == 1 && !takeNames(error)) {
    frames_ = 0;
    return false;
  }
  return true;
}

bool Recording::checkpoint(std::string& error) {
  if (headerFrames_ == frames_) return true;
  // Every frame counted here was written whole by a write that returned.
  const auto header = npyHeader(descr_, frames_, kFrameHeight, kFrameWidth);
  if (const int e = writeAtStart(npy_, header.data(), header.size())) {
    return failed(npyPath_, e, error);
  }
  headerFrames_ = frames_;
  return true;
}

bool Recording::finish(std::string& error) {
  bool ok = checkpoint(error);
  const struct {
    GrowingFile& file;
    const std::string& path;
  } files[] = {{npy_, npyPath_}, {csv_, csvPath_}};
  for (const auto& f : files) {
    int e = syncFile(f.file);
    const int closing = closeFile(f.file);
    if (e == 0) e = closing;
    if (e != 0 && ok) ok = failed(f.path, e, error);
  }
  return ok;
}

void Recording::discard() {
  closeFile(npy_);
  closeFile(csv_);
  // Only names of our own: a file that took a user's name holds frames.
  for (std::string* growing : {&npyGrowing_, &csvGrowing_}) {
    if (!growing->empty() && *growing != npyPath_ && *growing != csvPath_) {
      removeFile(growing->c_str());
    }
    growing->clear();
  }
}
