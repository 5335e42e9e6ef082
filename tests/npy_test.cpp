// The NumPy reader in process: what thermal-record writes and what NumPy
// itself writes read back to the same layout, and every header it must refuse
// refused with the reason a user can act on.

#include "formats/npy.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// readNpyHeader of a file holding `bytes`, named `path` in its messages. The
// file is one of the working directory named for the test (ctest runs the
// tests side by side), not tmpfile(), which Windows makes at the drive's
// root; it is gone once read.
Result<NpyLayout> headerOf(const std::string& bytes, const std::string& path) {
  const std::string file =
      std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".npy";
  {
    const std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size()) {
      return Error{"cannot write " + file};
    }
  }
  Result<NpyLayout> layout = Error{"cannot read " + file};
  if (const std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb")); in) {
    layout = readNpyHeader(in.get(), static_cast<long long>(bytes.size()), path);
  }
  std::remove(file.c_str());
  return layout;
}

// A file of format 1.0 whose header dictionary is `dict` as written.
std::string withDict(const std::string& dict, const std::string& data = std::string(64, '\0')) {
  std::string text = dict;
  text.resize((10 + text.size() + 1 + 63) / 64 * 64 - 11, ' ');
  text += '\n';
  return std::string("\x93NUMPY\x01\x00", 8) + static_cast<char>(text.size() & 0xff) +
         static_cast<char>(text.size() >> 8) + text + data;
}

TEST(ReadNpyHeader, TheRecordersHeaderAndNumPysReadAlike) {
  // 3 frames of 4x2 filtered raw samples: 16 bytes each.
  const std::string frames(3 * 16, '\x01');
  const auto recorder = npyHeader(SampleKind::filteredRaw, 3, 2, 4);
  const struct {
    const char* name;
    std::string bytes;
    long long dataOffset;
  } cases[] = {
      {"the recorder's", std::string(recorder.data(), recorder.size()) + frames, 128},
      {"NumPy's", npyFile("<u2", {3, 2, 4}, frames), 128},
      {"NumPy's in double quotes, blanks and another key order",
       withDict("{\"shape\": ( 3 ,2,4 ), \"fortran_order\": False, \"descr\": \"<u2\"}", frames),
       128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<NpyLayout> layout = headerOf(c.bytes, "f.npy");
    ASSERT_TRUE(layout) << layout.error();
    EXPECT_EQ(layout->kind, SampleKind::filteredRaw);
    EXPECT_TRUE(layout->sequence);
    EXPECT_EQ(layout->width, 4);
    EXPECT_EQ(layout->height, 2);
    EXPECT_EQ(layout->claimed, 3);
    EXPECT_EQ(layout->present, 3);
    EXPECT_EQ(layout->frameBytes, 16);
    EXPECT_EQ(layout->dataOffset, c.dataOffset);
  }
}

TEST(ReadNpyHeader, OnlyWholeFramesArePresent) {
  // A recording cut off by a kill: the header claims 5 frames of 2x2 <i4
  // (16 bytes), the file holds two and a half.
  const auto header = npyHeader(SampleKind::temperature, 5, 2, 2);
  const std::string cut = std::string(header.data(), header.size()) + std::string(40, '\0');
  const Result<NpyLayout> layout = headerOf(cut, "cut.npy");
  ASSERT_TRUE(layout) << layout.error();
  EXPECT_EQ(layout->claimed, 5);
  EXPECT_EQ(layout->present, 2);

  // One frame, as NumPy saves a 2-D array.
  const Result<NpyLayout> frame =
      headerOf(npyFile("<i4", {2, 3}, std::string(24, '\0')), "one.npy");
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_FALSE(frame->sequence);
  EXPECT_EQ(frame->present, 1);
}

TEST(ReadNpyHeader, RefusesWhatItCannotReadAndSaysWhy) {
  const struct {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"not NumPy", std::string(80, 'x'), "f.npy: not a NumPy file"},
      {"a version to come", std::string("\x93NUMPY\x04\x00\x00\x00", 10) + std::string(60, ' '),
       "f.npy: NumPy format version 4 is not known"},
      {"a header longer than the file", std::string("\x93NUMPY\x01\x00\xff\x00", 10) + "{}",
       "f.npy: NumPy header cut short"},
      {"Fortran order", withDict("{'descr': '<u2', 'fortran_order': True, 'shape': (2, 2), }"),
       "f.npy: Fortran order is not read; save the array in C order"},
      {"a repeated key",
       withDict("{'descr': '<u2', 'descr': '<u2', 'fortran_order': False, 'shape': (2, 2), }"),
       "f.npy: NumPy header repeats the key 'descr'"},
      {"a key too many",
       withDict("{'descr': '<u2', 'fortran_order': False, 'shape': (2, 2), 'x': 1, }"),
       "f.npy: NumPy header does not parse"},
      {"a one-number shape without its comma",
       withDict("{'descr': '<u2', 'fortran_order': False, 'shape': (4), }"),
       "f.npy: NumPy header does not parse"},
      {"a vector", withDict("{'descr': '<u2', 'fortran_order': False, 'shape': (4,), }"),
       "f.npy: shape (4,) is neither (frames, height, width) nor (height, width)"},
      {"an empty frame", withDict("{'descr': '<u2', 'fortran_order': False, 'shape': (3, 0), }"),
       "f.npy: a frame of 0x3 pixels holds no sample"},
      {"a frame too large",
       withDict("{'descr': '<u2', 'fortran_order': False, 'shape': (4096, 4096), }"),
       "f.npy: a frame of 4096x4096 pixels is not read (at most 4194304)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<NpyLayout> layout = headerOf(c.bytes, "f.npy");
    ASSERT_FALSE(layout);
    EXPECT_EQ(layout.error(), c.error);
  }

  // A dtype not read names the ones that are and how NumPy writes them.
  const Result<NpyLayout> layout =
      headerOf(withDict("{'descr': '<f4', 'fortran_order': False, 'shape': (2, 2), }"), "f.npy");
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().rfind("f.npy: dtype '<f4' is not read; <i4 (temperatures) or <u2", 0),
            0u)
      << layout.error();
}

}  // namespace
