#include "frame/read/chunks.h"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace thermal_frame {

static_assert(std::endian::native == std::endian::little,
              "NumPy's '<' samples are read as they lie in the file");

namespace {

// A thread that runs one job each time it is started, while the thread that
// started it does other work, until it is waited for.
class WorkerThread {
 public:
  explicit WorkerThread(std::function<void()> job)
      : job_(std::move(job)), thread_([this] { serve(); }) {}
  ~WorkerThread() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  void start() {
    {
      const std::lock_guard lock(mutex_);
      busy_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
  }

 private:
  void serve() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return busy_ || stopping_; });
        if (!busy_) return;
      }
      job_();
      {
        const std::lock_guard lock(mutex_);
        busy_ = false;
      }
      changed_.notify_all();
    }
  }

  std::function<void()> job_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false, stopping_ = false;
  std::thread thread_;  // last: it starts once everything it uses is ready
};

// Frames of `Sample`, as many a read as fit kReadBytes: few calls, and the
// frames still in the cache when the sums take them.
template <typename Sample>
std::size_t framesPerRead(const NpyLayout& layout) {
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  return std::max<std::size_t>(1, kReadBytes / (pixels * sizeof(Sample)));
}

// The one pass: chunk after chunk, the worker thread adds the first rows of
// each while this thread reads the next chunk and adds the rest; then each
// frame's figures, and at the end the figures over them all.
template <typename Sample>
Result<SequenceStats> readFrames(const NpyLayout& layout, const ChunkReader<Sample>& reader) {
  using Share = typename SequenceSums<Sample>::Share;
  const int width = layout.width, height = layout.height;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const std::size_t perRead = framesPerRead<Sample>(layout);
  // This thread also reads the file: it takes the smaller share of the
  // rows, the worker thread the first four fifths.
  const int split = height >= 2 ? std::max(1, height * 4 / 5) : 0;
  SequenceSums<Sample> sums(width, height, split, perRead);
  // Double buffering: one buffer is added up while the next chunk is read
  // into the other.
  std::vector<Sample> current(perRead * pixels), next(perRead * pixels);
  // The last frame of the chunk before, for the steps of the next one's first.
  std::vector<Sample> before(pixels);
  std::size_t want = 0;
  const auto read = [&](std::vector<Sample>& into, long long from) -> Result<std::size_t> {
    const auto frames =
        std::min<std::size_t>(perRead, static_cast<std::size_t>(layout.present - from));
    if (frames > 0) {
      if (Result<> done = reader(into.data(), frames); !done) return Error{done.error()};
    }
    return frames;
  };
  std::optional<WorkerThread> worker;
  if (split > 0) {
    worker.emplace([&] { sums.add(Share::upper, current.data(), before.data(), want); });
  }

  Result<std::size_t> got = read(current, 0);
  if (!got) return Error{got.error()};
  want = *got;
  sums.start(current.data());
  std::copy(current.begin(), current.begin() + static_cast<std::ptrdiff_t>(pixels), before.begin());
  for (long long done = 0; done < layout.present;) {
    if (worker) worker->start();
    got = read(next, done + static_cast<long long>(want));
    sums.add(Share::lower, current.data(), before.data(), want);
    if (worker) worker->wait();
    if (!got) return Error{got.error()};
    sums.tally(current.data(), want, done);
    done += static_cast<long long>(want);
    if (perRead == 1) {
      // A chunk of one frame (a large frame) becomes the frame before as it
      // is, and the one before that takes the next read: no copy of a frame.
      before.swap(current);
    } else {
      const auto last = current.begin() + static_cast<std::ptrdiff_t>((want - 1) * pixels);
      std::copy(last, last + static_cast<std::ptrdiff_t>(pixels), before.begin());
    }
    current.swap(next);
    want = *got;
  }
  return sums.finish(layout.present);
}

}  // namespace

Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::int32_t>& reader) {
  return readFrames(layout, reader);
}

Result<SequenceStats> analyzeChunks(const NpyLayout& layout,
                                    const ChunkReader<std::uint16_t>& reader) {
  return readFrames(layout, reader);
}

Result<SequenceStats> analyzeChunks(const NpyLayout& layout, const ChunkReader<double>& reader) {
  return readFrames(layout, reader);
}

}  // namespace thermal_frame
