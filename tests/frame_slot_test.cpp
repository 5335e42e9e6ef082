// The slot between the recorder and the live server, in process: frames are
// read into its buffers and handed over where they are; the server takes the
// newest whole frame, never an older one and never a mix of two, and the
// frame the recorder offered last stays as it was for it to compare with.

#include "live/frame_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using live::FrameSlot;
using live::SlotFrame;

constexpr std::size_t kBuffer = 4200, kSamples = 4096;

// Reads a frame of `fill` into the slot's back buffer and offers it.
void offer(FrameSlot& slot, char fill, std::uint64_t index) {
  std::memset(slot.back(), fill, kBuffer);
  slot.offer({.index = index});
}

bool holds(const void* frame, char fill) {
  const std::vector<char> want(kSamples, fill);
  return frame != nullptr && std::memcmp(frame, want.data(), kSamples) == 0;
}

TEST(FrameSlot, TheServerTakesTheNewestOnceAndTheRecorderKeepsItsLast) {
  FrameSlot slot(kBuffer, kSamples);
  EXPECT_EQ(slot.take(), nullptr);
  EXPECT_EQ(slot.last(), nullptr);

  offer(slot, 1, 0);
  offer(slot, 2, 1);
  EXPECT_TRUE(holds(slot.last(), 2));
  EXPECT_NE(slot.back(), slot.last());
  const SlotFrame* frame = slot.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->facts.index, 1u);  // the newest; the one before was skipped
  EXPECT_TRUE(holds(frame->buffer.data(), 2));
  const std::uint64_t sequence = frame->sequence;
  EXPECT_EQ(slot.take(), nullptr);  // taken once

  // Reading the next frames never writes into the frame the server holds, nor
  // into the recorder's last one.
  for (char fill = 3; fill < 9; ++fill) {
    EXPECT_NE(slot.back(), static_cast<const void*>(frame->buffer.data()));
    EXPECT_NE(slot.back(), slot.last());
    offer(slot, fill, static_cast<std::uint64_t>(fill));
    EXPECT_TRUE(holds(frame->buffer.data(), 2));
    EXPECT_TRUE(holds(slot.last(), fill));
  }
  frame = slot.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(frame->sequence, sequence);
  EXPECT_TRUE(holds(frame->buffer.data(), 8));
}

TEST(FrameSlot, AFrameTakenWhileTheRecorderWritesIsWhole) {
  // The recorder offers frames as fast as it can, each filled with its own
  // index and compared with the last as the recorder does; the server's every
  // take must be one frame throughout, in increasing order.
  FrameSlot slot(kBuffer, kSamples);
  std::atomic<bool> done{false};
  bool lastKept = true;
  std::thread recorder([&] {
    for (std::uint64_t i = 0; i < 20000; ++i) {
      const char fill = static_cast<char>(i & 0x7f);
      std::memset(slot.back(), fill, kBuffer);
      if (i > 0 && !holds(slot.last(), static_cast<char>((i - 1) & 0x7f))) lastKept = false;
      slot.offer({.index = i});
    }
    done = true;
  });
  std::uint64_t last = 0;
  int taken = 0;
  bool whole = true, inOrder = true;
  while (whole && inOrder && (!done || taken == 0)) {
    const SlotFrame* frame = slot.take();
    if (frame == nullptr) continue;
    ++taken;
    inOrder = frame->facts.index >= last;
    last = frame->facts.index;
    whole = holds(frame->buffer.data(), static_cast<char>(last & 0x7f));
  }
  recorder.join();
  EXPECT_TRUE(whole) << "frame " << last << " mixed with another";
  EXPECT_TRUE(inOrder) << "frame " << last << " after a newer one";
  EXPECT_TRUE(lastKept) << "the recorder's last frame changed under it";
}

}  // namespace
