#include "live/frame_slot.h"

#include <cstring>

namespace live {

FrameSlot::FrameSlot(std::size_t sampleBytes) : sampleBytes_(sampleBytes) {
  for (SlotFrame& frame : buffers_) frame.samples.resize(sampleBytes);
}

void FrameSlot::offer(const void* samples, const FrameFacts& facts) {
  if (!wanted_.load(std::memory_order_relaxed)) return;
  SlotFrame& frame = buffers_[back_];
  frame.sequence = ++offered_;
  frame.facts = facts;
  std::memcpy(frame.samples.data(), samples, sampleBytes_);
  // Release: the frame is whole before the server can take it.
  back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

const SlotFrame* FrameSlot::take() {
  if ((middle_.load(std::memory_order_acquire) & kFresh) == 0) return nullptr;
  front_ = middle_.exchange(front_, std::memory_order_acq_rel) & ~kFresh;
  return &buffers_[front_];
}

}  // namespace live
