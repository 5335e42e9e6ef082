#include "record/recording.h"

#include <bit>
#include <cstdio>
#include <cstring>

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
  if (const int e = createGrowingFile(npyPath_.c_str(), replace, npy_)) {
    error = "cannot create " + npyPath_ + ": " + std::strerror(e);
    return false;
  }
  created_ = 1;
  int e = createGrowingFile(csvPath_.c_str(), replace, csv_);
  if (e != 0) {
    error = "cannot create " + csvPath_ + ": " + std::strerror(e);
  } else {
    created_ = 2;
    const auto header = npyHeader(descr_, 0, kFrameHeight, kFrameWidth);
    e = appendToFile(npy_, header.data(), header.size());
    if (e == 0) e = appendToFile(csv_, kCsvHeader, sizeof kCsvHeader - 1);
    if (e != 0) error = "cannot write " + npyPath_ + ": " + std::strerror(e);
  }
  if (e != 0) {
    discard();
    return false;
  }
  csvBytes_ = sizeof kCsvHeader - 1;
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
  if (created_ >= 1) removeFile(npyPath_.c_str());
  if (created_ >= 2) removeFile(csvPath_.c_str());
  created_ = 0;
}
