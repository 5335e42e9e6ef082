// Where the reading thread reads each frame, and leaves the newest for the
// live view: three buffers taken in turn, so that the reader's hand-over
// never waits for the server, copies nothing, and the server always finds
// the newest whole frame. A frame not yet taken is replaced by the next one:
// a slow server skips frames, never the recorder.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace live {

// What the page shows beside a frame: which frame it is, when it was read,
// and the recorder's counters at that moment.
struct FrameFacts {
  std::uint64_t index = 0;  // in the recording, or counted from the start without one
  double ms = 0;            // read this long after the stream started
  std::uint64_t recorded = 0, skipped = 0, empty = 0;
  // When it was read, by the wall clock: ms since 1970, which a browser on
  // the same machine reads too (its latency is measured against it).
  double wallMs = 0;
};

// A frame as the slot holds it: the facts and the buffer it was read into,
// whose first FrameSlot::sampleBytes() are the samples sent.
struct SlotFrame {
  std::uint64_t sequence = 0;  // 1 for the first frame offered, one more for each after
  FrameFacts facts;
  std::vector<char> buffer;
};

class FrameSlot {
 public:
  // Buffers of `bufferBytes` (what a read may write), frames of `sampleBytes`.
  FrameSlot(std::size_t bufferBytes, std::size_t sampleBytes);
  FrameSlot(const FrameSlot&) = delete;
  FrameSlot& operator=(const FrameSlot&) = delete;

  // The reading thread: the buffer to read the next frame into, its own until
  // it offers it.
  void* back() { return buffers_[back_].buffer.data(); }
  // The reading thread: the frame it offered last (null before the first),
  // unchanged until it offers another.
  const void* last() const { return last_ < 0 ? nullptr : buffers_[last_].buffer.data(); }
  // The reading thread: makes the frame read into back() the newest; back()
  // is then another buffer. It never waits, never allocates, copies nothing.
  void offer(const FrameFacts& facts);

  // The server's thread (one thread only): the newest frame offered since the
  // last take, or null. It stays valid until the next take.
  const SlotFrame* take();

  std::size_t sampleBytes() const { return sampleBytes_; }

 private:
  static constexpr unsigned kFresh = 4;  // beside a buffer's index in middle_: not yet taken

  std::size_t sampleBytes_;
  std::array<SlotFrame, 3> buffers_;
  unsigned back_ = 0;                // the reading thread's
  std::atomic<unsigned> middle_{1};  // handed over, maybe with kFresh
  unsigned front_ = 2;               // the server's
  int last_ = -1;                    // the reading thread's: the buffer it offered last
  std::uint64_t offered_ = 0;        // the reading thread's
};

}  // namespace live
