// The command line as every program reads it: the option list of a help
// text, made from the same rows the command line is read with, and the
// refusals of the shared rules, each against a program's own table.

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frame/options.h"
#include "record/options.h"
#include "tests/option_help.h"

namespace {

Option row(std::string_view name, std::string value, std::string help) {
  return {name, std::move(value), std::move(help), nullptr};
}

TEST(OptionList, NamesThenHelpInOneColumn) {
  const struct {
    const char* what;
    std::vector<Option> rows;
    const char* text;
  } cases[] = {
      {"flags and values share a column two past the widest",
       {row("--frames", "N", "stop after N"), row("--force", "", "replace"), kHelpOption},
       "  --frames N  stop after N\n"
       "  --force     replace\n"
       "  --help      this text\n"},
      {"a help's later lines stand in the column",
       {row("--kind", "WORD", "the first line\nthe second"), row("--json", "", "one")},
       "  --kind WORD  the first line\n"
       "               the second\n"
       "  --json       one\n"},
      {"an option without help shares the line of the one before",
       {row("--width", "N", "geometry"), row("--height", "N", ""), row("--json", "", "one")},
       "  --width N --height N  geometry\n"
       "  --json                one\n"},
      {"a name and value wider than the column are followed by two spaces",
       {row("--limits", "LIMITS.json", "judges"),
        row("--response-within", "LOW:HIGH", "within\nthe median")},
       "  --limits LIMITS.json  judges\n"
       "  --response-within LOW:HIGH  within\n"
       "                        the median\n"},
      {"the options every program reads itself",
       {kHelpOption, kVersionOption, kEndOfOptions},
       "  --help     this text\n"
       "  --version  the version\n"
       "  --         ends the options\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(optionList(c.rows), c.text) << c.what;
  }
}

enum class Program { record, frame };

// What `program` makes of `args`: its command line read in process, as its
// main reads it.
Result<Request> read(Program program, const std::vector<std::string>& args) {
  std::vector<std::string> words = {program == Program::record ? "thermal-record"
                                                               : "thermal-frame"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  if (program == Program::record) {
    thermal_record::Options options;
    return thermal_record::parseOptions(argc, argv.data(), options);
  }
  thermal_frame::Options options;
  return thermal_frame::parseOptions(argc, argv.data(), options);
}

TEST(CommandLine, RefusalsNameTheOptionAndItsSlip) {
  using enum Program;
  const struct {
    Program program;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      // Option values that are options, or nothing.
      {frame, {"temp.bin", "--png", "--zoom", "4"}, "--png needs a value, not the option '--zoom'"},
      {frame, {"temp.bin", "--png="}, "--png needs a value"},
      {frame, {"temp.bin", "--csv"}, "--csv needs a value"},
      {record, {"out.npy", "--frames"}, "--frames needs a value"},
      {record,
       {"out.npy", "--frames", "--force"},
       "--frames needs a value, not the option '--force'"},
      {record, {"out.npy", "--force=yes"}, "--force takes no value"},
      {frame, {"temp.bin", "--help=yes"}, "--help takes no value"},
      {frame, {"temp.bin", "--colour", "gray"}, "unknown option --colour (see --help)"},
      {frame, {"temp.bin", "--bogus"}, "unknown option --bogus (see --help)"},
      {record, {"out.npy", "--fps", "5"}, "unknown option --fps (see --help)"},
      // A slip names the option it most likely stands for: the nearest, or
      // the one it begins; none when two are as near. Each program by its own
      // options: --frame is one of thermal-frame's and a slip in thermal-record.
      {frame, {"temp.bin", "--scal", "2"}, "unknown option --scal; did you mean --scale?"},
      {frame, {"temp.bin", "--cvs=out.csv"}, "unknown option --cvs; did you mean --csv?"},
      {frame,
       {"temp.bin", "--html-fr", "3"},
       "unknown option --html-fr; did you mean --html-frames?"},
      {frame, {"temp.bin", "--hlep"}, "unknown option --hlep; did you mean --help?"},
      {frame, {"temp.bin", "--frames", "2"}, "unknown option --frames; did you mean --frame?"},
      {frame, {"temp.bin", "--how"}, "unknown option --how (see --help)"},  // --show or --hot
      {record, {"out.npy", "--frame", "5"}, "unknown option --frame; did you mean --frames?"},
      {record, {"out.npy", "--chanel=2"}, "unknown option --chanel; did you mean --channel?"},
      {record, {"out.npy", "--froce"}, "unknown option --froce; did you mean --force?"},
      {record, {"out.npy", "--sec", "3"}, "unknown option --sec; did you mean --seconds?"},
      {record, {"out.npy", "--verison"}, "unknown option --verison; did you mean --version?"},
      // One operand; after "--" even a word of dashes is one.
      {frame, {"--", "temp.bin", "--png"}, "one FILE only; '--png' is a second"},
      {record, {"out.npy", "more.npy"}, "one OUT.npy only; 'more.npy' is a second"},
      // A long option given one dash is no file name, before or after the
      // operand.
      {frame, {"temp.bin", "-png", "out.png"}, "unknown option -png; did you mean --png?"},
      {frame, {"-png", "out.png", "temp.bin"}, "unknown option -png; did you mean --png?"},
      {frame, {"temp.bin", "-csv=out.csv"}, "unknown option -csv; did you mean --csv?"},
      {frame, {"temp.bin", "-zom", "4"}, "unknown option -zom; did you mean --zoom?"},
      {frame, {"temp.bin", "-q"}, "unknown option -q (see --help)"},
      {record, {"out.npy", "-frames", "5"}, "unknown option -frames; did you mean --frames?"},
      {record, {"-force", "out.npy"}, "unknown option -force; did you mean --force?"},
      {record, {"-version"}, "unknown option -version; did you mean --version?"},
      // The rows both programs take refuse in the same words.
      {frame, {"temp.bin", "--kind", "rgb"}, "--kind takes temp or fraw, not 'rgb'"},
      {record, {"out.npy", "--kind", "rgb"}, "--kind takes temp or fraw, not 'rgb'"},
      {frame, {"temp.bin", "--scale", "0"}, "--scale takes a number above 0, not '0'"},
      {frame, {"temp.bin", "--scale", "x"}, "--scale takes a number above 0, not 'x'"},
      {record, {"--live", "--scale", "0"}, "--scale takes a number above 0, not '0'"},
      {record, {"--live", "--scale", "x"}, "--scale takes a number above 0, not 'x'"},
      // The history: a run is logged under a camera's serial; --history
      // reports runs, with none of a FILE's options, and picks them by names
      // and times checked before any work.
      {frame,
       {"temp.bin", "--log", "h.db"},
       "--log needs --camera SERIAL: a run without a serial is no record"},
      {frame, {"temp.bin", "--camera", "C1"}, "--camera needs --log or --history"},
      {frame, {"temp.bin", "--station", "bench"}, "--station needs --log or --history"},
      {frame, {"temp.bin", "--since", "2026-12-14"}, "--since picks runs of --history"},
      {frame,
       {"temp.bin", "--log", "h.db", "--camera", "C1", "--until", "2026-12-14"},
       "--until picks runs of --history; --log records one"},
      {frame,
       {"temp.bin", "--log", "h.db", "--camera", "C\x01"},
       "--camera SERIAL 'C\\x01' holds a control character"},
      {frame,
       {"temp.bin", "--log", "h.db", "--camera", "C1", "--station", "a\tb"},
       "--station NAME 'a\\x09b' holds a control character"},
      {frame,
       {"temp.bin", "--log", "h.db", "--camera", std::string(129, 'c')},
       "--camera SERIAL is 129 bytes; at most 128"},
      {frame,
       {"--history", "h.db", "temp.bin"},
       "--history reports runs; it takes no FILE ('temp.bin')"},
      {frame,
       {"--history", "h.db", "--log", "h.db", "--camera", "C1"},
       "--log records a run; --history reports runs: give one of them"},
      {frame,
       {"--history", "h.db", "--png", "out.png"},
       "--png draws a frame; --history reports runs"},
      {frame,
       {"--history", "h.db", "--defects", "map.csv"},
       "--defects maps a frame's bad pixels; --history reports runs"},
      {frame,
       {"--history", "h.db", "--hot", "hot.npy", "--targets", "20:40"},
       "--hot reads a hot recording; --history reports runs"},
      {frame,
       {"--history", "h.db", "--edge", "auto"},
       "--edge measures an edge's sharpness; --history reports runs"},
      {frame,
       {"f.npy", "--edge", "1,2,3,x"},
       "--edge takes X,Y,W,H (a box in pixels) or auto, not '1,2,3,x'"},
      {frame,
       {"--history", "h.db", "--zoom", "2"},
       "--zoom is about a FILE; --history reports runs"},
      {frame,
       {"--history", "h.db", "--html", "-"},
       "--html takes a file name; the page is not written to standard output"},
      {frame,
       {"--history", "h.db", "--limits", "-"},
       "--limits takes a file name, not standard input"},
      {frame,
       {"--history", "h.db", "--since", "2026-02-29"},
       "--since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.mmm]][Z] (UTC), not '2026-02-29'"},
      {frame,
       {"--history", "h.db", "--until", "2026-12-14T24:00"},
       "--until takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.mmm]][Z] (UTC), not '2026-12-14T24:00'"},
      {frame,
       {"--history", "h.db", "--until", "2026-12-14T09:30:00.5Z"},
       "--until takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.mmm]][Z] (UTC), not "
       "'2026-12-14T09:30:00.5Z'"},
      {frame,
       {"--history", "h.db", "--since", "14.12.2026"},
       "--since takes YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS[.mmm]][Z] (UTC), not '14.12.2026'"},
      {frame,
       {"--history", "h.db", "--since", "2026-12-14T09:31", "--until", "2026-12-14T09:30"},
       "--since is after --until: no run is between"},
  };
  for (const auto& c : cases) {
    const Result<Request> request = read(c.program, c.args);
    if (request) {
      ADD_FAILURE() << "taken: " << c.message;
      continue;
    }
    EXPECT_EQ(request.error(), c.message);
  }
}

// What --since and --until keep of a time: the first and the last moment it
// stands for, as the history stores times, so that a day, a minute or a
// second given is included whole; the leap day only in a leap year.
TEST(CommandLine, HistoryTimesSpanWhatTheyName) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> since, until;
  } cases[] = {
      {{"--since", "2026-12-14"}, "2026-12-14T00:00:00.000Z", {}},
      {{"--until", "2026-12-14"}, {}, "2026-12-14T23:59:59.999Z"},
      {{"--since", "2026-12-14T09:30", "--until", "2026-12-14T09:30Z"},
       "2026-12-14T09:30:00.000Z",
       "2026-12-14T09:30:59.999Z"},
      {{"--since", "2026-12-14T09:30:15Z", "--until", "2026-12-14T09:30:15"},
       "2026-12-14T09:30:15.000Z",
       "2026-12-14T09:30:15.999Z"},
      {{"--since", "2026-12-14T09:30:15.125", "--until", "2026-12-14T09:30:15.125Z"},
       "2026-12-14T09:30:15.125Z",
       "2026-12-14T09:30:15.125Z"},
      {{"--since", "2024-02-29", "--until", "2000-02-29"}, {}, {}},  // refused: since after until
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = {"thermal-frame", "--history", "h.db"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    thermal_frame::Options options;
    const Result<Request> request =
        thermal_frame::parseOptions(static_cast<int>(argv.size()), argv.data(), options);
    if (!c.since && !c.until) {
      EXPECT_FALSE(request) << c.args[1];
      continue;
    }
    ASSERT_TRUE(request) << request.error();
    EXPECT_EQ(options.since, c.since) << c.args[1];
    EXPECT_EQ(options.until, c.until) << c.args[1];
  }
}

// Each program's --help lists every option of its table, once, and the ones
// the shared rules read themselves.
TEST(ProgramOptions, HelpNamesEveryOptionOnce) {
  thermal_record::Options record;
  thermal_frame::Options frame;
  const Option* const recordOwn[] = {&kHelpOption, &kVersionOption};
  const Option* const frameOwn[] = {&kHelpOption, &kVersionOption, &kEndOfOptions};
  const struct {
    const char* program;
    std::string help;
    std::multiset<std::string> options;
  } cases[] = {
      {"thermal-record", thermal_record::usage(),
       optionNames(thermal_record::optionRows(record), recordOwn)},
      {"thermal-frame", thermal_frame::usage(),
       optionNames(thermal_frame::optionRows(frame), frameOwn)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(optionsListed(c.help), c.options) << c.program;
  }
}

}  // namespace
