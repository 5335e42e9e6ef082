/*
 * Splits a command line into options and operands by a table of rules, and parses numbers
 * strictly. splitArguments walks argv once, appending to `out` in order, and stops at the first
 * misuse, so `out` then holds what was split before it. parseWhole and parseDecimal accept only
 * text that strtoll or strtod consume whole, with no errno set.
 */
#include "cli/arguments.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool splitArguments(int argc, char** argv, std::span<const OptionRule> rules,
                    std::vector<Argument>& out, std::string& error) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Only the first "--" ends the options; a later one is an operand.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" or a single-dash word such as "-x" is an operand.
    if (optionsEnded || !arg.starts_with("--")) {
      out.push_back({false, {}, arg});
      continue;
    }
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionRule* rule = nullptr;
    // With two rules of one name, the last one is used.
    for (const OptionRule& s : rules) {
      if (s.name == name) rule = &s;
    }
    if (rule == nullptr) {
      error = "unknown option " + name + " (see --help)";
      return false;
    }
    if (!rule->takesValue) {
      if (equals != std::string::npos) {
        error = name + " takes no value";
        return false;
      }
      out.push_back({true, name, {}});
      continue;
    }
    std::string value;
    // "--name=" gives an empty value, which is refused below instead of taking the next argument.
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      // The next argument is taken whatever it is; the checks below refuse it when it is empty or
      // an option.
      value = argv[++i];
    }
    if (value.empty()) {
      error = name + " needs a value";
      return false;
    }
    if (value.starts_with("--")) {
      error = name + " needs a value, not the option '" + value + "'";
      return false;
    }
    out.push_back({true, name, value});
  }
  return true;
}

bool parseWhole(const std::string& text, long long low, long long high, long long& out) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // errno catches values beyond long long; since strtoll skips leading spaces, " 5" is accepted,
  // while "12x" stops at the x and is refused.
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) return false;
  out = value;
  return true;
}

bool parseDecimal(const std::string& text, double& out) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // strtod reads "inf" and "nan", which std::isfinite then refuses.
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value)) return false;
  out = value;
  return true;
}
