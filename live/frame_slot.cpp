#include "live/frame_slot.h"

namespace live {

FrameSlot::FrameSlot(std::size_t bufferBytes, std::size_t sampleBytes) : sampleBytes_(sampleBytes) {
  for (SlotFrame& frame : buffers_) frame.buffer.resize(bufferBytes);
}

void FrameSlot::offer(const FrameFacts& facts) {
  SlotFrame& frame = buffers_[back_];
  frame.sequence = ++offered_;
  frame.facts = facts;
  last_ = static_cast<int>(back_);
  // Release: the frame is whole before the server can take it. The buffer
  // handed back was the middle one, never the one just offered: the server
  // only reads, so last() stays as it was read.
  back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

const SlotFrame* FrameSlot::take() {
  if ((middle_.load(std::memory_order_acquire) & kFresh) == 0) return nullptr;
  front_ = middle_.exchange(front_, std::memory_order_acq_rel) & ~kFresh;
  return &buffers_[front_];
}

}  // namespace live
