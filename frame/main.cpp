// thermal-frame: a saved frame or a recording as a report, a false-colour
// picture, a table and a page.

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/output.h"
#include "frame/history_outputs.h"
#include "frame/input.h"
#include "frame/limits.h"
#include "frame/log_run.h"
#include "frame/options.h"
#include "frame/outputs.h"
#include "platform/system.h"

using namespace thermal_frame;

// --history: a report, not a verdict; 2 when the history can't be read.
int runHistory(const Options& o) {
  const Result<> reported = reportHistory(o);
  return reported ? 0 : failWith(kProgram, 2, reported.error());
}

// A run over a FILE: its report, its outputs, its verdict against --limits
// and its place in the station's history with --log. Every check that needs
// no reading comes before the analysis.
int runFrame(const Options& o, std::vector<std::string> arguments) {
  if (const Result<> apart = checkOutputs(o); !apart) return failWith(kProgram, 2, apart.error());
  std::optional<LimitsFile> limits;
  if (!o.limits.empty()) {
    Result<LimitsFile> read = readLimitsFile(o.limits);
    if (!read) return failWith(kProgram, 2, read.error());
    limits = std::move(*read);
  }
  std::optional<RunLog> log;
  if (!o.log.empty()) {
    Result<RunLog> opened =
        RunLog::open(o, std::move(arguments), limits ? std::optional(limits->text) : std::nullopt);
    if (!opened) return failWith(kProgram, 2, opened.error());
    log.emplace(std::move(*opened));
  }

  const Result<Analysis> analysis = analyzeInput(o);
  if (!analysis) return failWith(kProgram, 2, analysis.error());
  for (const std::string& note : analysis->notes) tell(kProgram, note);

  // A verdict only where there are limits to judge by.
  const std::optional<Verdict> verdict =
      limits ? std::optional(judge(limits->limits, analysis->report, o.units)) : std::nullopt;
  if (const Result<> written = writeOutputs(o, *analysis, verdict, log ? &*log : nullptr);
      !written) {
    return failWith(kProgram, 2, written.error());
  }
  if (const Result<> out = standardOutputWritten(); !out) return failWith(kProgram, 2, out.error());
  // Everything is written; a figure out of its limits still fails the run.
  return verdict && !verdict->pass() ? 1 : 0;
}

int main(int argc, char** argv) {
  ignoreWriteSignals();
  prepareHeapForLargeFrames();
  Options o;
  if (const auto status = answerBeforeRun(parseOptions(argc, argv, o), kProgram, usage)) {
    return *status;
  }
  if (!o.history.empty()) return runHistory(o);
  return runFrame(o, std::vector<std::string>(argv + 1, argv + argc));
}
