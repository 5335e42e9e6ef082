// Command lines as the programs here read them: "--name value" or
// "--name=value", flags without a value, operands, and "--" ending the
// options. One rule for every program, so that a value that is really the
// next option ("--png --zoom 4") is never taken for a file name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct OptionRule {
  std::string_view name;  // with its dashes: "--zoom"
  bool takesValue;
};

struct Argument {
  bool isOption;
  std::string name;   // the option, for an option
  std::string value;  // the option's value, or the operand
};

// Splits argv[1..] by `rules`. On bad usage yields false with one line in
// `error`: an unknown option is named as such before its value is looked at;
// a value that is empty or starts with "--" (except a lone "-") is refused,
// naming the option; a flag given "=value" is refused.
bool splitArguments(int argc, char** argv, std::span<const OptionRule> rules,
                    std::vector<Argument>& out, std::string& error);

// Strict numbers: the whole text, in range, or false.
bool parseWhole(const std::string& text, long long low, long long high, long long& out);
bool parseDecimal(const std::string& text, double& out);  // finite
