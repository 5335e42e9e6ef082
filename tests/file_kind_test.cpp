// What a file holds, told by its content in process: every kind an output
// may replace or a reader may be given by mistake, the near misses of each,
// and how a message names them.

#include "formats/file_kind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "formats/correction_table.h"
#include "formats/npy.h"
#include "formats/npz.h"
#include "formats/raw_dump.h"

namespace {

namespace fs = std::filesystem;

// A directory of the working directory named for the test (ctest runs the
// tests side by side), made afresh and gone with the test.
struct Folder {
  // The folder's path is relative, so it lands in the working directory under the running test's
  // name with ".files" added.
  fs::path dir =
      std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".files";
  Folder() {
    // Clearing first removes whatever an earlier run that stopped before its destructor left
    // behind, so every case starts from an empty folder.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  // Removes the folder and everything saved in it when the test ends, passed or failed.
  ~Folder() { fs::remove_all(dir); }
  // Copying is barred so that no copy's destructor removes the folder while the test still uses
  // it.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
};

void save(const fs::path& path, const std::string& bytes) {
  // Written in binary so "\r\n" rows reach the file unchanged; the temporary stream closes at the
  // end of the statement, before the file is read back.
  std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes of a small correction table of temperature samples, saved under both an .npz and an
// .npy name to show the kind comes from content, not the extension.
std::string table() {
  CorrectionTable t{2, 1, {1, 1}, {0, 0}, {0, 1}, SampleKind::temperature};
  return correctionTableFile(t);
}

TEST(FileKind, EachKindByItsContent) {
  const Folder folder;
  const fs::path& dir = folder.dir;
  // Twelve doubles of zero bytes, the data of the {3, 2, 2} "<f8" array below.
  const std::string twelve(12 * 8, '\0');
  const std::string numbers = "1000,998.5,-3e+05\n1,2,3\n";
  std::string longRow;  // one row longer than what is read of a file's start
  while (longRow.size() < 70000) longRow += "1234.5,";
  // Ending on a complete number keeps the long row a valid table row.
  longRow += "1\n";
  // A table of 19200 values of four characters each is a dump's size too.
  std::string dumpSizedTable;
  for (int i = 0; i < 19200; ++i) dumpSizedTable += i % 160 == 159 ? "998\n" : "998,";
  // Each value is four characters, so 19200 of them make 76800 bytes, the same size as temp.bin
  // below; the assertion keeps that match true.
  ASSERT_EQ(dumpSizedTable.size(), static_cast<std::size_t>(dumpBytes(SampleKind::temperature)));
  // Only the header's first kNpyHeaderBytes are kept; rec.npy adds 2 × 12 × 4 zero bytes after it,
  // while header-only.npy is the header alone and still counts as a recording.
  const std::string headerOf3x4 =
      std::string(npyHeader(SampleKind::temperature, 2, 3, 4).data(), kNpyHeaderBytes);
  // A page opens with kPageStart; their.html, which lacks it, must come out as other.
  const std::string page = std::string(kPageStart) + "<title>thermal-frame: a.npy</title>\n";
  const struct {
    std::string name, bytes;
    FileKind kind;
  } cases[] = {
      {"rec.npy", headerOf3x4 + std::string(2 * 12 * 4, '\0'), FileKind::recording},
      {"header-only.npy", headerOf3x4, FileKind::recording},
      {"frame.npy", npyFile("<u2", {3, 4}, std::string(24, '\0')), FileKind::frame},
      {"table.npz", table(), FileKind::correctionTable},
      {"table-as-npy.npy", table(), FileKind::correctionTable},
      {"first-format.npy", npyFile("<f8", {3, 2, 2}, twelve), FileKind::correctionTable},
      {"floats.npy", npyFile("<f4", {3, 4}, std::string(48, '\0')), FileKind::numpyFile},
      {"garbled.npy", "\x93NUMPY\x01\x00\x04\x00{{{{", FileKind::numpyFile},
      {"arrays.npz", npzFile({{"a.npy", npyFile("<f8", {2}, std::string(16, '\0'))}}),
       FileKind::numpyArchive},
      {"notes.zip", npzFile({{"notes.txt", "hello"}}), FileKind::zipArchive},
      {"picture.png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", FileKind::png},
      {"page.html", page + "</html>\n", FileKind::page},
      {"their.html", "<!DOCTYPE html>\n<html><title>mine</title></html>\n", FileKind::other},
      {"lone.csv", "frame,ms,announced\n0,0.000,1\n", FileKind::timingTable},
      {"crlf.csv", "frame,ms,announced\r\n0,0.000,1\r\n", FileKind::timingTable},
      {"map.csv", std::string(kDefectTableHeader) + "1,2,hot\n", FileKind::defectTable},
      {"no-defects.csv", std::string(kDefectTableHeader), FileKind::defectTable},
      {"history.csv",
       std::string(kHistoryTableHeader) +
           "C1,7,2026-12-14T09:30:00.125Z,bench,PASS,noise.median,1.5\n",
       FileKind::historyTable},
      {"pixels.csv", numbers, FileKind::pixelTable},
      {"pixels-crlf.csv", "1,2\r\n3,4\r\n", FileKind::pixelTable},
      {"long-row.csv", longRow, FileKind::pixelTable},
      {"dump-sized.csv", dumpSizedTable, FileKind::pixelTable},
      {"ragged.csv", "1,2\n3\n", FileKind::other},
      {"gap.csv", "1,,2\n", FileKind::other},
      {"words.csv", "name,value\n1,2\n", FileKind::other},
      {"signs.csv", "+,-\n", FileKind::other},
      {"report.json", "{\"file\":\"a.npy\",\"kind\":\"temperature\"}\n", FileKind::jsonReport},
      {"limits.json", "{\n  \"noise.median\": {\"max\": 2}\n}\n", FileKind::limits},
      {"settings.json", "{\"my setting\": 1}", FileKind::other},
      {"temp.bin", std::string(76800, 'x'), FileKind::rawDump},
      {"fraw.bin", std::string(38400, '\0'), FileKind::rawDump},
      {"odd.bin", std::string(38401, '\0'), FileKind::other},
      {"empty.csv", "", FileKind::empty},
      {"notes.txt", "hello\n", FileKind::other},
  };
  for (const auto& c : cases) {
    // Each case is saved under its own name and then classified by that path alone.
    save(dir / c.name, c.bytes);
    EXPECT_EQ(fileKindOf((dir / c.name).string()).kind, c.kind) << c.name;
  }
  // A path with nothing at it is none; a directory, even one named like a picture, is special.
  EXPECT_EQ(fileKindOf((dir / "missing.png").string()).kind, FileKind::none);
  fs::create_directory(dir / "folder.png");
  EXPECT_EQ(fileKindOf((dir / "folder.png").string()).kind, FileKind::special);
}

// A timing table names its recording when the recording is there.
TEST(FileKind, TimingTableNamesItsRecording) {
  const Folder folder;
  const fs::path& dir = folder.dir;
  // A timing table with a header and no rows is enough for the table kind.
  save(dir / "room.csv", "frame,ms,announced\n");
  const std::string csv = (dir / "room.csv").string();
  EXPECT_EQ(describe(fileKindOf(csv)), "a recording's timing table");
  // A 128-byte recording header with the same stem beside the table is what lets the description
  // name the recording by its path.
  save(dir / "room.npy", std::string(npyHeader(SampleKind::filteredRaw, 0, 3, 4).data(), 128));
  EXPECT_EQ(describe(fileKindOf(csv)), "the timing table of " + (dir / "room.npy").string());
  EXPECT_EQ(describe(FileKind::pixelTable), "a table of pixel values");
}

}  // namespace
