// The tool as its users run it: the real program against the simulated SDK,
// one table of scenarios, checking every byte of standard output, the exit
// status, the dump files and what the SDK saw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "sdk/sdk_contract.h"
#include "simulator/scene.h"
#include "tests/tool_process.h"

namespace {

// Where a library copy goes: runScenario maps sdkDirectory and besideProgram to the paths
// placeTool reports, and workingDirectory to the run's own work folder.
enum class Where { sdkDirectory, besideProgram, workingDirectory };

// One simulator build file, copied into the run's layout before the tool starts; the set of these
// in a scenario decides what the tool can load.
struct Library {
  std::string variant;  // folder of the simulator's build: "sdk" or "variants/no-<entry point>"
  std::string file;
  Where where = Where::sdkDirectory;
};

// The complete simulator builds, placed by default in the SDK directory of the placement.
const Library kThermal{"sdk", kThermalLibrary};
const Library kCore{"sdk", kCoreLibrary};

// The thermal or core library of the variant that lacks `entry`.
Library lacking(const std::string& entry) {
  // Start, Stop and SetNewIRFrameDelegate are taken to live in the thermal library and every other
  // entry point in the core one, so lacking("MAG_GetFilteredRaw") gives
  // {"variants/no-MAG_GetFilteredRaw", kCoreLibrary}.
  const bool thermal = entry == "Start" || entry == "Stop" || entry == "SetNewIRFrameDelegate";
  return {"variants/no-" + entry, thermal ? kThermalLibrary : kCoreLibrary};
}

// Standard output, one entry per line. The tool's lines end in the platform's
// line end; lines starting "<sim:" are the simulator's raw markers, ending in
// "\n" as written. "{addr}" stands for any non-null address.
using Lines = std::vector<std::string>;

// A file in the working directory that the run is checked against once it has ended.
struct ExpectedFile {
  std::string name;
  std::optional<std::string> bytes;  // nullopt: the file must not exist
};

// One row of the table; fields left out keep their defaults: exit status 0, no arguments, nothing
// on standard error, no files checked, no preparation.
struct Scenario {
  std::string name;
  // Put into the THERMAL_SIM environment variable for the tool's process; an empty script leaves
  // the simulator unscripted.
  std::string script;  // THERMAL_SIM
  std::vector<Library> libraries;
  // Compared by expectedText and matches against all of standard output, so a missing or extra
  // line fails.
  Lines out;
  int status = 0;
  std::vector<std::string> args;
  std::string err;  // standard error: nothing, or this one line, which may go on after it
  std::vector<ExpectedFile> files;
  // Runs after the libraries are copied and before the working directory's names are recorded, so
  // whatever it creates counts as the user's and must still be there after the run.
  std::function<void(const fs::path& work)> prepare;
  // Handed unchanged to runTool.
  RunOptions options;
  // Checks of the working directory beyond the expected files' bytes.
  std::function<void(const fs::path& work)> check;
  // When set, the test is skipped with this text as its reason.
  const char* unsupported = nullptr;  // why this platform can't run the scenario
};

// Names a scenario in test listings instead of dumping its bytes.
void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

// ThreadSanitizer makes every increment slow; a tenth of the frames still
// makes the threads contend.
#ifdef __SANITIZE_THREAD__
constexpr int kStressFrames = 1'000'000;
#else
// Ten million frames from four threads give lost updates to an unsynchronized counter many chances
// to show.
constexpr int kStressFrames = 10'000'000;
#endif

// Sixteen zero digits, the way the tool prints an address that failed to load or resolve; matches
// never accepts it where "{addr}" stands.
const std::string kNull = "0000000000000000";
// The first line of each run in which both libraries loaded.
const std::string kLoaded = "ThermalSDK={addr} CoreSDKLib={addr}";
// The second line once all four entry points the line names resolved.
const std::string kResolved = "Start={addr} TempRaw={addr} BMP24={addr} FilteredRaw={addr}";
constexpr int kFrame = kFrameSamples;

// Takes the left list by value so that chains such as started(1, 0) + savedScene build a new list
// without altering either operand.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Loading, starting and counting, as in every run that gets as far as the probe.
Lines started(int startByte, int frames) {
  // For example, started(5, 0) gives the two load lines, "Start()...", "Start=5" and "frames=0".
  return {kLoaded, kResolved, "Start()...", "Start=" + std::to_string(startByte),
          "frames=" + std::to_string(frames)};
}

std::string number(long long v) {
  return std::to_string(v);
}

// Turns a flat sample index into a column (i % kWidth) and a row (i / kWidth) of the simulator's
// default scene.
int sceneAt(int i) {
  return sim::sceneTemperature(i % sim::kWidth, i / sim::kWidth);
}

// The channel 0 line printed when the unscripted scene is delivered, sampling indices 0, 500 and
// 9600.
const std::string kSceneLine = "chan 0: TempRaw rc=1 t[0]=" + number(sceneAt(0)) +
                               " t[500]=" + number(sceneAt(500)) +
                               " t[9600]=" + number(sceneAt(9600));

// Builds the exact bytes a dump file must hold: kFrame samples in the machine's native byte order.
template <typename Sample, typename Generate>
std::string dump(Generate sample) {
  // Each sample(i) is cast to Sample and copied to offset i * sizeof(Sample), so a uint16_t dump
  // is 2 * kFrame bytes and an int32_t one is 4 * kFrame.
  std::string bytes(kFrame * sizeof(Sample), '\0');
  for (int i = 0; i < kFrame; ++i) {
    const Sample value = static_cast<Sample>(sample(i));
    std::memcpy(bytes.data() + i * sizeof(Sample), &value, sizeof value);
  }
  return bytes;
}

// The default scene as 32-bit signed samples, the content of official_tempraw.bin whenever channel
// 0 delivers the scene.
const std::string kSceneDump = dump<std::int32_t>(sceneAt);

void writeFile(const fs::path& path, const std::string& bytes) {
  // Binary mode keeps the bytes exactly as given on every platform.
  std::ofstream(path, std::ios::binary) << bytes;
}

#ifdef _WIN32
// Windows has no mode bits: new files take their directory's access rules.
constexpr bool kPermissionsKept = false;
// Returns zero because no mask applies here; the permission checks are gated on kPermissionsKept
// anyway.
int currentUmask() {
  return 0;
}
// Causes the scenario that plants symbolic links to be skipped on this platform.
const char* const kNoSymlinks = "symbolic links need privileges Windows test runs lack";
#else
constexpr bool kPermissionsKept = true;
int currentUmask() {
  // umask can only be read by setting it, so the old mask is swapped out for 0 and then put
  // straight back.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<int>(mask);
}
const char* const kNoSymlinks = nullptr;
#endif

// Builds every row of the parameterized table: the fixed rows first, then the argument row and one
// row per missing entry point.
std::vector<Scenario> scenarios() {
  // What the tool prints when all five channels return 0 and leave their buffers zeroed; with no
  // channel passing, no dump is saved.
  const Lines silentChannels = {
      "chan 0: TempRaw rc=0 t[0]=0 t[500]=0 t[9600]=0", "  FilteredRaw rc=0 f[0]=0 f[500]=0",
      "chan 1: TempRaw rc=0 t[0]=0 t[500]=0 t[9600]=0", "  FilteredRaw rc=0 f[0]=0 f[500]=0",
      "chan 2: TempRaw rc=0 t[0]=0 t[500]=0 t[9600]=0", "  FilteredRaw rc=0 f[0]=0 f[500]=0",
      "chan 3: TempRaw rc=0 t[0]=0 t[500]=0 t[9600]=0", "  FilteredRaw rc=0 f[0]=0 f[500]=0",
      "chan 4: TempRaw rc=0 t[0]=0 t[500]=0 t[9600]=0", "  FilteredRaw rc=0 f[0]=0 f[500]=0",
  };
  // The ending of a run where channel 0 delivers the default scene and the temperature dump is
  // saved.
  const Lines savedScene = {kSceneLine, "  saved official_tempraw.bin", "done"};
  const ExpectedFile sceneDump{"official_tempraw.bin", kSceneDump};
  // A nullopt byte string requires the file to be absent after the run.
  const ExpectedFile noTempDump{"official_tempraw.bin", std::nullopt};
  const ExpectedFile noFrawDump{"official_fraw.bin", std::nullopt};

  // Each name becomes a test name and a folder under "runs", so names must differ.
  std::vector<Scenario> table = {
      {.name = "healthy_camera",
       .script = "fps=0 start_frames=75",
       .libraries = {kThermal, kCore},
       .out = started(1, 75) + savedScene,
       .files = {sceneDump, noFrawDump},
       // A new dump gets what a plain new file would: 0666 less the umask.
       .check =
           [](const fs::path& work) {
             // Mode bits are compared only where the platform keeps them.
             if (kPermissionsKept) {
               EXPECT_EQ(fs::status(work / "official_tempraw.bin").permissions(),
                         fs::perms(0666 & ~currentUmask()));
             }
           }},
      {.name = "both_libraries_missing",
       .out = {"ThermalSDK=" + kNull + " CoreSDKLib=" + kNull},
       .status = 1},
      {.name = "thermal_library_missing",
       .libraries = {kCore},
       .out = {"ThermalSDK=" + kNull + " CoreSDKLib={addr}"},
       .status = 1},
      {.name = "core_library_missing",
       .libraries = {kThermal},
       .out = {"ThermalSDK={addr} CoreSDKLib=" + kNull},
       .status = 1},
      {.name = "libraries_only_in_working_directory",
       .libraries = {{"sdk", kThermalLibrary, Where::workingDirectory},
                     {"sdk", kCoreLibrary, Where::workingDirectory}},
       .out = {"ThermalSDK=" + kNull + " CoreSDKLib=" + kNull},
       .status = 1},
      {.name = "library_beside_program_comes_first",
       .script = "fps=0",
       .libraries = {kThermal,
                     kCore,
                     {"variants/no-MAG_GetOutputBMPdataRGB24", kCoreLibrary, Where::besideProgram}},
       .out = Lines{kLoaded, "Start={addr} TempRaw={addr} BMP24=" + kNull + " FilteredRaw={addr}",
                    "Start()...", "Start=1", "frames=0"} +
              savedScene,
       .files = {sceneDump}},
      {.name = "no_channel_yields_a_frame",
       .script = "fps=0 channels=off",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + silentChannels + Lines{"done"},
       .files = {noTempDump, noFrawDump}},
      {.name = "filtered_frame_on_channel_2_after_near_misses",
       .script = "fps=0 channels=off temp.0=1:0,500=7 fraw.0=0:99 temp.1=0:-5 fraw.1=1:0,500=3 "
                 "fraw.2=1:ramp",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + Lines{"chan 0: TempRaw rc=1 t[0]=0 t[500]=7 t[9600]=0",
                                    "  FilteredRaw rc=0 f[0]=99 f[500]=99",
                                    "chan 1: TempRaw rc=0 t[0]=-5 t[500]=-5 t[9600]=-5",
                                    "  FilteredRaw rc=1 f[0]=0 f[500]=3",
                                    "chan 2: TempRaw rc=0 t[0]=0 t[500]=0 t[9600]=0",
                                    "  FilteredRaw rc=1 f[0]=1 f[500]=501",
                                    "  saved official_fraw.bin", "done"},
       .files = {{"official_fraw.bin", dump<std::uint16_t>([](int i) { return i + 1; })},
                 noTempDump}},
      // Channel 1 answers success but writes nothing: only a buffer zeroed
      // before the call keeps channel 0's samples from passing for its frame.
      {.name = "stale_samples_never_pass_and_negatives_print_signed",
       .script = "fps=0 channels=off temp.0=0:4242 fraw.0=0:4242 temp.1=7:none fraw.1=7:none "
                 "temp.2=-3:0,0=-40000,500=-1,9600=-273150",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + Lines{"chan 0: TempRaw rc=0 t[0]=4242 t[500]=4242 t[9600]=4242",
                                    "  FilteredRaw rc=0 f[0]=4242 f[500]=4242",
                                    "chan 1: TempRaw rc=7 t[0]=0 t[500]=0 t[9600]=0",
                                    "  FilteredRaw rc=7 f[0]=0 f[500]=0",
                                    "chan 2: TempRaw rc=-3 t[0]=-40000 t[500]=-1 t[9600]=-273150",
                                    "  saved official_tempraw.bin", "done"},
       .files = {{"official_tempraw.bin", dump<std::int32_t>([](int i) {
                    // Mirrors the script's temp.2 entry: -40000 at sample 0, -1 at 500, -273150 at
                    // 9600 and zero everywhere else.
                    return i == 0 ? -40000 : i == 500 ? -1 : i == 9600 ? -273150 : 0;
                  })}}},
      // The SDK writes all 20000 samples; a dump holds the frame's 19200.
      {.name = "temperature_dump_of_first_sample_1",
       .script = "fps=0 extent=20000 temp.0=1:0,0=1,19500=9",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + Lines{"chan 0: TempRaw rc=1 t[0]=1 t[500]=0 t[9600]=0",
                                    "  saved official_tempraw.bin", "done"},
       .files = {{"official_tempraw.bin", dump<std::int32_t>([](int i) { return i == 0; })}}},
      {.name = "filtered_samples_above_32767_print_unsigned",
       .script = "fps=0 extent=20000 channels=off fraw.0=1:65535",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + Lines{"chan 0: TempRaw rc=0 t[0]=0 t[500]=0 t[9600]=0",
                                    "  FilteredRaw rc=1 f[0]=65535 f[500]=65535",
                                    "  saved official_fraw.bin", "done"},
       .files = {{"official_fraw.bin", std::string(2 * kFrame, '\xff')}}},
      {.name = "start_result_prints_its_low_byte",
       .script = "fps=0 start=261",
       .libraries = {kThermal, kCore},
       .out = started(5, 0) + savedScene},
      {.name = "start_failing_still_runs_to_the_end",
       .script = "fps=0 start=0",
       .libraries = {kThermal, kCore},
       .out = started(0, 0) + savedScene},
      // A setting the simulated camera doesn't take is one line on standard
      // error, and a camera that can't be opened: the tool's own path for one.
      {.name = "bad_simulator_setting_is_a_camera_that_cant_be_opened",
       .script = "fps=0 nosuchkey=1",
       .libraries = {kThermal, kCore},
       .out = started(0, 0) + silentChannels + Lines{"done"},
       .err = "thermal-sim: bad THERMAL_SIM entry 'nosuchkey=1': no key nosuchkey; the keys: "
              "start=N (-2147483648 to 2147483647), fps=N (0 to 10000), ",
       .files = {noTempDump, noFrawDump}},
      {.name = "simulator_setting_out_of_bounds_is_a_camera_that_cant_be_opened",
       .script = "fps=10001",
       .libraries = {kThermal, kCore},
       .out = started(0, 0) + silentChannels + Lines{"done"},
       .err = "thermal-sim: bad THERMAL_SIM entry 'fps=10001': fps takes 0 to 10000, not "
              "'10001'; the keys: start=N ",
       .files = {noTempDump, noFrawDump}},
      {.name = "lines_are_flushed_before_start_and_before_the_wait",
       .script = "fps=0 markers=1",
       .libraries = {kThermal, kCore},
       .out = Lines{kLoaded, kResolved, "Start()...", "<sim:start>", "Start=1", "<sim:streaming>",
                    "frames=0"} +
              savedScene},
      {.name = "exact_count_from_two_threads_in_and_after_start",
       .script = "fps=0 start_frames=300000 start_threads=2 stream_frames=300000 stream_threads=2",
       .libraries = {kThermal, kCore},
       .out = started(1, 600000) + savedScene},
      {.name = "every_frame_counted_under_load_from_four_threads",
       .script = "fps=0 start_threads=4 start_frames=" + number(kStressFrames),
       .libraries = {kThermal, kCore},
       .out = started(1, kStressFrames) + savedScene},
      {.name = "absent_bmp24_is_not_an_error",
       .script = "fps=0",
       .libraries = {kThermal, lacking("MAG_GetOutputBMPdataRGB24")},
       .out = Lines{kLoaded, "Start={addr} TempRaw={addr} BMP24=" + kNull + " FilteredRaw={addr}",
                    "Start()...", "Start=1", "frames=0"} +
              savedScene},
      {.name = "existing_dump_replaced_other_kind_kept",
       .script = "fps=0",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + savedScene,
       .files = {sceneDump, {"official_fraw.bin", "from an earlier run"}},
       .prepare =
           [](const fs::path& work) {
             // Both dumps exist from an earlier run; only the temperature one should be replaced,
             // since only channel 0's temperature frame passes.
             writeFile(work / "official_tempraw.bin", "from an earlier run");
             writeFile(work / "official_fraw.bin", "from an earlier run");
             // The replacement keeps what the user allowed of the file.
             fs::permissions(work / "official_tempraw.bin", fs::perms::owner_read |
                                                                fs::perms::owner_write |
                                                                fs::perms::group_read);
           },
       .check =
           [](const fs::path& work) {
             // The new dump must carry the restricted 0640 bits set in prepare, not the
             // 0666-less-umask default.
             if (kPermissionsKept) {
               EXPECT_EQ(fs::status(work / "official_tempraw.bin").permissions(),
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             }
           }},
      // Nothing at a name the tool might once have used is opened, followed or
      // removed: the dump's temporary file is always a new one.
      {.name = "users_own_part_file_survives",
       .script = "fps=0",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + savedScene,
       .files = {sceneDump, {"official_tempraw.bin.part", "the user's own"}},
       .prepare =
           [](const fs::path& work) {
             // A file sitting at the dump's name plus ".part" must come out of the run with its
             // bytes unchanged.
             writeFile(work / "official_tempraw.bin.part", "the user's own");
           }},
      {.name = "planted_links_are_not_followed",
       .script = "fps=0",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + savedScene,
       .files = {sceneDump},
       .prepare =
           [](const fs::path& work) {
             // The victim lies outside the working directory, so writing through the link would
             // change a file the run must not touch.
             writeFile(work.parent_path() / "victim", "precious");
             fs::create_symlink("../victim", work / "official_tempraw.bin.part");
             // A dangling link; following it would create "nowhere" beside the working directory.
             fs::create_symlink("../nowhere", work / "official_fraw.bin.part");
           },
       .check =
           [](const fs::path& work) {
             // After the run, the victim is unchanged, the dangling target was never created, and
             // the planted link is still a link.
             EXPECT_EQ(readFile(work.parent_path() / "victim"), "precious");
             EXPECT_FALSE(fs::exists(work.parent_path() / "nowhere"));
             EXPECT_TRUE(fs::is_symlink(work / "official_tempraw.bin.part"));
           },
       .unsupported = kNoSymlinks},
      // A rename that fails must not be reported as saved, nor leave its file.
      {.name = "dump_that_cannot_take_its_name",
       .script = "fps=0",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) + Lines{kSceneLine,
                                    "  cannot save official_tempraw.bin: " +
                                        std::string(std::strerror(kRenameOverDirectoryError)),
                                    "done"},
       .prepare =
           [](const fs::path& work) {
             // A non-empty directory at the dump's name, so renaming the finished temporary file
             // onto it fails with kRenameOverDirectoryError.
             fs::create_directory(work / "official_tempraw.bin");
             writeFile(work / "official_tempraw.bin" / "inside", "");
           }},
      // Output nobody reads (`| head -1`) doesn't cut the run short.
      {.name = "piped_into_head_still_saves_and_stops",
       .script = "fps=0",
       .libraries = {kThermal, kCore},
       .out = {kLoaded},
       .files = {sceneDump},
       .options = {.firstLineOnly = true}},
      {.name = "dump_write_failing_midway_keeps_the_earlier_file",
       .script = "fps=0",
       .libraries = {kThermal, kCore},
       .out = started(1, 0) +
              Lines{kSceneLine,
                    "  cannot save official_tempraw.bin: " + std::string(std::strerror(EFBIG)),
                    "done"},
       .files = {{"official_tempraw.bin", "from an earlier run"}},
       .prepare =
           [](const fs::path& work) {
             // A temperature dump is 19200 four-byte samples, 76800 bytes, so the 40000-byte limit
             // set below makes the write fail partway with EFBIG, while this earlier file must
             // stay as it was.
             writeFile(work / "official_tempraw.bin", "from an earlier run");
           },
       .options = {.fileSizeLimit = 40000},
       .unsupported =
           kFileSizeLimitSupported
               ? nullptr
               : "this platform has no per-process file-size limit to make a write fail"},
  };

  // The tool takes no arguments: any it is given are ignored, as said on
  // standard error alone, and the log stays that of every run.
  table.push_back({.name = "arguments_are_ignored_and_said_on_standard_error",
                   .script = "fps=0",
                   .libraries = {kThermal, kCore},
                   .out = started(1, 0) + savedScene,
                   .args = {"run", "--fast", "-v"},
                   .err = std::string("thermal-capture: takes no arguments; ignoring them and "
                                      "running (see --help)") +
                          kLineEnd,
                   .files = {sceneDump}});

  // Each entry point the run calls: its absence is named and nothing is called.
  const struct {
    // The entry point whose variant library is used.
    std::string entry;
    // The resolution line expected when that entry point is missing; Stop and
    // SetNewIRFrameDelegate are not named in it, so their rows expect the full kResolved.
    std::string resolved;
  } absent[] = {
      {"Start", "Start=" + kNull + " TempRaw={addr} BMP24={addr} FilteredRaw={addr}"},
      {"Stop", kResolved},
      {"SetNewIRFrameDelegate", kResolved},
      {"MAG_GetTemperatureData_Raw",
       "Start={addr} TempRaw=" + kNull + " BMP24={addr} FilteredRaw={addr}"},
      {"MAG_GetFilteredRaw", "Start={addr} TempRaw={addr} BMP24={addr} FilteredRaw=" + kNull},
  };
  // Adds one failing row per entry point, each run stopping at exit status 1 before any SDK call.
  for (const auto& a : absent) {
    const Library library = lacking(a.entry);
    // The variant replaces only the library that holds the entry point; the other slot keeps the
    // complete build.
    table.push_back({.name = "absent_" + a.entry,
                     .libraries = {library.file == kThermalLibrary ? library : kThermal,
                                   library.file == kCoreLibrary ? library : kCore},
                     .out = {kLoaded, a.resolved, a.entry + " not found in " + library.file},
                     .status = 1});
  }
  return table;
}

// Joins the expected lines as the tool writes them: kLineEnd after its own lines, a bare "\n"
// after the simulator's "<sim:" markers.
std::string expectedText(const Lines& lines) {
  std::string text;
  for (const auto& line : lines) text += line + (line.starts_with("<sim:") ? "\n" : kLineEnd);
  return text;
}

// Exact comparison, but for "{addr}": 16 lower-case hex digits, not all zeros.
bool matches(const std::string& expected, const std::string& actual) {
  // Walks both strings together: literal characters must match one for one, and each "{addr}"
  // consumes exactly 16 characters of the actual output.
  static const std::string kAddr = "{addr}";
  std::size_t e = 0, a = 0;
  while (e < expected.size()) {
    if (expected.compare(e, kAddr.size(), kAddr) == 0) {
      // a never goes past actual.size(), so this subtraction cannot wrap.
      if (actual.size() - a < 16) return false;
      const std::string digits = actual.substr(a, 16);
      // Upper-case digits, other characters and the all-zero address all fail.
      if (digits.find_first_not_of("0123456789abcdef") != std::string::npos || digits == kNull) {
        return false;
      }
      e += kAddr.size();
      a += 16;
    } else {
      // Actual output that ends before the expected text does is a mismatch.
      if (a >= actual.size() || expected[e] != actual[a]) return false;
      ++e;
      ++a;
    }
  }
  // Text left over in the actual output after the expected text is used up is also a mismatch.
  return a == actual.size();
}

// One line of the simulator's call log: a time stamp in nanoseconds and what was called, with its
// details.
struct Call {
  long long ns;
  std::string what;
};

std::vector<Call> readLog(const fs::path& path) {
  std::vector<Call> calls;
  std::istringstream lines(readFile(path));
  // Each line is split at its first space into the number and the rest of the text.
  for (std::string line; std::getline(lines, line);) {
    const auto space = line.find(' ');
    calls.push_back({std::stoll(line.substr(0, space)), line.substr(space + 1)});
  }
  return calls;
}

// What every run must have done to the SDK, whatever the scenario.
void checkSdkCalls(const std::vector<Call>& calls, int status) {
  // A failed run must not have called the SDK at all; the failure message reads front() only when
  // the expectation fails, that is, when the log is not empty.
  if (status != 0) {
    EXPECT_TRUE(calls.empty()) << "the SDK was called although the run failed to load it: "
                               << calls.front().what;
    return;
  }
  // Five entries are the least that can hold the delegate, Start, its return, one probe call and
  // Stop.
  ASSERT_GE(calls.size(), 5u);
  EXPECT_EQ(calls[0].what, "SetNewIRFrameDelegate");
  EXPECT_EQ(calls[1].what, "Start");
  EXPECT_TRUE(calls[2].what.starts_with("Start returned")) << calls[2].what;
  EXPECT_EQ(calls.back().what, "Stop");
  // The third entry marks Start returning, and the first probe call must come at least three
  // seconds after it.
  EXPECT_GE(calls[3].ns - calls[2].ns, 3'000'000'000LL)
      << "the probe began before 3000 ms had passed since Start returned";
  // Every call between Start's return and the final Stop is a probe call with a buffer zeroed
  // beforehand; temperature calls pass a=1 b=1, and filtered calls ask for 19200 samples.
  for (std::size_t i = 3; i + 1 < calls.size(); ++i) {
    const std::string& what = calls[i].what;
    EXPECT_NE(what.find(" buffer=zeroed"), std::string::npos) << what;
    if (what.starts_with("MAG_GetTemperatureData_Raw ")) {
      EXPECT_NE(what.find(" a=1 b=1 "), std::string::npos) << what;
    } else {
      EXPECT_TRUE(what.starts_with("MAG_GetFilteredRaw ")) << what;
      EXPECT_NE(what.find(" count=19200 "), std::string::npos) << what;
    }
  }
}

// What a run left behind: its result, its working directory, the SDK calls it made, and the names
// present before it started.
struct Outcome {
  ToolRun run;
  fs::path work;
  std::vector<Call> calls;
  std::set<std::string> preparedNames;  // the working directory as the run found it
};

// Lists only the top level of the directory, by file name.
std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Lays out the libraries and the working directory as the scenario says, and
// runs the tool once.
Outcome runScenario(const Scenario& s) {
  // Each run gets a fresh folder named after the scenario; removing it first keeps files from an
  // earlier run from counting.
  const fs::path run = testProgramDirectory() / "runs" / s.name;
  fs::remove_all(run);
  const fs::path work = run / "work";
  fs::create_directories(work);
  // placeTool is told whether any library goes beside the program.
  const bool beside = std::any_of(s.libraries.begin(), s.libraries.end(),
                                  [](const Library& l) { return l.where == Where::besideProgram; });
  const Placement place = placeTool(run, beside);
  const fs::path simulator = testProgramDirectory() / SIMULATOR_DIR;
  for (const Library& library : s.libraries) {
    const fs::path from = simulator / library.variant / library.file;
    const fs::path into = library.where == Where::sdkDirectory    ? place.sdkDirectory
                          : library.where == Where::besideProgram ? place.besideProgram
                                                                  : work;
    // copy_file reports an error when source and destination are the same file, so a destination
    // that already is the source is skipped.
    if (fs::exists(into / library.file) && fs::equivalent(from, into / library.file)) continue;
    fs::copy_file(from, into / library.file, fs::copy_options::overwrite_existing);
  }
  // The working directory's names are recorded only after the preparation, so they include
  // everything it created.
  if (s.prepare) s.prepare(work);
  const std::set<std::string> prepared = namesIn(work);
  // Both variables are set in this process's environment for the tool to inherit; the simulator
  // writes one line per SDK call to the log path.
  setEnvironment("THERMAL_SIM", s.script);
  setEnvironment("THERMAL_SIM_LOG", (run / "sdk-calls.log").string());
  ToolRun result = runTool(place.program, work, s.args, s.options);
  return {std::move(result), work, readLog(run / "sdk-calls.log"), prepared};
}

// The fixture only gives each table row its own test through GetParam.
class Scenarios : public testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, Run) {
  const Scenario& s = GetParam();
  // Skipped before anything is laid out on disk.
  if (s.unsupported != nullptr) GTEST_SKIP() << s.unsupported;
  const Outcome outcome = runScenario(s);
  const ToolRun& result = outcome.run;

  const std::string expected = expectedText(s.out);
  EXPECT_TRUE(matches(expected, result.out)) << "expected:\n"
                                             << expected << "actual:\n"
                                             << result.out;
  EXPECT_EQ(result.status, s.status);
  if (s.err.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    // Standard error must start with the expected text and hold exactly one newline, at its very
    // end, so it is a single line.
    EXPECT_TRUE(result.err.starts_with(s.err)) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_TRUE(result.err.ends_with("\n")) << result.err;
  }
  // Every listed file is either compared byte for byte or required to be absent.
  for (const ExpectedFile& file : s.files) {
    if (file.bytes) {
      EXPECT_TRUE(readFile(outcome.work / file.name) == *file.bytes) << file.name << " differs";
    } else {
      EXPECT_FALSE(fs::exists(outcome.work / file.name)) << file.name;
    }
  }
  // Nothing but a dump is added to what the scenario laid out, and nothing
  // of it is taken away.
  std::set<std::string> allowed = outcome.preparedNames;
  // The two dump names are the only ones a run may add to what the scenario laid out.
  allowed.insert({"official_tempraw.bin", "official_fraw.bin"});
  const std::set<std::string> left = namesIn(outcome.work);
  for (const std::string& name : left) EXPECT_TRUE(allowed.contains(name)) << "left: " << name;
  for (const std::string& name : outcome.preparedNames) {
    // Catches a run that deleted or renamed something that was already there.
    EXPECT_TRUE(left.contains(name)) << "removed: " << name;
  }
  if (s.check) s.check(outcome.work);
  // Applied to every row, whatever else the row checks.
  checkSdkCalls(outcome.calls, result.status);
}

// Unscripted, the simulator is a camera streaming 25 frames a second on its
// own thread: about 75 of them fall within the wait.
TEST(FreeRunningCamera, FramesAnnouncedDuringTheWaitAreCounted) {
  // An empty script leaves the simulator free-running, and fps is not set to 0 here.
  const Outcome outcome =
      runScenario({.name = "free_running_camera", .libraries = {kThermal, kCore}});
  EXPECT_EQ(outcome.run.status, 0);
  const auto at = outcome.run.out.find("frames=");
  ASSERT_NE(at, std::string::npos) << outcome.run.out;
  // Seven characters skip "frames="; stoi then reads the number that follows.
  const int frames = std::stoi(outcome.run.out.substr(at + 7));
  // About 75 frames at 25 a second over the three-second wait; the 60 to 80 bounds leave room for
  // timing jitter.
  EXPECT_GE(frames, 60);
  EXPECT_LE(frames, 80);
  checkSdkCalls(outcome.calls, 0);
}

// A request for help or the version is answered instead of a run: the
// camera's libraries are not even loaded, and a saved dump stays as it was.
TEST(CaptureRequests, HelpAndVersionAnswerWithoutARun) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> outHolds;
  } requests[] = {
      {{"--help"},
       {"usage: thermal-capture", "official_tempraw.bin", "official_fraw.bin", "Exit status: 0",
        "docs/thermal-capture.md"}},
      {{"-h"}, {"usage: thermal-capture"}},
      {{"/?"}, {"usage: thermal-capture"}},
      {{"anything", "--help"}, {"usage: thermal-capture"}},
      {{"--version"}, {std::string("thermal-capture ") + THERMAL_VERSION + kLineEnd}},
  };
  // Every request reuses the run name "request", so each one first removes the previous request's
  // folder.
  for (const auto& r : requests) {
    // Labels any failure with the request's first argument.
    SCOPED_TRACE(r.args.front());
    const Outcome outcome =
        runScenario({.name = "request",
                     .script = "fps=0",
                     .libraries = {kThermal, kCore},
                     .args = r.args,
                     .prepare = [](const fs::path& work) {
                       writeFile(work / "official_tempraw.bin", "from an earlier run");
                     }});
    // A request for help or the version succeeds, writes nothing to standard error, makes no SDK
    // call, and leaves the working directory exactly as prepared.
    EXPECT_EQ(outcome.run.status, 0);
    EXPECT_EQ(outcome.run.err, "");
    for (const std::string& text : r.outHolds) {
      EXPECT_NE(outcome.run.out.find(text), std::string::npos) << text << " in\n"
                                                               << outcome.run.out;
    }
    EXPECT_TRUE(outcome.calls.empty()) << "the SDK was called: " << outcome.calls.front().what;
    EXPECT_EQ(namesIn(outcome.work), outcome.preparedNames);
    EXPECT_EQ(readFile(outcome.work / "official_tempraw.bin"), "from an earlier run");
  }
}

// Names each test after its row; gtest accepts only letters, digits and underscores here, which
// every row name, including the absent_ ones built from entry points, keeps.
INSTANTIATE_TEST_SUITE_P(Table, Scenarios, testing::ValuesIn(scenarios()),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return info.param.name;
                         });

}  // namespace
