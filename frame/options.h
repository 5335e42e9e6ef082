// thermal-frame's command line: the options, their values and every check
// between them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/command_line.h"
#include "formats/sample_kind.h"
#include "frame/analysis/defects.h"
#include "frame/analysis/edge.h"
#include "frame/analysis/frame.h"
#include "frame/analysis/response.h"
#include "page/html_page.h"
#include "sdk/frame_format.h"

namespace thermal_frame {

constexpr std::string_view kProgram = "thermal-frame";

// What --png and --csv show of a recording.
enum class Show { mean, noise, frame };

struct Options {
  std::string file;
  std::optional<SampleKind> kind;  // none: a dump's kind by its size
  int width = kFrameWidth, height = kFrameHeight;
  Units units;
  std::string png, csv, html;  // "-": standard output (--png and --csv)
  std::string defects;         // the bad-pixel map (--defects); "-": standard output
  DefectRules defectRules;
  // Two recordings of a blackbody: FILE the cold one, --hot the hot one, at
  // --targets T1:T2 degrees; --nuc-out the correction table.
  std::string hot, nucOut;
  std::string nuc;  // a correction table applied to every sample before everything
  std::optional<std::pair<double, double>> targets;
  ResponseRules responseRules;
  long long htmlFrames = 300;
  Colormap map = kDefaultPalette;
  std::optional<std::pair<double, double>> range;  // --range LO:HI
  int zoom = kFitWindow;                           // --zoom; kFitWindow: not given
  std::optional<long long> frame;                  // one frame of a recording
  std::optional<Show> show;
  bool json = false;
  bool force = false;  // --nuc-out may replace an existing table
  std::string limits;  // a file of bounds on the report's figures: the run's verdict
  // --edge: the sharpness of the edge in a box, or (auto, no box) of the
  // frame's strongest edge.
  struct Edge {
    std::optional<EdgeBox> box;
  };
  std::optional<Edge> edge;
  // The station's history: --log stores the run in DB (an SQLite file or a
  // PostgreSQL URL) as the camera `camera`'s, at `station` (default: the
  // host's name); --history reads DB's runs back instead of a FILE, picked by
  // camera, station and time (since and until as stored: UTC, ISO 8601 with
  // milliseconds, both included).
  std::string log, camera;
  std::optional<std::string> station;
  std::string history;
  std::optional<std::string> since, until;
};

// Every option: its name, value, help and what it does to `options`. The
// help lists them all.
std::vector<Option> optionRows(Options& options);

std::string usage();

// Reads the command line into `options`, with every check between options.
Result<Request> parseOptions(int argc, char** argv, Options& options);

// The outputs a run writes to files, with their options' names.
struct Output {
  std::string_view option;
  const std::string& path;
};
std::vector<Output> fileOutputs(const Options& options);

// Whether an output goes to standard output ("-"), which then has no room for
// the report.
bool writesToStandardOutput(const Options& options);

// Why an output could not be written: "cannot write PATH: REASON".
std::string cannotWrite(const std::string& path, int error);

// That no output is the input or another output, whatever their spelling.
Result<> checkOutputs(const Options& options);

// That no output is `read`, a file the run reads besides its input (`what`
// names it in the message), when it exists.
Result<> checkOutputsAgainst(const Options& options, const std::string& read,
                             const std::string& what);

}  // namespace thermal_frame
