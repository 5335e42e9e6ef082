// Command lines as the programs here read them: "--name value" or
// "--name=value", flags without a value, operands, and "--" ending the
// options. One rule for every program, so that a value that is really the
// next option ("--png --zoom 4") is never taken for a file name; -h, --help
// and --version mean the same everywhere.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

// One option: its name, what it takes, what the help says of it and what it
// does. Each carries its own action, so no option can fall through to
// another's; the help is made of the same rows, so it lists every option the
// program takes.
struct Option {
  std::string_view name;  // with its dashes: "--zoom"
  std::string value;      // the value's name in the help: "N"; empty for a flag
  // What the help says of it, its lines apart by '\n'; or nothing: then it is
  // listed on the line of the option before, whose text says what both do
  // ("--width N --height N").
  std::string help;
  std::function<Result<>(const std::string& value)> apply;  // value empty for a flag
  bool takesValue() const { return !value.empty(); }
};

// The options parseCommandLine reads itself, as a help lists them.
extern const Option kHelpOption, kVersionOption, kEndOfOptions;

// The option list of a help text: a line per option (or pair), two spaces in,
// its name and value, then its help's lines in a column two spaces past the
// longest name and value of at most kHelpNameWidth letters; a longer one is
// followed by just two spaces.
constexpr std::size_t kHelpNameWidth = 20;
std::string optionList(std::span<const Option> options);

// What a command line asks of the program.
enum class Request { run, help, version };

// Applies argv[1..] to `options` and `operand`. Refused, with one line: an
// unknown option, named before its value is looked at, with the one of
// `options` (or --help, --version) it is a slip of when one is close; any word
// of one dash but "-h" and "-" (a long option given one dash is named with its
// two); a value that is empty or starts with "--" (except a lone "-"), naming
// the option; a flag given "=value"; whatever an action refuses. -h, --help and
// --version are taken before anything else is applied.
Result<Request> parseCommandLine(int argc, char** argv, std::span<const Option> options,
                                 const std::function<Result<>(const std::string&)>& operand);

// The operand action of a program that takes one operand, stored in `into`;
// a second is refused, naming the operand as `name` does ("one FILE only").
std::function<Result<>(const std::string&)> oneOperand(std::string& into, std::string name);

// What a program does with its parsed command line before it runs: a refused
// one is said (as failWith does) for status 2, bad usage; a help or version
// request is answered on standard output (`usage()`, or "PROGRAM VERSION")
// for status 0. None: the program is to run.
std::optional<int> answerBeforeRun(const Result<Request>& request, std::string_view program,
                                   std::string (*usage)());

// The refusal of an output that would replace an existing file unasked.
std::string existsWithoutForce(const std::string& path);

// Says `message` on standard error as "PROGRAM: MESSAGE", its control
// characters escaped, and yields `status` for main to return.
int failWith(std::string_view program, int status, const std::string& message);

// Prints "PROGRAM: message" on standard error: a line about the run that
// does not stop it (a note, a warning).
void tell(std::string_view program, const std::string& message);

// Strict numbers: the whole text, in range, or nothing.
std::optional<long long> parseWhole(const std::string& text, long long low, long long high);
std::optional<double> parseDecimal(const std::string& text);  // finite
