// thermal-frame on NumPy recordings: their reports, one frame or the pixels'
// mean or noise, the page's held frames, recordings cut short, bad and
// crafted ones, every geometry, one-frame recordings, the timing table, and
// what NumPy itself writes.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frame_fixtures.h"

namespace {

using namespace frame_fixtures;

TEST(ThermalFrameRecording, ReportsNoiseDriftSuspectsAndTiming) {
  const fs::path work = recordingWorkspace("recording");
  const std::string head =
      "file     rec.npy\nkind     temperature (signed 32-bit), 160x120, 4 frames\n"
      "minimum  998 at (0, 0), 38396 samples\nmaximum  1502 at (30, 40), 2 samples\n"
      "mean     1000.026042\nstd dev  4.125523825\n"
      "noise    median 2.828427125, mean 2.828279811, rms 2.828353467\n"
      "drift    first 998.0261458, last 1002.025938, largest change 3.999791667\n"
      // One hot pixel is the pixels' part of the non-uniformity, none of the
      // rows' or the columns'; the frames' alternation is the same in every
      // line, no flicker.
      "uniformity total 3.319677595, rows 0, columns 0, pixels 3.319883387\n"
      "flicker  rows 0, columns 0\n"
      "defects  2 pixels: stuck 1, noisy not judged (too few frames), hot 1, cold 0; "
      "columns 0, rows 0\n"
      "         (10, 20) stuck, (30, 40) hot\n";
  ToolRun run = thermalFrame(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::string text = run.out;
  for (std::size_t at; (at = text.find('\r')) != std::string::npos;) text.erase(at, 1);
  EXPECT_EQ(text,
            head + "timing   15 frames/s, interval min 40 ms, median 40 ms, max 120 ms, 1 gap\n");

  run = thermalFrame(work, {"rec.npy", "--json", "--scale", "0.5", "--unit", "K"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      lf(run.out),
      "{\"file\":\"rec.npy\",\"kind\":\"temperature\",\"width\":160,\"height\":120,"
      "\"frames\":4,\"unit\":\"K\",\"minimum\":{\"value\":499.0,\"x\":0,\"y\":0,\"count\":"
      "38396},\"maximum\":{\"value\":751.0,\"x\":30,\"y\":40,\"count\":2},\"mean\":"
      "500.0130208,\"stddev\":2.062761913,\"noise\":{\"median\":1.414213562,"
      "\"mean\":1.414139905,\"rms\":1.414176733},"
      "\"drift\":{\"first\":499.0130729,\"last\":501.0129688,\"largest_change\":"
      "1.999895833},\"uniformity\":{\"total\":1.659838797,\"rows\":0.0,\"columns\":0.0,"
      "\"pixels\":1.659941694},\"correctability\":null,\"flicker\":{\"rows\":0.0,\"columns\":0.0},"
      "\"suspect_pixels\":{\"count\":2,\"first\":[{\"x\":10,\"y\":20,\"why\":"
      "\"stuck\"},{\"x\":30,\"y\":40,\"why\":\"hot\"}],\"by_why\":{\"stuck\":1,\"noisy\":null,"
      "\"hot\":1,\"cold\":0}},\"suspect_lines\":[],\"timing\":{\"fps\":15.0,"
      "\"interval_ms\":{\"min\":40.0,\"median\":40.0,\"max\":120.0},\"gaps\":1},"
      "\"response\":null,\"sharpness\":null,\"verdict\":null}\n");

  // A timing table that doesn't fit is left out, and said so; the rest stands.
  std::ofstream(work / "rec.csv", std::ios::binary) << "frame,ms,announced\n0,0.000,1\n";
  run = thermalFrame(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("thermal-frame: timing left out: rec.csv: it has 1 rows for 4 "
                                 "frames") +
                         kLineEnd);
  std::ofstream(work / "rec.csv", std::ios::binary) << "frame,ms,announced\n0,zero,1\n";
  run = thermalFrame(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("thermal-frame: timing left out: rec.csv: row 1 is not a "
                                 "frame's row") +
                         kLineEnd);
  EXPECT_NE(lf(run.out).find("timing   none"), std::string::npos);
}

// --frame K: everything is about that frame, as for a dump; --show picks what
// the picture and the table show of the whole recording.
TEST(ThermalFrameRecording, OneFrameOrThePixelsMeanOrNoise) {
  const fs::path work = recordingWorkspace("frames");
  ToolRun run = thermalFrame(work, {"rec.npy", "--frame", "1", "--csv", "frame.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(
      lf(run.out).find("kind     temperature (signed 32-bit), 160x120\nminimum  1000 at (10, 20)"),
      std::string::npos)
      << run.out;
  EXPECT_TRUE(readFile(work / "frame.csv").starts_with("1002,1002,"))
      << readFile(work / "frame.csv");

  const struct {
    const char* show;
    std::string firstRow;  // begins with
    std::string row40;     // row 40, its first 32 values
  } cases[] = {
      {"mean", "1000,1000,",
       "1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,"
       "1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,1000,"
       "1000,1000,1500,1000,"},
      {"noise", "2.828427125,2.828427125,",
       "2.828427125,2.828427125,2.828427125,2.828427125,2.828427125,2.828427125,"},
  };
  for (const auto& c : cases) {
    run = thermalFrame(work, {"rec.npy", "--show", c.show, "--csv", "show.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream csv(readFile(work / "show.csv"));
    std::vector<std::string> rows;
    for (std::string row; std::getline(csv, row);) rows.push_back(row);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kHeight));
    EXPECT_TRUE(rows[0].starts_with(c.firstRow)) << rows[0].substr(0, 40);
    EXPECT_TRUE(rows[40].starts_with(c.row40)) << rows[40].substr(0, 160);
  }
  // The stuck pixel is the one without noise.
  EXPECT_TRUE(readFile(work / "show.csv").find(",0,") != std::string::npos);
}

// A recording of filtered raw counts, all above 32767: every pixel
// alternates 40000, 40004 but a stuck one at (10, 20), always 40001, and a
// hot one at (30, 40), 500 above. Read as signed 16-bit, each would turn
// negative.
TEST(ThermalFrameRecording, FilteredRawCountsAreReadUnsigned) {
  const fs::path work = workspace("filtered-raw");
  std::vector<std::vector<std::uint16_t>> frames;
  for (int k = 0; k < 4; ++k) {
    std::vector<std::uint16_t> frame(kWidth * kHeight, k % 2 ? 40004 : 40000);
    frame[20 * kWidth + 10] = 40001;
    frame[40 * kWidth + 30] += 500;
    frames.push_back(frame);
  }
  writeNpy(work / "raw.npy", frames, 4, "<u2");
  // Worked out by hand: the 76800 samples add up to 76800 * 40002 + 1996
  // (+500 at four hot samples, -1 at four stuck ones); a frame's mean is
  // 40000 + 501/19200, then 40004 + 497/19200; the noise is √8 everywhere
  // (steps of 4 from frame to frame) but 0 at the stuck pixel; four frames
  // are too few to tell a noisy pixel from chance.
  ToolRun run = thermalFrame(work, {"raw.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(lf(run.out),
            "file     raw.npy\nkind     filtered raw (unsigned 16-bit), 160x120, 4 frames\n"
            "minimum  40000 at (0, 0), 38396 samples\nmaximum  40504 at (30, 40), 2 samples\n"
            "mean     40002.02599\nstd dev  4.125530466\n"
            "noise    median 2.828427125, mean 2.828279811, rms 2.828353467\n"
            "drift    first 40000.02609, last 40004.02589, largest change 3.999791667\n"
            "uniformity total 3.319685847, rows 0, columns 0, pixels 3.319890817\n"
            "flicker  rows 0, columns 0\n"
            "defects  2 pixels: stuck 1, noisy not judged (too few frames), hot 1, cold 0; "
            "columns 0, rows 0\n"
            "         (10, 20) stuck, (30, 40) hot\n"
            "timing   none\n");

  // Each pixel's mean, every one of them: 40002, but 40001 where stuck and
  // 40502 where hot.
  run = thermalFrame(work, {"raw.npy", "--show", "mean", "--csv", "mean.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string table;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      table += (x == 10 && y == 20) ? "40001" : (x == 30 && y == 40) ? "40502" : "40002";
      table += x + 1 < kWidth ? "," : "\n";
    }
  }
  EXPECT_EQ(lf(readFile(work / "mean.csv")), table);
}

// A page holds at most --html-frames frames, evenly spaced, says which, and
// says how big it is. (What it does in a browser: html_page_test.py.)
TEST(ThermalFrameRecording, PageHoldsFramesEvenlySpacedAndSaysItsSize) {
  const fs::path work = recordingWorkspace("page");
  const ToolRun run = thermalFrame(work, {"rec.npy", "--html", "page.html", "--html-frames", "2"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = readFile(work / "page.html");
  EXPECT_NE(page.find("This page holds 2 of the 4 frames, evenly spaced from frame 0 to frame 3"),
            std::string::npos);
  EXPECT_NE(page.find("\"held\":[0,3]"), std::string::npos);
  EXPECT_NE(page.find("This page is " + std::to_string(page.size()) + " bytes."),
            std::string::npos);
  EXPECT_EQ(page.find("http"), std::string::npos) << "the page must need no network";
}

TEST(ThermalFrameRecording, ARecordingCutShortIsReadAsFarAsItGoes) {
  const fs::path work = workspace("cut-short");
  writeNpy(work / "rec.npy", knownRecording(), 6, "<i4");
  const ToolRun run = thermalFrame(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, std::string("thermal-frame: rec.npy holds 4 of the 6 frames its header "
                                 "claims") +
                         kLineEnd);
  EXPECT_NE(lf(run.out).find(", 4 frames\n"), std::string::npos) << run.out;
}

// While thermal-record writes a recording, its data runs ahead of the count
// in its header: the counted frames are read, and the run says so.
TEST(ThermalFrameRecording, ARecordingStillBeingWrittenSaysWhichFramesWereRead) {
  const fs::path work = workspace("still-recording");
  writeNpy(work / "rec.npy", knownRecording(), 2, "<i4");
  // Part of the next frame, as a write under way leaves it.
  std::ofstream(work / "rec.npy", std::ios::binary | std::ios::app) << std::string(100, '\1');
  writeNpy(work / "whole.npy", knownRecording(), 4, "<i4");
  // Every counted frame, and the start of the next after them.
  writeNpy(work / "started.npy", knownRecording(), 4, "<i4");
  std::ofstream(work / "started.npy", std::ios::binary | std::ios::app) << std::string(100, '\1');
  const std::string growing = "thermal-frame: rec.npy is still being recorded: read ";
  const struct {
    std::vector<std::string> args;
    std::string err;
    std::string frames;  // what the report says of them
  } cases[] = {
      {{"rec.npy"},
       growing + "frames 0 to 1 of the 2 its header holds (the file holds 4 so far)",
       ", 2 frames\n"},
      {{"rec.npy", "--frame", "1"},
       growing + "frame 1 of the 2 its header holds (the file holds 4 so far)",
       "file     rec.npy\n"},
      {{"whole.npy"}, "", ", 4 frames\n"},
      {{"started.npy"},
       "thermal-frame: started.npy is still being recorded: read frames 0 to 3 of the 4 its "
       "header holds",
       ", 4 frames\n"},
      // The warmer target of a response, read as far as its header counts.
      {{"whole.npy", "--hot", "rec.npy", "--targets", "20:30"},
       growing + "frames 0 to 1 of the 2 its header holds (the file holds 4 so far)",
       "(rec.npy, 2 frames)"},
  };
  for (const auto& c : cases) {
    const ToolRun run = thermalFrame(work, c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.err.empty() ? "" : c.err + kLineEnd);
    EXPECT_NE(lf(run.out).find(c.frames), std::string::npos) << run.out;
  }
}

TEST(ThermalFrameRecording, BadRecordingsAreRefused) {
  const fs::path work = recordingWorkspace("bad-recordings");
  writeNpy(work / "empty.npy", std::vector<std::vector<std::int32_t>>{}, 0, "<i4");
  writeNpy(work / "double.npy", knownRecording(), 4, "<f8");
  writeNpy(work / "fortran.npy", knownRecording(), 4, "<i4", "True");
  std::ofstream(work / "garbled.npy", std::ios::binary)
      << std::string("\x93NUMPY\x01\x00\x10\x00{'descr': <i4 \n", 26) + std::string(100, 'x');
  const std::set<std::string> laidOut = namesIn(work);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"rec.npy", "--frame", "4"},
       "--frame 4 is past the last frame of rec.npy (4 frames, from 0)"},
      {{"rec.npy", "--show", "frame"}, "--show frame needs --frame K"},
      {{"rec.npy", "--show", "noise", "--frame", "1"},
       "--show noise is of the whole recording; --frame picks one frame"},
      {{"temp.bin", "--show", "noise"},
       "--show noise needs a recording of several frames, not one frame"},
      {{"temp.bin", "--frame", "0"}, "--frame picks a frame of a recording; temp.bin is one frame"},
      {{"empty.npy"}, "empty.npy holds no frame"},
      {{"double.npy"},
       "double.npy: dtype '<f8' is not read; <i4 (temperatures) or <u2 (filtered raw) are: "
       "numpy.save(NAME, a.astype('<i4')) writes one (for fractions, save a * 1000 and give "
       "--scale 0.001)"},
      {{"fortran.npy"}, "fortran.npy: Fortran order is not read; save the array in C order"},
      {{"garbled.npy"}, "garbled.npy: NumPy header does not parse"},
      {{"rec.npy", "--kind", "fraw"}, "rec.npy holds temp samples, not --kind fraw"},
      // The timing table is read too: no output may take its place.
      {{"rec.npy", "--csv", "rec.csv"},
       "--csv rec.csv is the timing table of rec.npy; choose another name or remove it"},
      {{"rec.npy", "--png", "./rec.csv"},
       "--png ./rec.csv is the timing table of ./rec.npy; choose another name or remove it"},
      {{"rec.npy", "--html", "rec.csv"},
       "--html rec.csv is the timing table of rec.npy; choose another name or remove it"},
  };
  for (const auto& c : cases) {
    const ToolRun run = thermalFrame(work, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(namesIn(work), laidOut);
  }
}

// Headers made to break a reader: sizes whose products overflow, keys that
// NumPy would read otherwise than a reader that kept the first of two.
TEST(ThermalFrameRecording, CraftedHeadersAreRefused) {
  const fs::path work = workspace("crafted");
  const std::string data(4 * 19200, '\x01');
  const auto dict = [](const std::string& shape, const std::string& more = "") {
    return "{'descr': '<i4', 'fortran_order': False, 'shape': " + shape + ", " + more + "}";
  };
  const auto tooLarge = [](const std::string& width, const std::string& height) {
    return "h.npy: a frame of " + width + "x" + height + " pixels is not read (at most 4194304)";
  };
  const struct {
    std::string dict;
    std::string message;
  } cases[] = {
      {dict("(1, 4294967296, 4294967296)"), tooLarge("4294967296", "4294967296")},
      {dict("(1, 274177, 67280421310721)"), tooLarge("67280421310721", "274177")},
      {dict("(1, 4503599627372544, 4503599627372544)"),
       tooLarge("4503599627372544", "4503599627372544")},
      {dict("(4503599627372544, 4503599627372544)"),
       tooLarge("4503599627372544", "4503599627372544")},
      {dict("(1, 120, 99999999999999999999)"), "h.npy: NumPy header does not parse"},
      {dict("(1, 0, 160)"), "h.npy: a frame of 160x0 pixels holds no sample"},
      // A tuple as Python reads one: commas between, and after a single number.
      {dict("(1 120 160)"), "h.npy: NumPy header does not parse"},
      {dict("(19200)"), "h.npy: NumPy header does not parse"},
      {dict("(1, 120,, 160)"), "h.npy: NumPy header does not parse"},
      {dict("(1\t120\t160)"), "h.npy: NumPy header does not parse"},
      // A vertical tab is no blank to Python.
      {"{'descr':\v'<i4', 'fortran_order': False, 'shape': (1, 120, 160)}",
       "h.npy: NumPy header does not parse"},
      // Python keeps the last of a repeated key.
      {dict("(1, 120, 160)", "'descr': '<f4', "), "h.npy: NumPy header repeats the key 'descr'"},
      {"{'descr': '<i4', 'fortran_order': True, 'shape': (1, 120, 160), 'fortran_order': False}",
       "h.npy: NumPy header repeats the key 'fortran_order'"},
      {dict("(1, 120, 160)", "'shape': (1, 160, 120), "),
       "h.npy: NumPy header repeats the key 'shape'"},
      // NumPy takes these three keys and no others.
      {dict("(1, 120, 160)", "'extra': 1, "), "h.npy: NumPy header does not parse"},
      {"{'descr': '<i4', 'shape': (1, 120, 160), }", "h.npy: NumPy header does not parse"},
      {dict("(1, 120, 160)") + " x", "h.npy: NumPy header does not parse"},
  };
  for (const auto& c : cases) {
    writeNpyText(work / "h.npy", c.dict, data);
    const ToolRun run = thermalFrame(work, {"h.npy"});
    EXPECT_EQ(run.status, 2) << c.dict;
    EXPECT_EQ(run.err, "thermal-frame: " + c.message + kLineEnd) << c.dict;
    EXPECT_EQ(run.out, "");
  }
}

// Between its tokens, a header may hold any blank Python takes there, as one
// written by hand or by another program than NumPy may: each is read as NumPy
// reads it, two frames of 160x60.
TEST(ThermalFrameRecording, HeadersAreReadWithEveryBlankPythonTakes) {
  const fs::path work = workspace("blanks");
  const std::string data(4 * 19200, '\x01');
  const struct {
    const char* blanks;
    std::string dict;
  } cases[] = {
      {"a tab after a colon", "{'descr':\t'<i4', 'fortran_order':\tFalse, 'shape':\t(2, 60, 160)}"},
      {"tabs everywhere",
       "\t{\t'descr'\t:\t'<i4'\t,\t'fortran_order'\t:\tFalse\t,\t'shape'\t:\t(\t2\t,\t60"
       "\t,\t160\t)\t,\t}\t"},
      {"line ends", "{'descr': '<i4',\r\n'fortran_order': False,\r'shape': (2,\n60,\n\n160),\n}"},
      {"form feeds", "{\f'descr': '<i4', 'fortran_order': False, 'shape': (2,\f60, 160)}"},
      {"a line continued", "{'descr': '<i4', 'fortran_order': False, 'shape': (2, \\\n60, 160)}"},
  };
  for (const auto& c : cases) {
    writeNpyText(work / "h.npy", c.dict, data);
    const ToolRun run = thermalFrame(work, {"h.npy"});
    EXPECT_EQ(run.status, 0) << c.blanks << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.blanks;
    EXPECT_NE(lf(run.out).find("kind     temperature (signed 32-bit), 160x60, 2 frames\n"),
              std::string::npos)
        << c.blanks << "\n"
        << run.out;
  }
}

#ifndef _WIN32
// A recording is read from a regular file: from a pipe it is refused with
// that reason, as a dump or a frame in NumPy would be refused for its size.
// A dump is read from a pipe as from a file.
TEST(ThermalFrameRecording, NumPyFromAPipeIsRefusedWithWhy) {
  const fs::path work = recordingWorkspace("pipe");
  writeNpy(work / "one.npy",
           std::vector<std::vector<std::uint16_t>>{std::vector<std::uint16_t>(kWidth * kHeight, 7)},
           1, "<u2");
  const struct {
    std::string input;
    int status;
    std::string err;
  } cases[] = {
      {"rec.npy", 2,
       "thermal-frame: /dev/stdin: a NumPy file is read from a regular file, not from a pipe "
       "(save it to a file first)\n"},
      {"one.npy", 2,
       "thermal-frame: /dev/stdin: a NumPy file is read from a regular file, not from a pipe "
       "(save it to a file first)\n"},
      {"temp.bin", 0, ""},
  };
  const fs::path program = fs::absolute(testProgramDirectory() / FRAME_PROGRAM);
  for (const auto& c : cases) {
    const std::string command = "cd '" + work.string() + "' && cat " + c.input + " | '" +
                                program.string() + "' /dev/stdin > out.txt 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.input;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.input;
    EXPECT_EQ(readFile(work / "err.txt"), c.err) << c.input;
    EXPECT_EQ(readFile(work / "out.txt").empty(), c.status != 0) << c.input;
  }
}
#endif

// Rules that look at a pixel's neighbours hold for every geometry, from one
// pixel up, and so do the picture, the table and the page.
TEST(ThermalFrameRecording, EveryGeometryFromOnePixel) {
  const fs::path work = workspace("geometries");
  const struct {
    int frames, height, width;
  } cases[] = {{1, 1, 1}, {3, 1, 1}, {3, 1, 2}, {3, 2, 1}, {2, 3, 1}, {2, 2, 2}, {3, 1, 5}};
  for (const auto& c : cases) {
    std::string data;
    for (int i = 0; i < c.frames * c.height * c.width; ++i) {
      const std::int32_t sample = 1000 + (i * 7919) % 13;
      data.append(reinterpret_cast<const char*>(&sample), sizeof sample);
    }
    writeNpyText(work / "g.npy",
                 "{'descr': '<i4', 'fortran_order': False, 'shape': (" + std::to_string(c.frames) +
                     ", " + std::to_string(c.height) + ", " + std::to_string(c.width) + "), }",
                 data);
    const std::string shape = std::to_string(c.width) + "x" + std::to_string(c.height);
    const ToolRun run = thermalFrame(work, {"g.npy", "--png", "g.png", "--csv", "pixels.csv",
                                            "--html", "g.html", "--zoom", "1"});
    EXPECT_EQ(run.status, 0) << shape << ": " << run.err;
    EXPECT_NE(lf(run.out).find(", " + shape), std::string::npos) << run.out;
    EXPECT_EQ(decodePng(work / "g.png").width, c.width) << shape;
    ASSERT_EQ(thermalFrame(work, {"g.npy", "--json"}).status, 0) << shape;
  }
}

// A recording of one frame is a single frame: no noise, no drift, no
// timing, and no noise picture to draw.
TEST(ThermalFrameRecording, ARecordingOfOneFrameIsASingleFrame) {
  const fs::path work = workspace("one-frame");
  writeNpy(work / "one.npy", std::vector<std::vector<std::int32_t>>{knownRecording()[0]}, 1, "<i4");
  std::ofstream(work / "one.csv", std::ios::binary) << "frame,ms,announced\n0,0.000,1\n";
  ToolRun run = thermalFrame(work, {"one.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lf(run.out),
            "file     one.npy\nkind     temperature (signed 32-bit), 160x120\n"
            "minimum  998 at (0, 0), 19198 samples\nmaximum  1498 at (30, 40), 1 sample\n"
            "mean     998.0261458\nstd dev  3.608373326\n");
  EXPECT_EQ(run.err, "");
  run = thermalFrame(work, {"one.npy", "--json"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\"frames\":1,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"noise\":null,\"drift\":null,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"timing\":null,\"response\":null,\"sharpness\":null,\"verdict\":null}"),
            std::string::npos)
      << run.out;
  run = thermalFrame(work, {"one.npy", "--show", "noise", "--png", "noise.png"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, std::string("thermal-frame: --show noise needs a recording of several "
                                 "frames, not one frame") +
                         kLineEnd);
  EXPECT_FALSE(fs::exists(work / "noise.png"));
}

// The table beside a recording is read only when it is a regular file, and
// as far as the frames go: a recording killed outright has more rows than
// its header claims frames.
TEST(ThermalFrameRecording, TimingIsReadFromARegularTableAsFarAsTheFramesGo) {
  const fs::path work = recordingWorkspace("timing-table");
  const std::string timing =
      "timing   15 frames/s, interval min 40 ms, median 40 ms, max 120 ms, 1 gap\n";
  fs::remove(work / "rec.csv");
  std::ofstream(work / "rec.csv", std::ios::binary) << kKnownTiming << "4,240.000,7\n5,28";
  ToolRun run = thermalFrame(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(lf(run.out).ends_with(timing)) << run.out;

  fs::remove(work / "rec.csv");
  fs::create_directory(work / "rec.csv");
  run = thermalFrame(work, {"rec.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, std::string("thermal-frame: timing left out: rec.csv: ") +
                         (kPosix ? "Is a directory" : std::strerror(EACCES)) + kLineEnd);
  EXPECT_TRUE(lf(run.out).ends_with("timing   none\n")) << run.out;
#ifndef _WIN32
  // A FIFO nobody writes to would hold the run up for good: the guard kills
  // it after a minute.
  fs::remove(work / "rec.csv");
  ASSERT_EQ(mkfifo((work / "rec.csv").c_str(), 0644), 0);
  run = thermalFrame(work, {"rec.npy"},
                     {.interruption = RunOptions::Interruption::kill, .interruptAfterMs = 60000});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "thermal-frame: timing left out: rec.csv: not a regular file\n");
  EXPECT_TRUE(lf(run.out).ends_with("timing   none\n")) << run.out;
#endif
}

#ifndef _WIN32
// The reader takes what NumPy itself writes: a sequence, and one 2-D frame
// of filtered raw counts.
TEST(ThermalFrameRecording, ReadsWhatNumPyWrites) {
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") != 0) {
    GTEST_SKIP() << "Debian's python3-numpy is not installed";
  }
  const fs::path work = workspace("numpy");
  const std::string script =
      "import numpy as np; a = np.full((3, 120, 160), 1000, dtype=np.int32); a[1] += 10; "
      "a[:, 7, 9] = 5000; np.save('" +
      (work / "seq.npy").string() +
      "', a); "
      "np.save('" +
      (work / "one.npy").string() + "', np.full((120, 160), 7, dtype=np.uint16))";
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"" + script + "\"").c_str()), 0);
  ToolRun run = thermalFrame(work, {"seq.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.out.starts_with("file     seq.npy\nkind     temperature (signed 32-bit), 160x120, "
                          "3 frames\nminimum  1000 at (0, 0), 38398 samples\nmaximum  5000 at "
                          "(9, 7), 3 samples\n"))
      << run.out;
  run = thermalFrame(work, {"one.npy"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(
      run.out.starts_with("file     one.npy\nkind     filtered raw (unsigned 16-bit), "
                          "160x120\nminimum  7 at (0, 0), 19200 samples\n"))
      << run.out;
}
#endif

}  // namespace
