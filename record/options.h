// thermal-record's command line: the options, their values and every check
// between them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/command_line.h"
#include "cli/units.h"
#include "formats/correction.h"
#include "formats/sample_kind.h"
#include "live/server.h"

namespace thermal_record {

constexpr std::string_view kProgram = "thermal-record";

struct Options {
  std::string out, csv;  // the recording and its timing table; none: --live only shows
  long long frames = 0;  // 0: no limit
  double seconds = 0;    // 0: no limit
  int channel = 0;
  SampleKind kind = SampleKind::temperature;
  bool force = false;
  bool live = false;
  std::optional<live::ListenAddress> listen;  // none: the default address
  Units units;                                // how the live page shows samples
  std::string nuc;                            // the live page's correction table; none: raw
  std::string pageOption;                     // the last option given that only the live page takes
};

// Every option: its name, value, help and what it does to `options`. The
// help lists them all.
std::vector<Option> optionRows(Options& options);

// The usage text, for --help.
std::string usage();

// Reads the command line into `options`.
Result<Request> parseOptions(int argc, char** argv, Options& options);

// The correction table of --nuc (none without it), read whole and checked
// against the camera's frames of the kind recorded, before anything is
// created.
Result<std::optional<Correction>> readNuc(const Options& options);

// Whether the outputs may be written: an existing OUT.npy or OUT.csv needs
// --force, and even then only a file or a link is replaced. Checked before
// anything is loaded or created, so a typo can't cost a recording.
Result<> checkOutputs(const Options& options);

}  // namespace thermal_record
