// thermal-record as its users run it: the real program against the simulated
// camera, one table of recordings, checking the status, the messages, the
// NumPy file and its timing table, and that the SDK was stopped.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/correction_table.h"
#include "formats/npy.h"
#include "formats/timing_table.h"
#include "sdk/frame_format.h"
#include "sdk/sdk_contract.h"
#include "tests/tool_process.h"

namespace {

using Interruption = RunOptions::Interruption;

constexpr long long kHeaderBytes = 128;

// What a NumPy file says of itself, read back with a reader of our own.
struct Npy {
  bool valid = false;
  std::string descr;
  long long frames = -1, height = -1, width = -1;
  long long dataBytes = 0;  // what follows the header
};

Npy readNpy(const fs::path& path) {
  const std::string bytes = readFile(path);
  Npy npy;
  if (bytes.size() < 10 || bytes.compare(0, 8, std::string("\x93NUMPY\x01\x00", 8)) != 0) {
    return npy;
  }
  const std::size_t length =
      static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  if (bytes.size() < 10 + length || (10 + length) % 64 != 0) return npy;
  const std::string dict = bytes.substr(10, length);
  const auto descr = dict.find("'descr': '");
  const auto shape = dict.find("'shape': (");
  if (descr == std::string::npos || shape == std::string::npos ||
      dict.find("'fortran_order': False") == std::string::npos || dict.back() != '\n') {
    return npy;
  }
  npy.descr = dict.substr(descr + 10, 3);
  std::istringstream dims(dict.substr(shape + 10));
  char comma = 0;
  dims >> npy.frames >> comma >> npy.height >> comma >> npy.width;
  npy.dataBytes = static_cast<long long>(bytes.size() - 10 - length);
  npy.valid = true;
  return npy;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct Recorded {
  ToolRun run;
  fs::path work;
  std::vector<std::string> calls;  // the SDK calls the simulator saw
  fs::path program;                // the recorder as placed, beside its SDK
};

fs::path runOf(const std::string& name) {
  return testProgramDirectory() / "runs" / "record" / name;
}

// The timing table's rows of frames so far, and the time of the last one.
struct TableSoFar {
  long long rows = 0;
  double lastMs = 0;
};
TableSoFar tableOf(const fs::path& csv) {
  TableSoFar table;
  const std::vector<std::string> lines = linesOf(readFile(csv));
  // A row is whole once its line has ended: the last line may be half written.
  const std::string text = readFile(csv);
  const long long whole = static_cast<long long>(std::count(text.begin(), text.end(), '\n'));
  for (long long i = 1; i < whole && i < static_cast<long long>(lines.size()); ++i) {
    ++table.rows;
    table.lastMs = std::atof(lines[i].substr(lines[i].find(',') + 1).c_str());
  }
  return table;
}

// Lays out the simulated SDK (or not) and runs the recorder once.
Recorded record(const std::string& name, const std::string& script,
                const std::vector<std::string>& args, const RunOptions& options = {},
                bool withSdk = true, const std::function<void(const fs::path&)>& prepare = {}) {
  const fs::path run = runOf(name);
  fs::remove_all(run);
  const fs::path work = run / "work";
  fs::create_directories(work);
  const Placement place = placeTool(run, false, Program::record);
  if (withSdk) {
    for (const char* library : {kThermalLibrary, kCoreLibrary}) {
      fs::copy_file(testProgramDirectory() / SIMULATOR_DIR / "sdk" / library,
                    place.sdkDirectory / library, fs::copy_options::overwrite_existing);
    }
  }
  if (prepare) prepare(work);
  setEnvironment("THERMAL_SIM", script);
  setEnvironment("THERMAL_SIM_LOG", (run / "sdk-calls.log").string());
  Recorded out{runTool(place.program, work, args, options), work, {}, place.program};
  for (const std::string& line : linesOf(readFile(run / "sdk-calls.log"))) {
    out.calls.push_back(line.substr(line.find(' ') + 1));
  }
  return out;
}

struct Case {
  std::string name;
  std::string script;  // THERMAL_SIM
  std::vector<std::string> args;
  int status = 0;
  std::string error;                       // standard error, one line; "" for none
  long long minFrames = 0, maxFrames = 0;  // what out.npy holds; -1: no file
  std::string descr = "<i4";
  RunOptions options;
  long long interruptAtRows = 0;      // interrupt once the table holds this many rows
  double maxLastMs = 0;               // the last frame was read by then (0: not checked)
  double maxSeconds = 0;              // the summary's span of frames, at most
  const char* unsupported = nullptr;  // why this platform can't run the case
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

const std::string kStalledData = "the stream stalled: no new frame with data for 2000 ms";
const std::string kOnlyEmpty = " delivers only empty frames (none with data for 2000 ms); ";

std::vector<Case> cases() {
  return {
      {.name = "stops_after_n_frames",
       .script = "fps=500",
       .args = {"out.npy", "--frames", "20"},
       .minFrames = 20,
       .maxFrames = 20},
      // However fast the build runs, the last frame is read within the time.
      {.name = "stops_after_s_seconds",
       .script = "fps=100",
       .args = {"out.npy", "--seconds", "0.6"},
       .minFrames = 1,
       .maxFrames = 62,
       .maxLastMs = 700},
      {.name = "filtered_raw_frames",
       .script = "fps=500",
       .args = {"out.npy", "--kind", "fraw", "--frames", "10"},
       .minFrames = 10,
       .maxFrames = 10,
       .descr = "<u2"},
      // A channel that delivers only empty frames says so, and which
      // channels have data of the kind asked for.
      {.name = "channel_without_data_stalls_and_keeps_nothing",
       .script = "fps=200",
       .args = {"out.npy", "--channel", "2"},
       .status = 3,
       .error = "channel 2" + kOnlyEmpty + "channel 0 has temperature data",
       .minFrames = -1,
       .maxFrames = -1},
      {.name = "raw_channel_without_data_names_the_raw_channels",
       .script = "fps=200",
       .args = {"out.npy", "--kind", "fraw", "--channel", "3"},
       .status = 3,
       .error = "channel 3" + kOnlyEmpty + "channels 0 and 1 have filtered raw data",
       .minFrames = -1,
       .maxFrames = -1},
      // A channel with data of the other kind only: the option that records it.
      {.name = "channel_of_raw_counts_names_the_kind_it_has",
       .script = "fps=200",
       .args = {"out.npy", "--channel", "1"},
       .status = 3,
       .error = "channel 1 delivers filtered raw data, not temperature data; record it with "
                "--kind fraw",
       .minFrames = -1,
       .maxFrames = -1},
      {.name = "channel_of_temperatures_names_the_kind_it_has",
       .script = "fps=200 temp.3=1:scene",
       .args = {"out.npy", "--kind", "fraw", "--channel", "3"},
       .status = 3,
       .error = "channel 3 delivers temperature data, not filtered raw data; record it with "
                "--kind temp",
       .minFrames = -1,
       .maxFrames = -1},
      // A frame whose data call succeeds but whose first sample is 0 is empty.
      {.name = "empty_channel_beside_scripted_ones",
       .script = "fps=200 channels=off temp.1=1:0 temp.3=1:scene temp.4=1:ramp",
       .args = {"out.npy", "--channel", "1"},
       .status = 3,
       .error = "channel 1" + kOnlyEmpty + "channels 3 and 4 have temperature data",
       .minFrames = -1,
       .maxFrames = -1},
      {.name = "camera_without_data_on_any_channel",
       .script = "fps=200 channels=off",
       .args = {"out.npy"},
       .status = 3,
       .error = "channel 0" + kOnlyEmpty + "no channel has temperature data",
       .minFrames = -1,
       .maxFrames = -1},
      // Data that never changes is no empty channel: the one frame is kept.
      {.name = "frame_repeated_for_good_stalls_and_keeps_it",
       .script = "fps=200 temp.0=1:5",
       .args = {"out.npy"},
       .status = 3,
       .error = kStalledData,
       .minFrames = 1,
       .maxFrames = 1},
      {.name = "stream_that_stalls_keeps_its_frames",
       .script = "fps=200 stall_after=15",
       .args = {"out.npy"},
       .status = 3,
       .error = "the stream stalled: no frame announced for 2000 ms",
       .minFrames = 1,  // a slow read (under a sanitizer) serves several frames
       .maxFrames = 15,
       // The span of the frames read, not of the wait that found the stall
       // (2 s and more); a busy machine may space the frames widely.
       .maxSeconds = 1.9},
      // The write of frame 11 fails: 10 whole frames stay, with a header that
      // says so.
      {.name = "write_failing_midway_keeps_whole_frames",
       .script = "fps=500",
       .args = {"out.npy", "--frames", "30"},
       .status = 3,
       .error = "cannot write out.npy: " + std::string(std::strerror(EFBIG)),
       .minFrames = 10,
       .maxFrames = 10,
       .options = {.fileSizeLimit = kHeaderBytes + 10 * 76800 + 40000},
       .unsupported =
           kFileSizeLimitSupported
               ? nullptr
               : "this platform has no per-process file-size limit to make a write fail"},
      {.name = "interrupted_ends_normally",
       .script = "fps=200",
       .args = {"out.npy"},
       .minFrames = 50,
       .maxFrames = 1000000,
       .options = {.interruption = Interruption::stopRequest},
       .interruptAtRows = 50,
#ifdef _WIN32
       // The program's handler is SetConsoleCtrlHandler, as Windows wants it.
       .unsupported = "under Wine, GenerateConsoleCtrlEvent reaches no program started "
                      "without a console of its own, as the tests start them"
#endif
      },
      // A closed terminal or a dropped ssh session ends it as Ctrl+C does.
      {.name = "hangup_ends_normally",
       .script = "fps=200",
       .args = {"out.npy"},
       .minFrames = 20,
       .maxFrames = 1000000,
       .options = {.interruption = Interruption::hangup},
       .interruptAtRows = 20,
#ifdef _WIN32
       .unsupported = "Windows has no hangup signal"
#endif
      },
  };
}

class Recordings : public testing::TestWithParam<Case> {};

TEST_P(Recordings, Run) {
  const Case& c = GetParam();
  if (c.unsupported != nullptr) GTEST_SKIP() << c.unsupported;
  RunOptions options = c.options;
  if (c.interruptAtRows > 0) {
    const fs::path csv = runOf(c.name) / "work" / "out.csv";
    options.interruptWhen = [csv, rows = c.interruptAtRows] { return tableOf(csv).rows >= rows; };
  }
  const Recorded r = record(c.name, c.script, c.args, options);
  EXPECT_EQ(r.run.status, c.status) << r.run.err;
  EXPECT_EQ(r.run.err, c.error.empty() ? "" : "thermal-record: " + c.error + kLineEnd);

  const std::vector<std::string> out = linesOf(r.run.out);
  ASSERT_GE(out.size(), 4u) << r.run.out;
  EXPECT_EQ(out[2], "Start()...");
  EXPECT_EQ(out[3], "Start=1");

  const Npy npy = readNpy(r.work / "out.npy");
  if (c.minFrames < 0) {
    EXPECT_FALSE(fs::exists(r.work / "out.npy"));
    EXPECT_FALSE(fs::exists(r.work / "out.csv"));
    EXPECT_EQ(out.back(), "saved     nothing");
  } else {
    ASSERT_TRUE(npy.valid);
    EXPECT_EQ(npy.descr, c.descr);
    EXPECT_GE(npy.frames, c.minFrames);
    EXPECT_LE(npy.frames, c.maxFrames);
    EXPECT_EQ(npy.height, kFrameHeight);
    EXPECT_EQ(npy.width, kFrameWidth);
    const long long frameBytes = kFrameSamples * (c.descr == "<u2" ? 2 : 4);
    EXPECT_EQ(npy.dataBytes, npy.frames * frameBytes);
    const std::vector<std::string> csv = linesOf(readFile(r.work / "out.csv"));
    ASSERT_EQ(static_cast<long long>(csv.size()), npy.frames + 1);
    EXPECT_EQ(csv[0], "frame,ms,announced");
    EXPECT_TRUE(csv[1].starts_with("0,")) << csv[1];
    EXPECT_NE(r.run.out.find("frames    " + std::to_string(npy.frames) + " in "), std::string::npos)
        << r.run.out;
    EXPECT_EQ(out.back(), "saved     out.npy out.csv");
    const TableSoFar table = tableOf(r.work / "out.csv");
    if (c.maxLastMs > 0) {
      EXPECT_LE(table.lastMs, c.maxLastMs);
    }
    const auto span = r.run.out.find(" in ", r.run.out.find("frames    "));
    ASSERT_NE(span, std::string::npos) << r.run.out;
    if (c.maxSeconds > 0) {
      EXPECT_LE(std::atof(r.run.out.c_str() + span + 4), c.maxSeconds) << r.run.out;
    }
  }
  // Nothing is left under a name of the recorder's own.
  for (const auto& entry : fs::directory_iterator(r.work)) {
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
  }
  // However it ended, the SDK was stopped.
  ASSERT_FALSE(r.calls.empty());
  EXPECT_EQ(r.calls.back(), "Stop");
}

INSTANTIATE_TEST_SUITE_P(Table, Recordings, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Killed outright, the recording still loads: the header never claims a
// frame that is not wholly there, and was brought up to date within a second.
TEST(RecordingKilled, LoadsWithEveryFrameUpToASecondBefore) {
  // Killed once a frame read 2 s after the start is on disk: by then the
  // header was brought up to date at least once, a second in.
  const fs::path table = runOf("killed") / "work" / "out.csv";
  const Recorded r = record("killed", "fps=200", {"out.npy"},
                            {.interruption = Interruption::kill,
                             .interruptWhen = [table] { return tableOf(table).lastMs >= 2000; }});
  EXPECT_EQ(r.run.status, 137);
  const Npy npy = readNpy(r.work / "out.npy");
  ASSERT_TRUE(npy.valid);
  EXPECT_GE(npy.dataBytes, npy.frames * kFrameSamples * 4);
  // Rows of the frames read by 1 s before the kill, give or take the start.
  const std::vector<std::string> csv = linesOf(readFile(r.work / "out.csv"));
  long long readByThen = 0;
  for (std::size_t i = 1; i < csv.size(); ++i) {
    const double ms = std::atof(csv[i].substr(csv[i].find(',') + 1).c_str());
    if (ms <= 1000) ++readByThen;
  }
  EXPECT_GE(readByThen, 2);
  EXPECT_GE(npy.frames, readByThen);
}

// What an earlier recording of no frame leaves under each name.
std::string earlierContent(const std::string& name) {
  return name.ends_with(".npy")
             ? std::string(npyHeader(SampleKind::temperature, 0, kFrameHeight, kFrameWidth).data(),
                           kNpyHeaderBytes)
             : std::string(kTimingHeader);
}

// Existing outputs are never lost to a typo; --force replaces them.
TEST(RecordingOutputs, ExistingFilesNeedForce) {
  const auto earlier = [](const std::vector<std::string>& names) {
    return [names](const fs::path& work) {
      for (const std::string& name : names) {
        std::ofstream(work / name, std::ios::binary) << earlierContent(name);
      }
    };
  };
  for (const std::string existing : {"out.npy", "out.csv"}) {
    const Recorded r = record("refused-" + existing, "fps=500", {"out.npy", "--frames", "3"}, {},
                              true, earlier({existing}));
    EXPECT_EQ(r.run.status, 2);
    EXPECT_EQ(r.run.err, "thermal-record: " + existing + " exists; --force replaces it" + kLineEnd);
    EXPECT_EQ(r.run.out, "");
    EXPECT_EQ(readFile(r.work / existing), earlierContent(existing));
    EXPECT_EQ(fs::exists(r.work / "out.npy"), existing == "out.npy");
    EXPECT_EQ(fs::exists(r.work / "out.csv"), existing == "out.csv");
    EXPECT_TRUE(r.calls.empty());
  }
  const Recorded r = record("forced", "fps=500", {"out.npy", "--frames", "3", "--force"}, {}, true,
                            earlier({"out.npy", "out.csv"}));
  EXPECT_EQ(r.run.status, 0) << r.run.err;
  EXPECT_EQ(readNpy(r.work / "out.npy").frames, 3);
  EXPECT_EQ(linesOf(readFile(r.work / "out.csv")).size(), 4u);
}

// --force replaces a recording and its timing table, never a file of another
// kind under either name (told by what it holds): that is refused by what it
// is, before the camera is started, and stays as it was. An empty file holds
// nothing to lose.
TEST(RecordingOutputs, ForceReplacesOnlyARecordingAndItsTable) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const CorrectionTable table{2, 1, {1, 1}, {0, 0}, {0, 1}, SampleKind::temperature};
  const std::string limits = "{\"noise.median\": {\"max\": 2}}\n";
  const struct {
    std::string name, bytes;
    std::string refusal;  // what it is; empty: replaced
    bool force = true;
  } cases[] = {
      {"out.npy", png, "a PNG picture"},
      {"out.npy", correctionTableFile(table), "a correction table"},
      {"out.npy", npyFile("<i4", {kFrameHeight, kFrameWidth}, std::string(4 * kFrameSamples, 0)),
       "a frame saved as a NumPy file"},
      {"out.npy", "my notes\n", "not a recording"},
      {"out.csv", limits, "a limits file"},
      {"out.csv", limits, "a limits file", false},
      {"out.csv", "1,2\n3,4\n", "a table of pixel values"},
      {"out.csv", "x,y,why\n1,2,hot\n", "a bad-pixel map"},
      {"out.npy", "", ""},
      {"out.csv", "", ""},
  };
  int row = 0;
  for (const auto& c : cases) {
    std::vector<std::string> args = {"out.npy", "--frames", "3"};
    if (c.force) args.push_back("--force");
    const Recorded r = record(
        "kind-" + std::to_string(row++), "fps=500", args, {}, true,
        [&](const fs::path& work) { std::ofstream(work / c.name, std::ios::binary) << c.bytes; });
    if (c.refusal.empty()) {
      EXPECT_EQ(r.run.status, 0) << c.name << ": " << r.run.err;
      EXPECT_EQ(readNpy(r.work / "out.npy").frames, 3) << c.name;
      continue;
    }
    EXPECT_EQ(r.run.status, 2) << c.refusal;
    EXPECT_EQ(r.run.err, "thermal-record: " + c.name + " is " + c.refusal +
                             "; --force replaces only a recording and its timing table" + kLineEnd);
    EXPECT_EQ(readFile(r.work / c.name), c.bytes) << c.refusal;
    EXPECT_EQ(std::distance(fs::directory_iterator(r.work), fs::directory_iterator{}), 1)
        << c.refusal;
    EXPECT_TRUE(r.calls.empty()) << c.refusal;
  }
}

// --force replaces an earlier recording only with one that holds a frame:
// a run that refuses to start, or records nothing, leaves both old files
// exactly as they were, and nothing of its own beside them.
TEST(RecordingOutputs, ForcedRunWithoutAFrameKeepsTheOldRecording) {
  const Recorded old = record("force-old", "fps=500", {"out.npy", "--frames", "5"});
  ASSERT_EQ(old.run.status, 0) << old.run.err;
  const std::string oldNpy = readFile(old.work / "out.npy"),
                    oldCsv = readFile(old.work / "out.csv");
  const auto earlier = [&](const std::string& csvEntry) {
    return [&, csvEntry](const fs::path& work) {
      std::ofstream(work / "out.npy", std::ios::binary) << oldNpy;
      if (csvEntry == "directory") {
        fs::create_directory(work / "out.csv");
      } else if (csvEntry == "fifo") {
#ifndef _WIN32
        mkfifo((work / "out.csv").c_str(), 0644);
#endif
      } else {
        std::ofstream(work / "out.csv", std::ios::binary) << oldCsv;
      }
    };
  };
  const std::vector<std::string> forced = {"out.npy", "--force", "--frames", "10"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = forced;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    std::string name, script;
    std::vector<std::string> args;
    std::string csvEntry;  // what stands at out.csv: "file", "directory", "fifo"
    int status;
    std::string error;
    RunOptions options;
    bool posixOnly = false;
  } cases[] = {
      {"csv-is-a-directory", "fps=500", forced, "directory", 2,
       "out.csv is a directory; --force replaces only files"},
      {"csv-is-a-fifo",
       "fps=500",
       forced,
       "fifo",
       2,
       "out.csv is not a regular file; --force replaces only files",
       {},
       true},
      {"camera-not-streaming", "start=0 fps=0", forced, "file", 3,
       "the stream stalled: no frame announced for 2000 ms"},
      {"stream-stalls-at-once", "fps=200 stall_after=0", forced, "file", 3,
       "the stream stalled: no frame announced for 2000 ms"},
      {"channel-without-data", "fps=200", with({"--channel", "2"}), "file", 3,
       "channel 2" + kOnlyEmpty + "channel 0 has temperature data"},
      {"interrupted-before-a-frame",
       "start=0 fps=0",
       forced,
       "file",
       3,
       "no frame was recorded",
       {.interruption = Interruption::stopRequest},
       true},
  };
  for (const auto& c : cases) {
    if (c.posixOnly && kLineEnd != std::string("\n")) continue;
    RunOptions options = c.options;
    if (options.interruption == Interruption::stopRequest) {
      // Once the recorder hands the SDK its frame callback, its stop request
      // is heard (a fixed wait could end before that on a busy machine, and
      // the request then killed it).
      options.interruptWhen = [log = runOf("force-" + c.name) / "sdk-calls.log"] {
        return readFile(log).find("SetNewIRFrameDelegate") != std::string::npos;
      };
    }
    const Recorded r =
        record("force-" + c.name, c.script, c.args, options, true, earlier(c.csvEntry));
    EXPECT_EQ(r.run.status, c.status) << c.name << ": " << r.run.err;
    EXPECT_EQ(r.run.err, "thermal-record: " + c.error + kLineEnd) << c.name;
    EXPECT_EQ(readFile(r.work / "out.npy"), oldNpy) << c.name;
    if (c.csvEntry == "file") {
      EXPECT_EQ(readFile(r.work / "out.csv"), oldCsv) << c.name;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(r.work), fs::directory_iterator{}), 2) << c.name;
  }
}

#ifndef _WIN32
// A summary that can't be written is a failure, said on standard error; the
// recording itself is whole.
TEST(RecordingOutputs, SummaryThatCantBeWrittenFails) {
  const Recorded r = record("summary-full", "fps=500", {"out.npy", "--frames", "3"},
                            {.standardOutput = "/dev/full"});
  EXPECT_EQ(r.run.status, 3);
  EXPECT_EQ(r.run.err, "thermal-record: cannot write standard output: " +
                           std::string(std::strerror(ENOSPC)) + "\n");
  EXPECT_EQ(readNpy(r.work / "out.npy").frames, 3);
}
#endif

#ifndef _WIN32
// On a terminal, the progress line counts the empty frames as they come.
TEST(RecordingProgress, CountsEmptyFramesOnATerminal) {
  const char* script = "/usr/bin/script";  // util-linux: runs a program on a terminal of its own
  if (!fs::exists(script)) GTEST_SKIP() << "util-linux's script is not installed";
  // Laid out beside the simulated SDK, streaming channel 2's empty frames.
  const Recorded placed = record("progress", "fps=200", {"--version"});
  ASSERT_EQ(placed.run.status, 0) << placed.run.err;
  const ToolRun run =
      runTool(script, placed.work,
              {"-qec", "'" + placed.program.string() + "' out.npy --channel 2", "/dev/null"});
  EXPECT_EQ(run.status, 3) << run.out;
  // The line as last shown: "0 frames  1.9 s  0.0 frames/s  0 skipped  380 empty ".
  long long lastEmpty = 0;
  for (std::size_t at = 0; (at = run.out.find("\r0 frames  ", at)) != std::string::npos; ++at) {
    const std::string shown = run.out.substr(at + 1, run.out.find('\r', at + 1) - at - 1);
    const std::size_t empty = shown.find(" empty ");
    const std::size_t before = shown.rfind("  ", empty);
    if (empty == std::string::npos || before == std::string::npos ||
        shown.find("  0.0 frames/s  ") == std::string::npos) {
      continue;
    }
    lastEmpty = std::atoll(shown.substr(before + 2, empty - before - 2).c_str());
  }
  EXPECT_GT(lastEmpty, 0) << run.out;
}
#endif

TEST(RecordingOutputs, MissingSdkIsReportedWithTheSystemsReason) {
  const Recorded r = record("missing-sdk", "", {"out.npy"}, {}, false);
  EXPECT_EQ(r.run.status, 1);
  EXPECT_EQ(r.run.out,
            std::string("ThermalSDK=0000000000000000 CoreSDKLib=0000000000000000") + kLineEnd);
  const std::vector<std::string> err = linesOf(r.run.err);
  ASSERT_EQ(err.size(), 2u) << r.run.err;
  EXPECT_TRUE(err[0].starts_with("thermal-record: cannot load ThermalSDK.dll: ")) << err[0];
  EXPECT_TRUE(err[1].starts_with("thermal-record: cannot load CoreSDKLib.dll: ")) << err[1];
  EXPECT_GT(err[0].size(), std::string("thermal-record: cannot load ThermalSDK.dll: ").size());
  EXPECT_FALSE(fs::exists(r.work / "out.npy"));
}

// An output that can't be made is found before the SDK is looked for: a user
// with both wrong meets the output first, and nothing was made.
TEST(RecordingOutputs, OutputThatCantBeMadeIsFoundBeforeTheSdk) {
  for (const bool live : {false, true}) {
    std::vector<std::string> args = {"no/such/dir/r.npy"};
    if (live) args.push_back("--live");
    const Recorded r = record("no-dir", "", args, {}, false);
    EXPECT_EQ(r.run.status, 2) << live;
    EXPECT_EQ(r.run.err, "thermal-record: cannot create no/such/dir/r.npy: " +
                             std::string(std::strerror(ENOENT)) + kLineEnd);
    EXPECT_EQ(r.run.out, "");
    EXPECT_TRUE(fs::is_empty(r.work));
  }
}

// A setting the simulated camera does not take is one line of its own, and
// the camera then can't be opened: the recorder ends as it does for such a
// camera, leaving no file.
TEST(RecordingOutputs, BadSimulatorSettingIsACameraThatCantBeOpened) {
  const struct {
    std::string script;
    std::vector<std::string> args;
    std::string refusal;
  } table[] = {
      {"nosuchkey=1", {"out.npy"}, "'nosuchkey=1': no key nosuchkey; the keys: start=N "},
      {"fps=99999", {"out.npy"}, "'fps=99999': fps takes 0 to 10000, not '99999'; the keys: "},
      {"fps=200 temp.7=1:scene", {"--live", "out.npy"}, "'temp.7=1:scene': C takes 0 to 4, "},
  };
  for (const auto& c : table) {
    const Recorded r = record("bad-setting", c.script, c.args);
    EXPECT_EQ(r.run.status, 3) << c.script << ": " << r.run.err;
    std::vector<std::string> err = linesOf(r.run.err);
    if (!err.empty() && err[0].starts_with("live     ")) err.erase(err.begin());
    ASSERT_EQ(err.size(), 2u) << r.run.err;
    EXPECT_TRUE(err[0].starts_with("thermal-sim: bad THERMAL_SIM entry " + c.refusal)) << err[0];
    EXPECT_NE(err[0].find("fps=N (0 to 10000), "), std::string::npos) << err[0];
    EXPECT_EQ(err[1], "thermal-record: the stream stalled: no frame announced for 2000 ms");
    EXPECT_NE(r.run.out.find("Start=0"), std::string::npos) << r.run.out;
    EXPECT_TRUE(fs::is_empty(r.work)) << c.script;
  }
}

#ifndef _WIN32
// However a signal ends the recorder, nothing it staged is left: before the
// first frame the stop request ends the run as Ctrl+C does (SIGINT, SIGTERM,
// SIGHUP) and every other signal that ends a process removes the files first;
// once the recording took its names, the frames stay.
TEST(RecordingSignals, NothingStagedOutlivesASignal) {
  const int graceful[] = {SIGINT, SIGTERM, SIGHUP};
  const int ending[] = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGABRT, SIGXCPU,
#ifdef SIGPWR
                        SIGPWR,
#endif
                        SIGRTMIN};
  std::vector<int> signals(std::begin(graceful), std::end(graceful));
  signals.insert(signals.end(), std::begin(ending), std::end(ending));
  for (const bool framesFirst : {false, true}) {
    for (const int signal : signals) {
      const bool stops =
          std::find(std::begin(graceful), std::end(graceful), signal) != std::end(graceful);
      if (framesFirst && stops) continue;  // the run tests above cover a stop with frames
      const std::string name = "signal-" + std::to_string(signal) + (framesFirst ? "-frames" : "");
      RunOptions options{.interruption = Interruption::signal, .signal = signal};
      if (framesFirst) {
        options.interruptWhen = [csv = runOf(name) / "work" / "out.csv"] {
          return tableOf(csv).rows >= 3;
        };
      } else {
        // Sent once the SDK has the frame callback: the files are staged
        // and the stop request is listened for.
        options.interruptWhen = [log = runOf(name) / "sdk-calls.log"] {
          return readFile(log).find("SetNewIRFrameDelegate") != std::string::npos;
        };
      }
      const Recorded r = record(name, framesFirst ? "fps=200" : "fps=0", {"out.npy"}, options);
      const std::string what = strsignal(signal) + std::string(framesFirst ? " with frames" : "");
      EXPECT_EQ(r.run.status, stops ? 3 : 128 + signal) << what << ": " << r.run.err;
      for (const auto& entry : fs::directory_iterator(r.work)) {
        EXPECT_FALSE(entry.path().string().ends_with(".part")) << what << ": " << entry.path();
      }
      if (framesFirst) {
        const Npy npy = readNpy(r.work / "out.npy");
        EXPECT_TRUE(npy.valid) << what;
        EXPECT_GE(npy.frames, 1) << what;
      } else {
        EXPECT_FALSE(fs::exists(r.work / "out.npy")) << what;
        EXPECT_FALSE(fs::exists(r.work / "out.csv")) << what;
      }
    }
  }
}
#endif

TEST(RecordingOutputs, BadUsageIsRefusedBeforeTheSdkStarts) {
  const std::string kListenForm =
      "--listen takes HOST:PORT (an IP address or localhost, IPv6 in brackets, and a port 0 to "
      "65535), ";
  const struct {
    std::vector<std::string> args;
    std::string message;
  } table[] = {
      {{}, "no OUT.npy given (see --help)"},
      {{"out.bin"}, "OUT must be a file name ending in .npy, not 'out.bin'"},
      {{".npy"}, "OUT must be a file name ending in .npy, not '.npy'"},
      {{"out.npy", "--channel", "5"}, "--channel takes 0 to 4, not '5'"},
      {{"out.npy", "--frames", "0"}, "--frames takes a whole number above 0, not '0'"},
      {{"out.npy", "--seconds", "soon"},
       "--seconds takes a number of seconds above 0, at most 1000000000, not 'soon'"},
      {{"out.npy", "--seconds", "1e308"},
       "--seconds takes a number of seconds above 0, at most 1000000000, not '1e308'"},
      {{"out.npy", "--kind", "rgb"}, "--kind takes temp or fraw, not 'rgb'"},
      // The shared command-line rules, once through the program (the rest of
      // their refusals: tests/command_line_test.cpp).
      {{"out.npy", "--frames", "--force"}, "--frames needs a value, not the option '--force'"},
      // The live view's options.
      {{"out.npy", "--listen", "127.0.0.1:0"}, "--listen serves the live view: give --live too"},
      {{"--live", "--scale", "0"}, "--scale takes a number above 0, not '0'"},
      // They shape the live page only: without it they would do nothing.
      {{"out.npy", "--scale", "0.001"}, "--scale applies to the live page only: give --live too"},
      {{"out.npy", "--unit", "C"}, "--unit applies to the live page only: give --live too"},
      {{"--live", "--listen", "127.0.0.1"}, kListenForm + "not '127.0.0.1'"},
      {{"--live", "--listen", "127.0.0.1:65536"}, kListenForm + "not '127.0.0.1:65536'"},
      {{"--live", "--listen", "example.com:80"}, kListenForm + "not 'example.com:80'"},
      {{"--live", "--listen", "::1:80"}, kListenForm + "not '::1:80'"},
      {{"--live", "--listen", ":80"}, kListenForm + "not ':80'"},
  };
  for (const auto& c : table) {
    const Recorded r = record("usage", "", c.args);
    EXPECT_EQ(r.run.status, 2) << c.message;
    EXPECT_EQ(r.run.err, "thermal-record: " + c.message + kLineEnd);
    EXPECT_EQ(r.run.out, "");
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(fs::is_empty(r.work)) << c.message;
  }
  // --nuc's table is read and held against the camera's frames before
  // anything is created or the camera started; only the table stays.
  const auto tableOf = [](int width, int height, std::optional<SampleKind> kind) {
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    return correctionTableFile({width, height, std::vector<double>(pixels, 1),
                                std::vector<double>(pixels, 0), std::vector<double>(pixels, 0),
                                kind});
  };
  const std::string fits = tableOf(kFrameWidth, kFrameHeight, SampleKind::temperature);
  const struct {
    std::string bytes;
    std::vector<std::string> args;
    std::string message;
  } tables[] = {
      {fits, {"out.npy", "--nuc", "t.npz"}, "--nuc applies to the live page only: give --live too"},
      {tableOf(80, 60, SampleKind::temperature),
       {"out.npy", "--live", "--nuc", "t.npz"},
       "t.npz corrects frames of 80x60, the camera gives frames of 160x120"},
      {tableOf(kFrameWidth, kFrameHeight, SampleKind::filteredRaw),
       {"--live", "--nuc", "t.npz"},
       "t.npz corrects fraw samples, the camera gives temp samples"},
      {fits,
       {"out.npy", "--live", "--kind", "fraw", "--nuc", "t.npz"},
       "t.npz corrects temp samples, the camera gives fraw samples"},
      {npyFile("<i4", {2, kFrameHeight, kFrameWidth}, std::string(8 * kFrameSamples, 0)),
       {"out.npy", "--live", "--nuc", "t.npz"},
       "t.npz: a correction table is <f8 of shape (3, height, width), not '<i4' of (2, 120, 160)"},
      {fits.substr(0, fits.size() / 2),
       {"out.npy", "--live", "--nuc", "t.npz"},
       "t.npz: not a whole zip archive (the end of its directory is missing)"},
  };
  for (const auto& c : tables) {
    const Recorded r = record("nuc", "", c.args, {}, true, [&c](const fs::path& work) {
      std::ofstream(work / "t.npz", std::ios::binary) << c.bytes;
    });
    EXPECT_EQ(r.run.status, 2) << c.message;
    EXPECT_EQ(r.run.err, "thermal-record: " + c.message + kLineEnd);
    EXPECT_EQ(r.run.out, "");
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(std::distance(fs::directory_iterator(r.work), fs::directory_iterator()), 1)
        << c.message;
    EXPECT_EQ(readFile(r.work / "t.npz"), c.bytes);
  }
  // -h and --help alike, as in every program here, wherever they stand.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"out.npy", "--frames", "3", "-h"}}) {
    const Recorded help = record("help", "", args);
    EXPECT_EQ(help.run.status, 0) << args.back();
    EXPECT_TRUE(help.run.out.starts_with("usage: thermal-record OUT.npy")) << help.run.out;
    EXPECT_TRUE(help.calls.empty());
  }
  const Recorded version = record("version", "", {"--version"});
  EXPECT_EQ(version.run.status, 0);
  EXPECT_EQ(version.run.out, std::string("thermal-record ") + THERMAL_VERSION + kLineEnd);
}

#ifndef _WIN32
// NumPy is the reader that matters: the recording loads with numpy.load, its
// frames differ from one another by the sensor's noise, and the stuck pixel
// shows as one that never changes.
TEST(RecordingInNumPy, LoadsAndShowsTheCamerasNoise) {
  const char* python = "/usr/bin/python3";
  if (std::system((std::string(python) + " -c 'import numpy' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "Debian's python3-numpy is not installed";
  }
  const Recorded r = record("numpy", "fps=500", {"out.npy", "--frames", "25"});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const std::string check =
      std::string(python) + " -c \"import numpy; a = numpy.load('" + (r.work / "out.npy").string() +
      "'); s = a.std(axis=0); print(a.shape, a.dtype, int((s > 0).sum()), int(s[20, 100] == 0), "
      "int(a[:, 60, 80].min() > 15000))\" > " +
      (r.work / "numpy.txt").string();
  ASSERT_EQ(std::system(check.c_str()), 0);
  // Every pixel but the stuck one varies; temperatures are a room's.
  EXPECT_EQ(readFile(r.work / "numpy.txt"), "(25, 120, 160) int32 19199 1 1\n");
}
#endif

}  // namespace

namespace {

// End to end: what thermal-record writes, thermal-frame reads, and finds the
// simulated camera in it: its noise, its stuck pixel, its frame rate.
TEST(RecordingRead, ThermalFrameFindsTheCamerasNoiseAndFaults) {
  const Recorded r = record("read-back", "fps=200", {"out.npy", "--frames", "40"});
  ASSERT_EQ(r.run.status, 0) << r.run.err;
  const ToolRun report = runTool(testProgramDirectory() / FRAME_PROGRAM, r.work,
                                 {"out.npy", "--json", "--scale", "0.001", "--unit", "C"});
  ASSERT_EQ(report.status, 0) << report.err;
  EXPECT_EQ(report.err, "");
  const std::string& json = report.out;
  EXPECT_NE(json.find("\"frames\":40,"), std::string::npos) << json;
  EXPECT_NE(json.find("{\"x\":100,\"y\":20,\"why\":\"stuck\"}"), std::string::npos) << json;
  // The simulator's noise is 40 mK.
  const auto noise = json.find("\"noise\":{\"median\":");
  ASSERT_NE(noise, std::string::npos) << json;
  const double median = std::atof(json.c_str() + noise + 19);
  EXPECT_GT(median, 0.030);
  EXPECT_LT(median, 0.050);
  EXPECT_NE(json.find("\"timing\":{\"fps\":"), std::string::npos) << json;
}

// The simulated lens's sharpness as docs/simulator.md gives it: the MTF50
// thermal-frame --edge measures on a recording of the edge target, for
// each blur, within 2 %.
TEST(RecordingRead, ThermalFrameMeasuresTheSimulatedLens) {
  const struct {
    const char* blur;
    double mtf50;  // cycles a pixel
  } table[] = {{"0", 0.594}, {"0.5", 0.322}, {"1", 0.1795}, {"2", 0.0927}};
  for (const auto& row : table) {
    const Recorded r = record(std::string("edge-blur-") + row.blur,
                              std::string("fps=500 faults=off scene=edge:5 blur=") + row.blur,
                              {"out.npy", "--frames", "20"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const ToolRun report = runTool(testProgramDirectory() / FRAME_PROGRAM, r.work,
                                   {"out.npy", "--json", "--edge", "auto"});
    ASSERT_EQ(report.status, 0) << report.err;
    const auto at = report.out.find("\"mtf50\":");
    ASSERT_NE(at, std::string::npos) << report.out;
    const double mtf50 = std::atof(report.out.c_str() + at + 8);
    EXPECT_NEAR(mtf50 / row.mtf50, 1, 0.02) << "blur " << row.blur << ": " << mtf50;
    EXPECT_NE(report.out.find("\"orientation\":\"vertical\""), std::string::npos);
  }
}

}  // namespace

namespace {

// What a bench sees of the simulated camera: its built-in faults, by class,
// on the room and on a uniform target, and nothing at the room's edges.
TEST(RecordingRead, ThermalFrameFindsExactlyTheBuiltInFaults) {
  const std::string faults =
      "\"suspect_pixels\":{\"count\":8,\"first\":[{\"x\":140,\"y\":15,\"why\":\"cold\"},"
      "{\"x\":100,\"y\":20,\"why\":\"stuck\"},{\"x\":70,\"y\":30,\"why\":\"noisy\"},"
      "{\"x\":80,\"y\":50,\"why\":\"hot\"},{\"x\":81,\"y\":50,\"why\":\"hot\"},"
      "{\"x\":80,\"y\":51,\"why\":\"hot\"},{\"x\":81,\"y\":51,\"why\":\"hot\"},"
      "{\"x\":30,\"y\":95,\"why\":\"hot\"}],\"by_why\":{\"stuck\":1,\"noisy\":1,\"hot\":5,"
      "\"cold\":1}},\"suspect_lines\":[{\"column\":150,\"why\":\"cold\",\"count\":120}],";
  for (const char* scene : {"room", "flat:30000"}) {
    const std::string name = std::string("faults-") + (scene[0] == 'r' ? "room" : "flat");
    const Recorded r =
        record(name, std::string("fps=500 scene=") + scene, {"out.npy", "--frames", "200"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const ToolRun report = runTool(testProgramDirectory() / FRAME_PROGRAM, r.work,
                                   {"out.npy", "--json", "--defects", "map.csv"});
    ASSERT_EQ(report.status, 0) << report.err;
    EXPECT_NE(report.out.find(faults), std::string::npos) << scene << "\n" << report.out;
    // The map: the 8 pixels and the column's 120.
    EXPECT_EQ(linesOf(readFile(r.work / "map.csv")).size(), 1u + 8u + 120u) << scene;
  }
}

// A uniform target with a known fixed pattern: each component comes back
// within 10 %, from 200 frames; without a pattern, each is below a tenth of
// the temporal noise (40 mK).
TEST(RecordingRead, ThermalFrameRecoversTheFixedPatternOfAUniformTarget) {
  const struct {
    std::string name, keys;
    double pixels, columns, rows, flickerColumns, flickerRows;  // mK; 0: below a tenth of the noise
  } cases[] = {
      {"pattern", "fpn_pixel=60 fpn_column=30 fpn_row=20 flicker_column=15", 60, 30, 20, 15, 0},
      {"rows-flicker", "fpn_row=50 flicker_row=25", 0, 0, 50, 0, 25},
      {"none", "", 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const Recorded r = record("fpn-" + c.name, "fps=500 scene=flat:30000 faults=off " + c.keys,
                              {"out.npy", "--frames", "200"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    const ToolRun report =
        runTool(testProgramDirectory() / FRAME_PROGRAM, r.work, {"out.npy", "--json"});
    ASSERT_EQ(report.status, 0) << report.err;
    const std::string& json = report.out;
    const auto uniformity = json.substr(json.find("\"uniformity\":"));
    const auto flicker = json.substr(json.find("\"flicker\":"));
    const struct {
      std::string what;
      double measured, expected;
    } checks[] = {
        {"total", numberAfter(uniformity, "\"total\":"), std::hypot(c.pixels, c.columns, c.rows)},
        {"pixels", numberAfter(uniformity, "\"pixels\":"), c.pixels},
        {"columns", numberAfter(uniformity, "\"columns\":"), c.columns},
        {"rows", numberAfter(uniformity, "\"rows\":"), c.rows},
        {"flicker rows", numberAfter(flicker, "\"rows\":"), c.flickerRows},
        {"flicker columns", numberAfter(flicker, "\"columns\":"), c.flickerColumns},
    };
    for (const auto& check : checks) {
      if (check.expected > 0) {
        EXPECT_NEAR(check.measured, check.expected, 0.1 * check.expected)
            << c.name << " " << check.what;
      } else {
        EXPECT_LT(check.measured, 4.0) << c.name << " " << check.what;
      }
    }
  }
}

// A bring-up without a camera: two recordings of a flat target in raw
// counts, each pixel with its own gain and offset, give the responsivity the
// simulator is built with (40 counts a degree), its PRNU (5 %), its NETD (the
// 40 mK noise), a table that NumPy reads, and the faults no correction can
// take out: the stuck pixel and the noisy one. The table then flattens a
// third recording, between the two, below its own noise. Each recording has
// noise of its own (another seed), as a real camera's would.
TEST(RecordingRead, TwoTargetsGiveTheCamerasResponseAndTable) {
  fs::path work;
  const struct {
    const char *target, *seed, *name;
  } recordings[] = {
      {"20000", "1", "out.npy"}, {"40000", "2", "hot.npy"}, {"30000", "3", "mid.npy"}};
  for (const auto& recording : recordings) {
    const Recorded r = record(std::string("bring-up-") + recording.target,
                              std::string("fps=500 gain_spread=5 offset_spread=200 seed=") +
                                  recording.seed + " scene=flat:" + recording.target,
                              {"out.npy", "--kind", "fraw", "--frames", "200"});
    ASSERT_EQ(r.run.status, 0) << r.run.err;
    if (work.empty()) {
      work = r.work;
    } else {
      fs::copy_file(r.work / "out.npy", work / recording.name);
    }
  }
  const ToolRun report = runTool(testProgramDirectory() / FRAME_PROGRAM, work,
                                 {"out.npy", "--hot", "hot.npy", "--targets", "20:40", "--json",
                                  "--nuc-out", "table.npz", "--defects", "map.csv"});
  ASSERT_EQ(report.status, 0) << report.err;
  const std::string response = report.out.substr(report.out.find("\"response\":"));
  EXPECT_NEAR(numberAfter(response, "\"responsivity\":{\"median\":"), 40, 0.8) << response;
  EXPECT_NEAR(numberAfter(response, "\"prnu_percent\":"), 5, 0.5) << response;
  EXPECT_NEAR(numberAfter(response, "\"netd\":{\"median\":"), 0.040, 0.004) << response;
  const std::string map = readFile(work / "map.csv");
  for (const char* row : {"\n100,20,stuck\n", "\n70,30,noisy\n"}) {
    EXPECT_NE(map.find(row), std::string::npos) << map;
  }

  const ToolRun raw = runTool(testProgramDirectory() / FRAME_PROGRAM, work, {"mid.npy", "--json"});
  ASSERT_EQ(raw.status, 0) << raw.err;
  EXPECT_GT(numberAfter(raw.out, "\"uniformity\":{\"total\":"), 300) << raw.out;
  const ToolRun corrected = runTool(testProgramDirectory() / FRAME_PROGRAM, work,
                                    {"mid.npy", "--nuc", "table.npz", "--json"});
  ASSERT_EQ(corrected.status, 0) << corrected.err;
  const double noise = numberAfter(corrected.out, "\"rms\":");
  EXPECT_NEAR(noise, 40 / 25.0, 0.1) << corrected.out;  // 40 mK of 25 mK counts
  EXPECT_LT(numberAfter(corrected.out, "\"pixels\":"), noise) << corrected.out;
  EXPECT_LT(numberAfter(corrected.out, "\"correctability\":"), 1) << corrected.out;
  // What the mask held is replaced: no fault is left.
  EXPECT_NE(corrected.out.find("\"suspect_pixels\":{\"count\":0,"), std::string::npos)
      << corrected.out;
#ifndef _WIN32
  if (std::system("/usr/bin/python3 -c 'import numpy' 2>/dev/null") == 0) {
    const std::string check =
        "/usr/bin/python3 -c \"import numpy; t = numpy.load('" + (work / "table.npz").string() +
        "'); print(t['gain'].shape, t['gain'].dtype, int(t['mask'][20, 100]), "
        "t['gain'][20, 100], t['offset'][20, 100], "
        "0.9 < numpy.median(t['gain']) < 1.1, t['kind'])\" > " +
        (work / "numpy.txt").string();
    ASSERT_EQ(std::system(check.c_str()), 0);
    EXPECT_EQ(readFile(work / "numpy.txt"), "(120, 160) float64 1 1.0 0.0 True fraw\n");
  }
#endif
}

}  // namespace
