// Command lines as the programs here read them: "--name value" or
// "--name=value", flags without a value, operands, and "--" ending the
// options. One rule for every program, so that a value that is really the
// next option ("--png --zoom 4") is never taken for a file name; -h, --help
// and --version mean the same everywhere.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

// One option and what it does: each carries its own action, so no option can
// fall through to another's.
struct Option {
  std::string_view name;  // with its dashes: "--zoom"
  bool takesValue;
  std::function<Result<>(const std::string& value)> apply;  // value empty for a flag
};

// What a command line asks of the program.
enum class Request { run, help, version };

// Applies argv[1..] to `options` and `operand`. Refused, with one line: an
// unknown option, named before its value is looked at, with the one of
// `options` (or --help, --version) it is a slip of when one is close; a value
// that is empty or starts with "--" (except a lone "-"), naming the option; a
// flag given "=value"; whatever an action refuses. -h, --help and --version are taken
// before anything else is applied.
Result<Request> parseCommandLine(int argc, char** argv, std::span<const Option> options,
                                 const std::function<Result<>(const std::string&)>& operand);

// Prints what a help or version request asks for: `usage`, or
// "PROGRAM VERSION", to standard output.
void printRequested(Request request, std::string_view program, std::string_view usage);

// The refusal of an output that would replace an existing file unasked.
std::string existsWithoutForce(const std::string& path);

// Says `message` on standard error as "PROGRAM: MESSAGE", its control
// characters escaped, and yields `status` for main to return.
int failWith(std::string_view program, int status, const std::string& message);

// Strict numbers: the whole text, in range, or nothing.
std::optional<long long> parseWhole(const std::string& text, long long low, long long high);
std::optional<double> parseDecimal(const std::string& text);  // finite
