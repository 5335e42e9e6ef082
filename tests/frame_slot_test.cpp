// The slot between the recorder and the live server, in process: the newest
// whole frame is what the server takes, never an older one and never a mix
// of two, and nobody watching costs the recorder no copy.

#include "live/frame_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using live::FrameFacts;
using live::FrameSlot;
using live::SlotFrame;

constexpr std::size_t kSamples = 4096;

std::vector<char> frameOf(char fill) {
  return std::vector<char>(kSamples, fill);
}

TEST(FrameSlot, TakesTheNewestFrameOnceAndNothingWhileUnwanted) {
  FrameSlot slot(kSamples);
  slot.offer(frameOf(1).data(), {.index = 0});
  EXPECT_EQ(slot.take(), nullptr);  // nobody watched: nothing was copied

  slot.want(true);
  slot.offer(frameOf(2).data(), {.index = 1});
  slot.offer(frameOf(3).data(), {.index = 2});
  const SlotFrame* frame = slot.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->facts.index, 2u);  // the newest; the one before was skipped
  EXPECT_EQ(frame->samples, frameOf(3));
  const std::uint64_t sequence = frame->sequence;
  EXPECT_EQ(slot.take(), nullptr);  // taken once

  slot.offer(frameOf(4).data(), {.index = 3});
  frame = slot.take();
  ASSERT_NE(frame, nullptr);
  EXPECT_GT(frame->sequence, sequence);
  EXPECT_EQ(frame->samples, frameOf(4));

  slot.want(false);
  slot.offer(frameOf(5).data(), {.index = 4});
  EXPECT_EQ(slot.take(), nullptr);
}

TEST(FrameSlot, AFrameTakenWhileTheRecorderWritesIsWhole) {
  // The recorder offers frames as fast as it can, each filled with its own
  // index; the server's every take must be one frame throughout, with the
  // facts it was offered with, in increasing order.
  FrameSlot slot(kSamples);
  slot.want(true);
  std::atomic<bool> done{false};
  std::thread recorder([&] {
    std::vector<char> samples(kSamples);
    for (std::uint64_t i = 0; i < 20000; ++i) {
      std::memset(samples.data(), static_cast<int>(i & 0x7f), kSamples);
      slot.offer(samples.data(), {.index = i});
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
    whole = frame->samples == std::vector<char>(kSamples, static_cast<char>(last & 0x7f));
  }
  recorder.join();
  EXPECT_TRUE(whole) << "frame " << last << " mixed with another";
  EXPECT_TRUE(inOrder) << "frame " << last << " after a newer one";
  EXPECT_GT(taken, 0);
}

}  // namespace
