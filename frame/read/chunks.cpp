#include "frame/read/chunks.h"

#include "frame/analysis/row_sums.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <memory>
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
std::size_t framesPerRead(const NpyLayout& layout, std::size_t sampleBytes) {
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * layout.height;
  return std::max<std::size_t>(1, kReadBytes / (pixels * sampleBytes));
}

// The frame order's split: this thread also reads the file, so it takes the
// smaller share of the rows, the worker thread the first four fifths.
int splitOf(const NpyLayout& layout) {
  return layout.height >= 2 ? std::max(1, layout.height * 4 / 5) : 0;
}

// The frame order: chunk after chunk, the worker thread adds the first rows of
// each while this thread reads the next chunk and adds the rest; then each
// frame's figures, and at the end the figures over them all.
template <typename Sample>
Result<SequenceStats> readFrames(const NpyLayout& layout, const ChunkReader<Sample>& reader) {
  using Share = typename SequenceSums<Sample>::Share;
  const int width = layout.width, height = layout.height;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  const std::size_t perRead = framesPerRead(layout, sizeof(Sample));
  const int split = splitOf(layout);
  SequenceSums<Sample> sums(width, height, split, perRead, perRead, 2);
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

// The band order: chunk after chunk, each cut into bands of rows that the
// threads take one at a time until none is left; this thread first gives
// the chunk to `alongside` and readies the next one, so that whatever the
// reading and hashing cost, the other threads take more bands meanwhile.
// Then the chunk's frames are tallied. The sums are those of the frame
// order: the same split and chunk fix the order of the squares.
template <typename Sample>
Result<SequenceStats> bandFrames(const NpyLayout& layout, const FrameSource<Sample>& source,
                                 const BandPlan& plan, const ChunkBytesJob& alongside) {
  const int height = layout.height;
  const std::size_t pixels = static_cast<std::size_t>(layout.width) * height;
  const std::size_t orderFrames = framesPerRead(layout, sizeof(Sample));
  const auto frames = static_cast<std::size_t>(layout.present);
  const std::size_t chunkFrames = std::min(plan.chunkFrames, frames);
  const int bands = (height + plan.bandRows - 1) / plan.bandRows;
  const int threads = std::max(1, std::min(plan.threads, bands));
  SequenceSums<Sample> sums(layout.width, height, splitOf(layout), orderFrames, chunkFrames,
                            threads);
  // The last frame of the chunk before, for the steps of the next one's
  // first: that chunk's memory takes the chunk after.
  std::vector<Sample> before(pixels);
  const Sample* chunk = nullptr;
  const Sample* prior = nullptr;
  std::size_t count = std::min(chunkFrames, frames);
  std::atomic<int> nextBand{0};
  const auto takeBands = [&](int part) {
    for (int band = nextBand++; band < bands; band = nextBand++) {
      const int top = band * plan.bandRows;
      sums.addBand(part, top, std::min(height, top + plan.bandRows), chunk, prior, count);
    }
  };
  std::vector<std::unique_ptr<WorkerThread>> workers;
  for (int part = 1; part < threads; ++part) {
    workers.push_back(std::make_unique<WorkerThread>([&takeBands, part] { takeBands(part); }));
  }
  if (Result<> loaded = source.load(0, count); !loaded) return Error{loaded.error()};
  chunk = prior = source.next();
  sums.start(chunk);
  for (std::size_t done = 0; done < frames;) {
    const std::size_t after = done + count;
    const std::size_t nextCount = std::min(chunkFrames, frames - after);
    nextBand = 0;
    for (const auto& worker : workers) worker->start();
    if (alongside) alongside(chunk, count * pixels * sizeof(Sample));
    Result<> loaded;
    if (nextCount > 0) loaded = source.load(static_cast<long long>(after), nextCount);
    takeBands(0);
    for (const auto& worker : workers) worker->wait();
    if (!loaded) return Error{loaded.error()};
    sums.tally(chunk, count, static_cast<long long>(done));
    const Sample* last = chunk + (count - 1) * pixels;
    std::copy(last, last + pixels, before.begin());
    done = after;
    count = nextCount;
    if (count > 0) {
      chunk = source.next();
      prior = before.data();
    }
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

BandPlan bandPlan(const NpyLayout& layout, std::size_t sampleBytes, std::size_t cacheBytes,
                  int threads) {
  // A band's sums (two doubles and the first value a pixel) take half the
  // cache; the frames' rows stream past in the other half. Bands are cut
  // smaller when there would be too few for every thread to take several,
  // which keeps the threads even when one of them has other work.
  constexpr std::size_t kCacheFallback = std::size_t{256} << 10;
  constexpr int kBandsPerThread = 4;
  // A chunk's frames, read (or mapped) at once, and the tables of its frames'
  // figures (each row's total and squares, each part's columns).
  constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
  constexpr std::size_t kTableBytes = std::size_t{8} << 20;
  const std::size_t cache = cacheBytes > 0 ? cacheBytes : kCacheFallback;
  const auto width = static_cast<std::size_t>(layout.width);
  const int height = std::max(1, layout.height);
  BandPlan plan;
  plan.threads = std::max(1, threads);
  const std::size_t fit = cache / 2 / (width * (2 * sizeof(double) + sampleBytes));
  const int even = (height + plan.threads * kBandsPerThread - 1) / (plan.threads * kBandsPerThread);
  plan.bandRows =
      std::max(1, std::min({static_cast<int>(std::min<std::size_t>(fit, height)), even, height}));
  const std::size_t frameBytes = width * static_cast<std::size_t>(height) * sampleBytes;
  const std::size_t orderFrames = framesPerRead(layout, sampleBytes);
  const std::size_t tableBytes =
      (2 * static_cast<std::size_t>(height) + static_cast<std::size_t>(plan.threads) * width) *
          sizeof(double) +
      static_cast<std::size_t>(plan.threads) * sizeof(FrameFigures);
  const std::size_t orders =
      std::min(kChunkBytes / (orderFrames * frameBytes), kTableBytes / (orderFrames * tableBytes));
  // When every row's sums fit the cache at once, more frames a chunk gain
  // nothing, and the frame order's chunk stays in the cache between its read
  // and the bands.
  const bool frameFits = fit >= static_cast<std::size_t>(height);
  plan.chunkFrames = orderFrames * (frameFits ? 1 : std::max<std::size_t>(1, orders));
  return plan;
}

Result<SequenceStats> analyzeBands(const NpyLayout& layout, const FrameSource<std::int32_t>& source,
                                   const BandPlan& plan, const ChunkBytesJob& alongside) {
  return bandFrames(layout, source, plan, alongside);
}

Result<SequenceStats> analyzeBands(const NpyLayout& layout,
                                   const FrameSource<std::uint16_t>& source, const BandPlan& plan,
                                   const ChunkBytesJob& alongside) {
  return bandFrames(layout, source, plan, alongside);
}

}  // namespace thermal_frame
