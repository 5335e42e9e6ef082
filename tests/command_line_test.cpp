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
