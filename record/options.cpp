/*
 * Defines thermal-record's command line as a table of option rows whose actions write straight
 * into an Options, then checks what no single row can. optionRows binds each row to the Options it
 * is given, so usage builds its text from rows bound to a throwaway. parseOptions runs the rows
 * through parseCommandLine, then checks that --listen and the page-only options come with --live,
 * and derives the timing table's path. readNuc and checkOutputs read and test what the options
 * name.
 */
#include "record/options.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "cli/option_rows.h"
#include "cli/text.h"
#include "formats/file_kind.h"
#include "formats/timing_table.h"
#include "platform/files.h"
#include "record/recorder.h"
#include "sdk/frame_format.h"

namespace thermal_record {

namespace {

// Beyond these, a limit is a typing slip rather than a plan.
constexpr long long kMostFrames = 1'000'000'000'000LL;
constexpr double kMostSeconds = 1e9;

// A row that shapes the live page only: the option is noted in
// `pageOption`, which the checks after refuse without --live.
Option livePageOnly(Option row, std::string& pageOption) {
  // The row's own action runs first; only a value it accepts records the option's name, and a
  // later page-only option overwrites an earlier one, so the error names the last given.
  row.apply = [apply = std::move(row.apply), name = row.name,
               &pageOption](const std::string& value) -> Result<> {
    if (Result<> done = apply(value); !done) return done;
    pageOption = std::string(name);
    return {};
  };
  return row;
}

}  // namespace

// Each action captures o by reference, so the rows must not outlive it.
std::vector<Option> optionRows(Options& o) {
  const Options defaults;
  // Captured by copy in --channel's action, which runs after this function has returned.
  const std::string lastChannel = std::to_string(kChannelCount - 1);
  // "temperatures (<i4, default)": a kind by its NumPy type.
  const auto kindText = [&](SampleKind kind, const std::string& what) {
    return what + " (" + std::string(formatOf(kind).descr) +
           (kind == defaults.kind ? ", default" : "") + ")";
  };
  return {
      {"--frames", "N", "stop after N recorded frames",
       [&o](const std::string& value) -> Result<> {
         // The floor of 1 keeps out 0, which Options reads as no limit.
         const auto frames = parseWhole(value, 1, kMostFrames);
         if (!frames) return Error{"--frames takes a whole number above 0, not '" + value + "'"};
         o.frames = *frames;
         return {};
       }},
      {"--seconds", "S", "stop S seconds after the stream started (a decimal)",
       [&o](const std::string& value) -> Result<> {
         const auto seconds = parseDecimal(value);
         // Zero is refused because 0 means no limit in Options; the ceiling catches slips such as
         // 1e12.
         if (!seconds || *seconds <= 0 || *seconds > kMostSeconds) {
           return Error{"--seconds takes a number of seconds above 0, at most " +
                        number(kMostSeconds) + ", not '" + value + "'"};
         }
         o.seconds = *seconds;
         return {};
       }},
      {"--channel", "C",
       "channel 0 to " + lastChannel + " (default " + std::to_string(defaults.channel) + ")",
       [&o, lastChannel](const std::string& value) -> Result<> {
         const auto channel = parseWhole(value, 0, kChannelCount - 1);
         if (!channel)
           return Error{"--channel takes 0 to " + lastChannel + ", not '" + value + "'"};
         // The cast can't overflow: the value lies within 0 to kChannelCount - 1.
         o.channel = static_cast<int>(*channel);
         return {};
       }},
      kindOption(kindText(SampleKind::temperature, "temperatures") + " or " +
                     kindText(SampleKind::filteredRaw, "filtered raw counts"),
                 [&o](SampleKind kind) { o.kind = kind; }),
      {"--live", "",
       "serve the stream to a browser on this machine as it records;\nwithout OUT.npy it only "
       "shows it",
       setsFlag(o.live)},
      {"--listen", "HOST:PORT",
       "the live view's address (default " + live::ListenAddress{}.host +
           " and a port the\nsystem picks, as port 0 does)",
       [&o](const std::string& value) -> Result<> {
         Result<live::ListenAddress> at = live::parseListenAddress(value);
         if (!at) return Error{at.error()};
         o.listen = *at;
         return {};
       }},
      livePageOnly(scaleOption("the live page shows sample * S (S > 0; default " +
                                   number(defaults.units.scale) + ")",
                               o.units.scale),
                   o.pageOption),
      livePageOnly(unitOption("name of the unit the live page shows after values", o.units.name),
                   o.pageOption),
      livePageOnly({"--nuc", "TABLE.npz",
                    "the live page shows the frames corrected by this table\n(thermal-frame "
                    "--nuc-out) and marks its masked pixels;\nOUT.npy stays raw",
                    storesText(o.nuc)},
                   o.pageOption),
      {"--force", "",
       "replace an existing OUT.npy and OUT.csv, once the new\nrecording holds a frame",
       setsFlag(o.force)},
  };
}

std::string usage() {
  // The rows need an Options to bind to; only their names and help are read here.
  Options unused;
  std::vector<Option> listed = optionRows(unused);
  listed.push_back(kHelpOption);
  listed.push_back(kVersionOption);
  return "usage: thermal-record OUT.npy [options]\n"
         "       thermal-record --live [OUT.npy] [options]\n"
         "Records the camera's stream frame by frame: the frames to OUT.npy (NumPy, shape\n"
         "(frames, " +
         std::to_string(kFrameHeight) + ", " + std::to_string(kFrameWidth) +
         ")), the time of each to OUT.csv (frame,ms,announced).\n"
         "\n" +
         optionList(listed) +
         "\n"
         "Without --frames or --seconds it records until Ctrl+C. It also stops when the\n"
         "stream stalls: no new frame with data for " +
         std::to_string(kStallMs) +
         " ms.\n"
         "\n"
         "With --live, once it listens it prints the page's address on standard error:\n"
         "open it in a browser on this machine.\n"
         "\n"
         "Exit status: 0 recorded as asked; 1 the SDK could not be loaded; 2 bad usage,\n"
         "an output that exists or can't be created, an address --live can't listen\n"
         "on, or a --nuc table that can't be read or doesn't fit the camera's frames;\n"
         "3 ended early (stalled stream, no frame, a failed write), keeping every\n"
         "whole frame written before, or the summary could not be written to standard\n"
         "output.\n";
}

Result<Request> parseOptions(int argc, char** argv, Options& o) {
  const std::vector<Option> options = optionRows(o);
  const Result<Request> request =
      parseCommandLine(argc, argv, options, oneOperand(o.out, "OUT.npy"));
  // A failure, or any request but a run, returns before the checks between options.
  if (!request || *request != Request::run) return request;
  if (o.listen && !o.live) return Error{"--listen serves the live view: give --live too"};
  if (!o.pageOption.empty() && !o.live) {
    return Error{o.pageOption + " applies to the live page only: give --live too"};
  }
  // Without OUT.npy, --live alone shows the stream and csv stays empty; checkOutputs then checks
  // nothing.
  if (o.out.empty()) {
    if (o.live) return Request::run;  // shows only
    return Error{"no OUT.npy given (see --help)"};
  }
  // The timing table's path comes from OUT's; a name that doesn't fit gives none and is refused.
  const auto csv = timingTablePathOf(o.out);
  if (!csv) return Error{"OUT must be a file name ending in .npy, not '" + o.out + "'"};
  o.csv = *csv;
  return Request::run;
}

Result<std::optional<Correction>> readNuc(const Options& o) {
  // No --nuc: an empty optional, which is success, not an error.
  if (o.nuc.empty()) return std::optional<Correction>{};
  int error = 0;
  std::FILE* file = openRegularFile(o.nuc.c_str(), error);
  if (file == nullptr) return Error{"cannot read " + o.nuc + ": " + whyNotOpened(error)};
  Result<CorrectionTable> table = readCorrectionTable(file, regularFileSize(file), o.nuc);
  // Closed before the result is looked at, so failure and success alike release the file.
  std::fclose(file);
  if (!table) return Error{table.error()};
  // Checked against the kind being recorded and the camera's frame size, so a table for other
  // frames fails here.
  if (Result<> fits =
          checkTableFits(*table, o.nuc, o.kind, kFrameWidth, kFrameHeight, "the camera gives");
      !fits) {
    return Error{fits.error()};
  }
  return std::optional<Correction>(std::move(*table));
}

Result<> checkOutputs(const Options& o) {
  if (o.out.empty()) return {};
  // OUT.npy and then OUT.csv; the first that fails ends the check.
  for (const std::string* path : {&o.out, &o.csv}) {
    const EntryKind kind = entryKind(path->c_str());
    if (kind == EntryKind::none) continue;
    // Only a recording and its table are ever replaced, whatever --force
    // says: a file of another kind may be all there is of its own.
    const FileKindOf found = fileKindOf(*path);
    const FileKind own = path == &o.out ? FileKind::recording : FileKind::timingTable;
    // A file read as a kind other than its own is refused before --force is looked at, so the
    // error says what it is; empty, none and special fall through.
    if (kind == EntryKind::file && found.kind != own && found.kind != FileKind::empty &&
        found.kind != FileKind::none && found.kind != FileKind::special) {
      // other becomes "not" plus the expected kind's description; a known kind is named by its
      // own.
      const std::string what =
          found.kind == FileKind::other ? "not " + describe(own) : describe(found);
      return Error{*path + " is " + what +
                   "; --force replaces only a recording and its timing table"};
    }
    // Example: OUT.npy is an existing recording and --force is absent: refused here; with --force
    // it passes on to the check below.
    if (!o.force) return Error{existsWithoutForce(*path)};
    // A rename takes the place of a file or a link, and of nothing else.
    if (kind != EntryKind::file) {
      return Error{*path +
                   (kind == EntryKind::directory ? " is a directory" : " is not a regular file") +
                   "; --force replaces only files"};
    }
  }
  return {};
}

}  // namespace thermal_record
