// thermal-frame on two recordings of a blackbody: the figures a camera is
// signed off with and its correction table, on recordings small enough to
// work out by hand.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/correction_table.h"
#include "formats/npy.h"
#include "formats/npz.h"
#include "platform/files.h"
#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

constexpr int kW = 4, kH = 3, kFrames = 4;

// A 4x3 recording whose pixel i means `mean(i)`, with a temporal variance
// of exactly 8 (every pixel alternates -2, +2: steps of 4, 4² / 2).
void writeTarget(const fs::path& path, int (*mean)(int),
                 SampleKind kind = SampleKind::temperature) {
  const SampleFormat& format = formatOf(kind);
  std::string data;
  for (int k = 0; k < kFrames; ++k) {
    for (int i = 0; i < kW * kH; ++i) {
      // Little-endian: a small count's first bytes are the sample.
      const std::int32_t v = mean(i) + (k % 2 ? 2 : -2);
      data.append(reinterpret_cast<const char*>(&v), static_cast<std::size_t>(format.bytes));
    }
  }
  writeNpyText(path,
               "{'descr': '" + std::string(format.descr) +
                   "', 'fortran_order': False, 'shape': (4, 3, 4), }",
               data);
}

// Cold: 1000 + 10 i. Hot, 10 degrees warmer: 400 more, but pixel 5 only 100
// more (a quarter of the median response: weak) and pixel 7 800 more (twice
// it: strong).
int coldMean(int i) {
  return 1000 + 10 * i;
}
int hotMean(int i) {
  return coldMean(i) + (i == 5 ? 100 : i == 7 ? 800 : 400);
}

fs::path targetsWorkspace(const std::string& name) {
  const fs::path work = workspace(name);
  writeTarget(work / "cold.npy", coldMean);
  writeTarget(work / "hot.npy", hotMean);
  return work;
}

// A table as --nuc reads it back; empty when it is refused.
CorrectionTable readTable(const fs::path& path) {
  std::FILE* in = std::fopen(path.string().c_str(), "rb");
  if (in == nullptr) return {};
  Result<CorrectionTable> table = readCorrectionTable(in, regularFileSize(in), path.string());
  std::fclose(in);
  return table ? std::move(*table) : CorrectionTable{};
}

// Its gains, offsets and mask one after the other.
std::vector<double> tableOf(const fs::path& path) {
  const CorrectionTable table = readTable(path);
  std::vector<double> values = table.gains;
  values.insert(values.end(), table.offsets.begin(), table.offsets.end());
  values.insert(values.end(), table.mask.begin(), table.mask.end());
  return values;
}

TEST(ThermalFrameResponse, FiguresAndTableOfTwoTargets) {
  const fs::path work = targetsWorkspace("response");
  const ToolRun run = thermalFrame(work, {"cold.npy", "--hot", "hot.npy", "--targets", "20:30",
                                          "--nuc-out", "table.npz", "--defects", "map.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // Worked out by hand (and checked in Python): responsivity 40 counts a
  // degree (median), 4900/120 (mean); NETD sqrt(8)/40 for every good
  // pixel; PRNU the spread of the differences less the noise's share,
  // 2 * 8/4, over their mean 4900/12; IETD the cold ramp's
  // sqrt(100 * 143/12 - 8/4) over 40.
  EXPECT_TRUE(
      lf(run.out).ends_with("targets  cold 20 (cold.npy, 4 frames), hot 30 (hot.npy, 4 frames)\n"
                            "response median 40 per degree, mean 40.83333333, PRNU 35.28561396 %\n"
                            "netd     median 0.07071067812 K, mean 0.07071067812 K\n"
                            "ietd     0.8622886214 K\n"))
      << run.out;

  const std::vector<double> table = tableOf(work / "table.npz");
  ASSERT_EQ(table.size(), 3u * kW * kH);
  const auto gain = [&](int i) { return table[i]; };
  const auto offset = [&](int i) { return table[kW * kH + i]; };
  const auto mask = [&](int i) { return table[2 * kW * kH + i]; };
  // Pixel 0 to the means of all: 1055 cold, 1055 + 4900/12 hot.
  EXPECT_DOUBLE_EQ(gain(0), (4900.0 / 12) / 400);
  EXPECT_NEAR(offset(0), 1055 - (4900.0 / 12) / 400 * 1000, 1e-9);
  EXPECT_NEAR(gain(0) * coldMean(0) + offset(0), 1055, 1e-9);
  EXPECT_NEAR(gain(11) * hotMean(11) + offset(11), 1055 + 4900.0 / 12, 1e-9);
  // The weak and the strong pixel are masked and left as they are.
  for (const int i : {5, 7}) {
    EXPECT_EQ(mask(i), 1) << i;
    EXPECT_EQ(gain(i), 1) << i;
    EXPECT_EQ(offset(i), 0) << i;
  }
  double masked = 0;
  for (int i = 0; i < kW * kH; ++i) masked += mask(i);
  EXPECT_EQ(masked, 2);
  // The strong pixel stands out in the hot recording itself: a recording's
  // own class comes first.
  EXPECT_EQ(readFile(work / "map.csv"), "x,y,why\n1,1,weak\n3,1,hot\n");

  const ToolRun json =
      thermalFrame(work, {"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_NE(
      json.out.find("\"response\":{\"cold\":{\"file\":\"cold.npy\",\"target\":20.0,\"frames\":4},"
                    "\"hot\":{\"file\":\"hot.npy\",\"target\":30.0,\"frames\":4},"
                    "\"responsivity\":{\"median\":40.0,\"mean\":40.83333333},"
                    "\"prnu_percent\":35.28561396,\"netd\":{\"median\":0.07071067812,"
                    "\"mean\":0.07071067812},\"ietd\":0.8622886214,\"weak\":1,\"strong\":1,"
                    "\"accuracy\":null},"
                    "\"sharpness\":null,\"verdict\":null}"),
      std::string::npos)
      << json.out;
}

// Made from either kind of recording, a table says which it is, flattens
// that recording (every pixel's mean to the mean of all, 1055; the masked
// ones by their neighbours) and loads into NumPy in one call.
TEST(ThermalFrameResponse, ATableSaysWhichSamplesItCorrects) {
  const fs::path work = targetsWorkspace("table-kind");
  writeTarget(work / "raw-cold.npy", coldMean, SampleKind::filteredRaw);
  writeTarget(work / "raw-hot.npy", hotMean, SampleKind::filteredRaw);
  const struct {
    const char *cold, *hot, *table;
    SampleKind kind;
  } pairs[] = {{"cold.npy", "hot.npy", "temp.npz", SampleKind::temperature},
               {"raw-cold.npy", "raw-hot.npy", "raw.npz", SampleKind::filteredRaw}};
  for (const auto& p : pairs) {
    const ToolRun made =
        thermalFrame(work, {p.cold, "--hot", p.hot, "--targets", "20:30", "--nuc-out", p.table});
    ASSERT_EQ(made.status, 0) << made.err;
    const CorrectionTable table = readTable(work / p.table);
    EXPECT_EQ(table.kind, p.kind) << p.table;
    EXPECT_EQ(table.width, kW) << p.table;
    EXPECT_EQ(table.height, kH) << p.table;
    const ToolRun applied = thermalFrame(work, {p.cold, "--nuc", p.table, "--csv", "-"});
    ASSERT_EQ(applied.status, 0) << applied.err;
    EXPECT_EQ(lf(applied.out), "1055,1055,1055,1055\n1055,1055,1055,1055\n1055,1055,1055,1055\n")
        << p.table;
  }
#ifndef _WIN32
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) return;
  const auto python = [&](const std::string& script) {
    const std::string command =
        "cd '" + work.string() + "' && /usr/bin/python3 -c \"" + script + "\" > python.txt 2>&1";
    const int status = std::system(command.c_str());
    const std::string printed = readFile(work / "python.txt");
    fs::remove(work / "python.txt");
    return status == 0 ? printed : "failed: " + printed;
  };
  EXPECT_EQ(python("import numpy as np\n"
                   "for name in ('temp.npz', 'raw.npz'):\n"
                   "  t = np.load(name)\n"
                   "  print(t['gain'].shape, t['gain'].dtype, t['offset'].dtype, t['mask'].dtype,"
                   " str(t['kind']), int(t['mask'].sum()),"
                   " round(t['gain'][0, 0] * 1000 + t['offset'][0, 0], 9))"),
            "(3, 4) float64 float64 bool temp 2 1055.0\n"
            "(3, 4) float64 float64 bool fraw 2 1055.0\n");
  // A table NumPy's savez made is read as well; savez_compressed's is not.
  // Pixel 1 through an offset of 7; pixel 5 masked, the mean of its eight
  // neighbours, 8407 / 8.
  ASSERT_EQ(python("import numpy as np\n"
                   "o = np.zeros((3, 4)); o[0, 1] = 7\n"
                   "m = np.zeros((3, 4), bool); m[1, 1] = True\n"
                   "a = dict(gain=np.ones((3, 4)), offset=o, mask=m, kind='fraw')\n"
                   "np.savez('numpy.npz', **a)\n"
                   "np.savez_compressed('deflated.npz', **a)\n"
                   // The zip64 form, as savez writes a table past 4 GiB:
                   // sizes and places in zip64 fields, the directory's end
                   // in a zip64 record and its locator.
                   "import zipfile\n"
                   "zipfile.ZIP64_LIMIT = 0\n"
                   "np.savez('zip64.npz', **a)"),
            "");
  for (const char* table : {"numpy.npz", "zip64.npz"}) {
    const ToolRun numpyTable = thermalFrame(work, {"raw-cold.npy", "--nuc", table, "--csv", "-"});
    ASSERT_EQ(numpyTable.status, 0) << numpyTable.err;
    EXPECT_EQ(lf(numpyTable.out),
              "1000,1017,1020,1030\n1040,1050.875,1060,1070\n1080,1090,1100,1110\n")
        << table;
  }
  const ToolRun deflated = thermalFrame(work, {"raw-cold.npy", "--nuc", "deflated.npz"});
  EXPECT_EQ(deflated.status, 2);
  EXPECT_EQ(deflated.err,
            "thermal-frame: deflated.npz: its member gain.npy is compressed; members are read as "
            "stored (NumPy's savez, not savez_compressed)\n");
#endif
}

// A table of gains, offsets and mask for the 4x3 recordings, as <f8.
void writeTable(const fs::path& path, const std::vector<double>& planes,
                const std::string& descr = "<f8", const std::string& shape = "(3, 3, 4)") {
  std::string data(planes.size() * sizeof(double), '\0');
  std::memcpy(data.data(), planes.data(), data.size());
  writeNpyText(path, "{'descr': '" + descr + "', 'fortran_order': False, 'shape': " + shape + ", }",
               data);
}

// Worked out by hand on the cold ramp (1000 + 10 i; every frame 2 below or
// above it): pixel 1 through a gain of 0.5 and an offset of 500, pixel 2
// through an offset of 7, pixel 11 through a gain of 2 and an offset of
// -1000; pixels 6, 7, 10 and 11 masked, each replaced by the mean of its
// unmasked neighbours' corrected values, 11 (whose neighbours are all
// masked) left as its own correction made it.
TEST(ThermalFrameResponse, TableCorrectsEverySampleFirst) {
  const fs::path work = targetsWorkspace("correction");
  std::vector<double> gains(kW * kH, 1), offsets(kW * kH, 0), mask(kW * kH, 0);
  gains[1] = 0.5;
  offsets[1] = 500;
  offsets[2] = 7;
  gains[11] = 2;
  offsets[11] = -1000;
  for (const int i : {6, 7, 10, 11}) mask[i] = 1;
  std::vector<double> planes = gains;
  planes.insert(planes.end(), offsets.begin(), offsets.end());
  planes.insert(planes.end(), mask.begin(), mask.end());
  writeTable(work / "table.npy", planes);

  const struct {
    std::vector<std::string> args;
    std::string csv;
  } cases[] = {
      // The mean of the frames: 6 is (1005 + 1027 + 1030 + 1050 + 1090) / 5,
      // 7 (1027 + 1030) / 2, 10 (1050 + 1090) / 2.
      {{"cold.npy", "--nuc", "table.npy", "--csv", "-"},
       "1000,1005,1027,1030\n1040,1050,1040.4,1028.5\n1080,1090,1070,1220\n"},
      // Frame 1, every sample 2 above the mean: one frame takes the same path.
      {{"cold.npy", "--nuc", "table.npy", "--frame", "1", "--csv", "-"},
       "1002,1006,1029,1032\n1042,1052,1042.2,1030.5\n1082,1092,1072,1224\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = thermalFrame(work, c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lf(run.out), c.csv) << c.args[3];
  }

  // Corrected, a recording says how much of its pattern is left against its
  // noise; uncorrected, it does not.
  const ToolRun corrected = thermalFrame(work, {"cold.npy", "--nuc", "table.npy", "--json"});
  ASSERT_EQ(corrected.status, 0) << corrected.err;
  // The uniformity's total over the rms noise of the corrected frames,
  // worked out in NumPy.
  EXPECT_NEAR(numberAfter(corrected.out, "\"correctability\":"), 18.21880046, 1e-8)
      << corrected.out;
  const ToolRun plain = thermalFrame(work, {"cold.npy", "--json"});
  EXPECT_NE(plain.out.find("\"correctability\":null"), std::string::npos) << plain.out;
}

// The report less its correctability, whatever its value.
std::string withoutCorrectability(std::string json) {
  const auto at = json.find("\"correctability\":");
  if (at != std::string::npos) json.erase(at, json.find(',', at) + 1 - at);
  return json;
}

// A table that changes nothing changes no figure, however the pass reads the
// recording in chunks (20 frames of 160x120 take several reads as corrected
// doubles): the corrected samples are the file's whole numbers, summed in
// the same order.
TEST(ThermalFrameResponse, AnIdentityTableChangesNoFigure) {
  const fs::path work = workspace("identity");
  const auto pixels = static_cast<std::size_t>(kWidth) * kHeight;
  std::vector<double> identity(3 * pixels, 0);
  std::fill(identity.begin(), identity.begin() + static_cast<std::ptrdiff_t>(pixels), 1.0);
  std::string data(identity.size() * sizeof(double), '\0');
  std::memcpy(data.data(), identity.data(), data.size());
  writeNpyText(work / "identity.npy",
               "{'descr': '<f8', 'fortran_order': False, 'shape': (3, 120, 160), }", data);
  std::vector<std::vector<std::uint16_t>> raw(20, std::vector<std::uint16_t>(pixels));
  std::vector<std::vector<std::int32_t>> temperatures(20, std::vector<std::int32_t>(pixels));
  for (std::size_t k = 0; k < raw.size(); ++k) {
    for (std::size_t i = 0; i < pixels; ++i) {
      raw[k][i] = static_cast<std::uint16_t>(20000 + (i * 7919 + k * 104729) % 97);
      temperatures[k][i] = static_cast<std::int32_t>(raw[k][i]) - 30000;
    }
  }
  writeNpy(work / "raw.npy", raw, 20, "<u2");
  writeNpy(work / "temperatures.npy", temperatures, 20, "<i4");
  for (const char* file : {"raw.npy", "temperatures.npy"}) {
    const ToolRun plain = thermalFrame(work, {file, "--json"});
    const ToolRun corrected = thermalFrame(work, {file, "--json", "--nuc", "identity.npy"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    ASSERT_EQ(corrected.status, 0) << corrected.err;
    EXPECT_EQ(withoutCorrectability(corrected.out), withoutCorrectability(plain.out)) << file;
  }
}

// Raw counts that fall as the scene warms: the same pair, the other way
// round. The figures take the response's size; the weak and the strong
// pixel are still told apart against the median.
TEST(ThermalFrameResponse, ACameraWhoseCountsFallAsItWarms) {
  const fs::path work = targetsWorkspace("falling");
  const ToolRun run = thermalFrame(
      work, {"hot.npy", "--hot", "cold.npy", "--targets", "20:30", "--defects", "map.csv"});
  ASSERT_EQ(run.status, 0) << run.err;
  // IETD: the new cold recording's (hot.npy's) total non-uniformity over 40,
  // worked out in Python.
  EXPECT_TRUE(
      lf(run.out).ends_with("targets  cold 20 (hot.npy, 4 frames), hot 30 (cold.npy, 4 frames)\n"
                            "response median -40 per degree, mean -40.83333333, PRNU "
                            "35.28561396 %\n"
                            "netd     median 0.07071067812 K, mean 0.07071067812 K\n"
                            "ietd     3.808178334 K\n"))
      << run.out;
  EXPECT_EQ(readFile(work / "map.csv"), "x,y,why\n1,1,weak\n3,1,hot\n");

  // Two recordings of one temperature: no response, no figure to give, and
  // every pixel weak in the count, the map and the table alike; in degrees,
  // no pixel is left to tell the targets' accuracy either.
  fs::copy_file(work / "cold.npy", work / "cold-again.npy");
  const ToolRun flat =
      thermalFrame(work, {"cold.npy", "--hot", "cold-again.npy", "--targets", "20:30", "--json",
                          "--defects", "flat.csv", "--nuc-out", "flat.npz", "--unit", "C"});
  ASSERT_EQ(flat.status, 0) << flat.err;
  EXPECT_NE(flat.out.find("\"prnu_percent\":null,\"netd\":{\"median\":null,\"mean\":null},"
                          "\"ietd\":null,\"weak\":12,\"strong\":0,\"accuracy\":{"
                          "\"cold\":{\"median\":null,\"worst\":null,\"worst_at\":null},"
                          "\"hot\":{\"median\":null,\"worst\":null,\"worst_at\":null}}}"),
            std::string::npos)
      << flat.out;
  const ToolRun flatText = thermalFrame(
      work, {"cold.npy", "--hot", "cold-again.npy", "--targets", "20:30", "--unit", "C"});
  ASSERT_EQ(flatText.status, 0) << flatText.err;
  EXPECT_TRUE(lf(flatText.out).ends_with("ietd     none\naccuracy cold none; hot none\n"))
      << flatText.out;
  std::string allWeak = "x,y,why\n";
  for (int i = 0; i < kW * kH; ++i) {
    allWeak += std::to_string(i % kW) + "," + std::to_string(i / kW) + ",weak\n";
  }
  EXPECT_EQ(readFile(work / "flat.csv"), allWeak);
  const std::vector<double> table = tableOf(work / "flat.npz");
  ASSERT_EQ(table.size(), 3u * kW * kH);
  EXPECT_TRUE(
      std::all_of(table.begin() + 2 * kW * kH, table.end(), [](double m) { return m == 1; }));
}

// A UTF-32 NumPy string, as kind.npy holds one.
std::string npyString(const std::string& text) {
  std::string utf32;
  for (const char c : text) utf32 += std::string(1, c) + std::string(3, '\0');
  return npyFile("<U" + std::to_string(text.size()), {}, utf32);
}

// Tables as --nuc-out writes them, of either kind, and archives spoilt one
// way each, beside them in `work`.
void spoiltArchives(const fs::path& work) {
  const auto save = [&](const char* name, const std::string& bytes) {
    std::ofstream(work / name, std::ios::binary) << bytes;
  };
  const auto identity = [](int width, int height, SampleKind kind) {
    const auto pixels = static_cast<std::size_t>(width) * height;
    CorrectionTable table{width, height};
    table.gains.assign(pixels, 1);
    table.offsets.assign(pixels, 0);
    table.mask.assign(pixels, 0);
    table.kind = kind;
    return correctionTableFile(table);
  };
  save("temp.npz", identity(kW, kH, SampleKind::temperature));
  save("raw.npz", identity(kW, kH, SampleKind::filteredRaw));
  save("raw-frame.npz", identity(kWidth, kHeight, SampleKind::filteredRaw));  // a dump's size
  const std::size_t pixels = kW * kH;
  // The members of an identity table, one of them replaced, added or left out.
  const std::vector<NpzMember> whole = {
      {"gain.npy", npyFile("<f8", {3, 4}, std::string(8 * pixels, '\0'))},
      {"offset.npy", npyFile("<f8", {3, 4}, std::string(8 * pixels, '\0'))},
      {"mask.npy", npyFile("|b1", {3, 4}, std::string(pixels, '\0'))},
      {"kind.npy", npyString("temp")}};
  const auto with = [&](const NpzMember& changed) {
    std::vector<NpzMember> members = whole;
    bool replaced = false;
    for (NpzMember& m : members) {
      if (m.name == changed.name && !replaced) m = changed, replaced = true;
    }
    if (!replaced) members.push_back(changed);
    return npzFile(members);
  };
  std::string twoMask(pixels, '\0');
  twoMask[6] = 2;
  save("no-kind.npz", npzFile({whole.begin(), whole.end() - 1}));
  save("twice.npz", npzFile({whole[0], whole[1], whole[2], whole[3], whole[0]}));
  save("f4-gain.npz", with({"gain.npy", npyFile("<f4", {3, 4}, std::string(4 * pixels, '\0'))}));
  save("flat-mask.npz", with({"mask.npy", npyFile("|b1", {12}, std::string(pixels, '\0'))}));
  save("wide-offset.npz", with({"offset.npy", npyFile("<f8", {3, 5}, std::string(8 * 15, '\0'))}));
  save("short-gain.npz",
       with({"gain.npy", npyFile("<f8", {3, 4}, std::string(8 * pixels - 1, '\0'))}));
  save("two-mask.npz", with({"mask.npy", npyFile("|b1", {3, 4}, twoMask)}));
  save("bytes-kind.npz", with({"kind.npy", npyFile("|S4", {}, "temp")}));
  save("warm-kind.npz", with({"kind.npy", npyString("warm")}));
  save("notes.npz", "gain 1, offset 0\n");

  // The archive's own records spoilt: its end, the first member's method and
  // sizes in the directory, a byte of that member.
  const std::string good = npzFile(whole);
  const auto at32 = [](const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
  };
  const std::size_t directory = at32(good, good.size() - 22 + 16);
  std::string compressed = good, huge = good, damaged = good;
  compressed[directory + 10] = 8;  // deflated
  const std::uint32_t most = 0x7fffffff;
  std::memcpy(huge.data() + directory + 20, &most, 4);
  std::memcpy(huge.data() + directory + 24, &most, 4);
  damaged[good.find("PK\3\4", 4) - 1] ^= 1;  // the last byte of gain.npy
  save("cut.npz", good.substr(0, good.size() / 2));
  save("compressed.npz", compressed);
  save("huge.npz", huge);
  save("damaged.npz", damaged);
  // Larger than any table: refused before a byte of it is read, so no
  // directory nor member size in it can ask for more.
  save("vast.npz", good);
  fs::resize_file(work / "vast.npz", 200 << 20);

  // gain.npy's data runs on over offset.npy's header and data to the next
  // header (sizes and CRC-32 made to fit): offset.npy is read twice.
  const auto put32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
  };
  const std::size_t gainData = 30 + whole[0].name.size();
  const std::size_t maskHeader = good.find("PK\3\4", good.find("PK\3\4", 4) + 4);
  const auto spanned = static_cast<std::uint32_t>(maskHeader - gainData);
  std::string overlap = good;
  const std::uint32_t crc = crc32Of(std::string_view(good).substr(gainData, spanned));
  for (const std::size_t at : {std::size_t{14}, directory + 16}) {
    put32(overlap, at, crc);
    put32(overlap, at + 4, spanned);
    put32(overlap, at + 8, spanned);
  }
  save("overlap.npz", overlap);

  // The zip64 form of the same archive: the directory's end also in a zip64
  // record and its locator. Spoilt: the record's mark, or the locator
  // counting two parts; a size left to a zip64 field there is not.
  const auto little = [](std::uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xff);
    return out;
  };
  const std::size_t end = good.size() - 22;
  const std::string record = little(44, 8) + little(45, 2) + little(45, 2) + little(0, 8) +
                             little(4, 8) + little(4, 8) + little(end - directory, 8) +
                             little(directory, 8);
  // Its end's own fields all say "in the zip64 record", as some writers have it.
  const std::string endRecord = good.substr(end, 8) + little(0xffff, 2) + little(0xffff, 2) +
                                little(0xffffffff, 4) + little(0xffffffff, 4) + little(0, 2);
  const auto zip64 = [&](const char* mark, std::uint32_t parts) {
    return good.substr(0, end) + mark + record + "PK\6\7" + little(0, 4) + little(end, 8) +
           little(parts, 4) + endRecord;
  };
  save("zip64.npz", zip64("PK\6\6", 1));
  save("zip64-unmarked.npz", zip64("PK\6\5", 1));
  save("zip64-parts.npz", zip64("PK\6\6", 2));
  std::string noZip64 = good;
  put32(noZip64, directory + 20, 0xffffffff);
  put32(noZip64, directory + 24, 0xffffffff);
  save("no-zip64.npz", noZip64);
}

// Tables of the first format (t.npy whole, wide-table.npy of another size,
// the others spoilt one way each) and those of spoiltArchives, in `work`.
void spoiltTables(const fs::path& work) {
  std::vector<double> table(3 * kW * kH, 0);
  std::fill(table.begin(), table.begin() + kW * kH, 1.0);
  const auto with = [&](int i, double v) {
    std::vector<double> t = table;
    t[static_cast<std::size_t>(i)] = v;
    return t;
  };
  writeTable(work / "t.npy", table);
  writeTable(work / "wide-table.npy", std::vector<double>(3 * 5 * 3), "<f8", "(3, 3, 5)");
  writeTable(work / "two-planes.npy", std::vector<double>(2 * kW * kH), "<f8", "(2, 3, 4)");
  writeTable(work / "f4.npy", std::vector<double>(3 * kW * kH / 2), "<f4");
  writeTable(work / "half-mask.npy", with(2 * kW * kH + 6, 0.5));
  writeTable(work / "nan-gain.npy", with(1, std::nan("")));
  writeTable(work / "inf-offset.npy", with(kW * kH + 5, HUGE_VAL));
  writeTable(work / "huge-gain.npy", with(kW * kH - 1, -1e101));
  writeTable(work / "short.npy", std::vector<double>(3 * kW * kH - 1));
  spoiltArchives(work);
}

// Each spoilt table, as the reader refuses it: one line naming the file and
// what is wrong with it.
TEST(CorrectionTableReader, RefusesEverySpoiltTable) {
  const fs::path work = workspace("spoilt-tables");
  spoiltTables(work);
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"two-planes.npy",
       "two-planes.npy: a correction table is <f8 of shape (3, height, width), not '<f8' of "
       "(2, 3, 4)"},
      {"f4.npy",
       "f4.npy: a correction table is <f8 of shape (3, height, width), not '<f4' of (3, 3, 4)"},
      {"half-mask.npy", "half-mask.npy: the mask of pixel (2, 1) is neither 0 nor 1"},
      {"nan-gain.npy", "nan-gain.npy: the gain of pixel (1, 0) is not a number within +-1e100"},
      {"inf-offset.npy",
       "inf-offset.npy: the offset of pixel (1, 1) is not a number within +-1e100"},
      {"huge-gain.npy", "huge-gain.npy: the gain of pixel (3, 2) is not a number within +-1e100"},
      {"short.npy", "short.npy: the table is cut short"},
      {"notes.npz",
       "notes.npz: not a correction table: neither a NumPy archive (.npz) nor a NumPy file (.npy)"},
      {"cut.npz", "cut.npz: not a whole zip archive (the end of its directory is missing)"},
      {"no-kind.npz",
       "no-kind.npz: no member kind.npy; a correction table holds gain.npy, offset.npy, mask.npy "
       "and kind.npy"},
      {"twice.npz", "twice.npz: it names the member gain.npy twice"},
      {"f4-gain.npz", "f4-gain.npz: gain.npy is '<f4' of (3, 4), not <f8 of (height, width)"},
      {"flat-mask.npz", "flat-mask.npz: mask.npy is '|b1' of (12,), not |b1 of (height, width)"},
      {"wide-offset.npz", "wide-offset.npz: offset.npy is of (3, 5), gain.npy of (3, 4)"},
      {"short-gain.npz", "short-gain.npz: gain.npy is cut short"},
      {"two-mask.npz", "two-mask.npz: the mask of pixel (2, 1) is neither 0 nor 1"},
      {"bytes-kind.npz",
       "bytes-kind.npz: kind.npy is '|S4' of (), not a string such as 'temp' or 'fraw'"},
      {"warm-kind.npz", "warm-kind.npz: kind.npy says 'warm', neither temp nor fraw"},
      {"compressed.npz",
       "compressed.npz: its member gain.npy is compressed; members are read as stored (NumPy's "
       "savez, not savez_compressed)"},
      {"huge.npz", "huge.npz: its member gain.npy claims more bytes than the archive holds"},
      {"damaged.npz", "damaged.npz: its member gain.npy is damaged (its CRC-32 does not match)"},
      {"zip64-unmarked.npz",
       "zip64-unmarked.npz: not a whole zip archive (the end of its directory is missing)"},
      {"zip64-parts.npz", "zip64-parts.npz: an archive of several parts is not read"},
      {"no-zip64.npz",
       "no-zip64.npz: its member gain.npy has no zip64 field for the sizes it leaves to one"},
      {"overlap.npz",
       "overlap.npz: its member gain.npy overlaps the member offset.npy (refused as a possible "
       "zip bomb, as NumPy does)"},
      {"vast.npz",
       "vast.npz: at 209715200 bytes, larger than any correction table (at most 102760448)"},
  };
  for (const auto& c : cases) {
    std::FILE* in = std::fopen((work / c.file).string().c_str(), "rb");
    ASSERT_NE(in, nullptr) << c.file;
    const Result<CorrectionTable> table = readCorrectionTable(in, regularFileSize(in), c.file);
    std::fclose(in);
    if (table) {
      ADD_FAILURE() << "read: " << c.file;
      continue;
    }
    EXPECT_EQ(table.error(), c.message);
  }
  // The unspoilt zip64 form is read as the plain one.
  const CorrectionTable zip64 = readTable(work / "zip64.npz");
  EXPECT_EQ(zip64.width, kW);
  EXPECT_EQ(zip64.height, kH);
  EXPECT_EQ(zip64.gains, std::vector<double>(kW * kH, 0));
}

TEST(ThermalFrameResponse, BadPairsAndTablesAreRefused) {
  const fs::path work = targetsWorkspace("response-refused");
  std::string other;
  for (int i = 0; i < 2 * 5 * 3; ++i) {
    const std::int32_t v = 1000 + i % 2;
    other.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  writeNpyText(work / "wide.npy", "{'descr': '<i4', 'fortran_order': False, 'shape': (2, 3, 5), }",
               other);
  spoiltTables(work);
  writeTarget(work / "raw-cold.npy", coldMean, SampleKind::filteredRaw);
  fs::create_hard_link(work / "cold.npy", work / "cold-link.npy");
  const std::set<std::string> laidOut = namesIn(work);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"cold.npy", "--hot", "hot.npy"}, "--hot needs --targets T1:T2"},
      {{"cold.npy", "--targets", "20:30"}, "--targets needs --hot HOT.npy"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "30:20"}, "--targets needs T1 below T2"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "30:30"}, "--targets needs T1 below T2"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "warm"}, "--targets takes T1:T2, not 'warm'"},
      {{"cold.npy", "--nuc-out", "table.npy"}, "--nuc-out needs --hot and --targets"},
      {{"cold.npy", "--hot", "wide.npy", "--targets", "20:30"},
       "wide.npy holds temp frames of 5x3, cold.npy temp frames of 4x3"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--response-within", "60:90"},
       "--response-within needs 0 <= LOW < 100 < HIGH"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--nuc-out", "hot.npy"},
       "--nuc-out hot.npy is the hot recording"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--nuc-out", "./cold.npy"},
       "--nuc-out ./cold.npy is the input file"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:30", "--nuc-out", "t.npy", "--defects",
        "t.npy"},
       "--defects and --nuc-out name the same file, t.npy"},
      {{"cold.npy", "--nuc", "wide-table.npy"},
       "wide-table.npy corrects frames of 5x3, cold.npy holds frames of 4x3"},
      // A spoilt table of each format, as the program says it (every other:
      // CorrectionTableReader above).
      {{"cold.npy", "--nuc", "f4.npy"},
       "f4.npy: a correction table is <f8 of shape (3, height, width), not '<f4' of (3, 3, 4)"},
      {{"cold.npy", "--nuc", "cold.npy"},
       "--nuc cold.npy is a recording, not a correction table; give it as the input or to --hot"},
      {{"cold.npy", "--nuc", "t.npy", "--png", "./t.npy"}, "--png ./t.npy is the correction table"},
      {{"cold.npy", "--nuc", "t.npy", "--hot", "hot.npy", "--targets", "20:30", "--nuc-out",
        "t2.npy"},
       "--nuc-out makes a table of the recordings as they are; leave out --nuc"},
      {{"cold.npy", "--nuc", "-"}, "--nuc takes a file name, not standard input"},
      // One recording as both targets, by any name: no pixel responds.
      {{"cold.npy", "--hot", "./cold.npy", "--targets", "20:30"},
       "--hot ./cold.npy is cold.npy again; a response takes a second recording, of the warmer "
       "target"},
      {{"cold-link.npy", "--hot", "cold.npy", "--targets", "20:30", "--nuc-out", "t2.npz"},
       "--hot cold.npy is cold-link.npy again; a response takes a second recording, of the "
       "warmer target"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "-1e308:1e308", "--nuc-out", "t2.npz"},
       "--targets takes temperatures within +-1e6 degrees, not '-1e308:1e308'"},
      {{"cold.npy", "--hot", "hot.npy", "--targets", "20:2e6"},
       "--targets takes temperatures within +-1e6 degrees, not '20:2e6'"},
      // A table of one kind of sample, on the other kind.
      {{"cold.npy", "--nuc", "raw.npz"},
       "raw.npz corrects fraw samples, cold.npy holds temp samples"},
      {{"temp.bin", "--nuc", "raw-frame.npz"},
       "raw-frame.npz corrects fraw samples, temp.bin holds temp samples"},
      {{"raw-cold.npy", "--nuc", "temp.npz"},
       "temp.npz corrects temp samples, raw-cold.npy holds fraw samples"},
      {{"cold.npy", "--nuc", "damaged.npz"},
       "damaged.npz: its member gain.npy is damaged (its CRC-32 does not match)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = thermalFrame(work, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    EXPECT_EQ(namesIn(work), laidOut) << c.message;
  }
  // The unspoilt zip64 form is read as the plain one: gains of 0.
  const ToolRun zip64 = thermalFrame(work, {"cold.npy", "--nuc", "zip64.npz", "--csv", "-"});
  EXPECT_EQ(zip64.status, 0) << zip64.err;
  EXPECT_EQ(lf(zip64.out), "0,0,0,0\n0,0,0,0\n0,0,0,0\n");
#ifndef _WIN32
  // A FIFO nobody writes to, as the table or the hot recording, would hold
  // the run up for good: the guard kills it after a minute.
  ASSERT_EQ(mkfifo((work / "fifo.npy").c_str(), 0644), 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"cold.npy", "--nuc", "fifo.npy"},
        std::vector<std::string>{"cold.npy", "--hot", "fifo.npy", "--targets", "20:30"}}) {
    const ToolRun run = thermalFrame(
        work, args, {.interruption = RunOptions::Interruption::kill, .interruptAfterMs = 60000});
    EXPECT_EQ(run.status, 2) << args[1];
    EXPECT_EQ(run.err, "thermal-frame: cannot read fifo.npy: not a regular file\n") << args[1];
  }
#endif
}

}  // namespace
