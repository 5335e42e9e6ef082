#include "cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "cli/text.h"

namespace {

struct Applied {
  const Option* option;  // null for an operand
  std::string value;
};

bool isHelp(const std::string& arg) {
  return arg == "-h" || arg == "--help";
}

// The fewest single-letter insertions, deletions, substitutions and swaps of
// neighbours that turn `a` into `b`: a slip of one finger costs one.
std::size_t editDistance(std::string_view a, std::string_view b) {
  // Three rows of the table: two back, one back and the one being filled.
  std::vector<std::size_t> before(b.size() + 1), last(b.size() + 1), row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) last[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        row[j] = std::min(row[j], before[j - 2] + 1);
      }
    }
    before.swap(last);
    last.swap(row);
  }
  return last[b.size()];
}

// The option `name` (not one of `options`) most likely stands for: the one
// it begins (a shortened name: "--sec" is --seconds, not --nuc two slips
// away), or else the one nearest to it, at most two slips away and fewer
// than its own letters; nothing when that is not a single option.
std::string_view nearestOption(std::string_view name, std::span<const Option> options) {
  std::vector<std::string_view> names = {"--help", "--version"};
  for (const Option& o : options) names.push_back(o.name);
  const std::size_t letters = name.size() - 2;  // without the dashes
  std::size_t best = std::min<std::size_t>(3, letters);
  std::string_view nearest, begun;
  int nearestCount = 0, begunCount = 0;
  for (const std::string_view candidate : names) {
    const std::size_t distance = editDistance(name, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
      nearestCount = 1;
    } else if (distance == best && nearestCount > 0) {
      ++nearestCount;
    }
    if (candidate.starts_with(name)) {
      begun = candidate;
      ++begunCount;
    }
  }
  if (begunCount == 1) return begun;
  if (nearestCount == 1) return nearest;
  return {};
}

// "--name VALUE", or a flag's "--name".
std::string nameAndValue(const Option& option) {
  std::string text(option.name);
  if (option.takesValue()) text += " " + option.value;
  return text;
}

}  // namespace

const Option kHelpOption{"--help", "", "this text", nullptr};
const Option kVersionOption{"--version", "", "the version", nullptr};
const Option kEndOfOptions{"--", "", "ends the options", nullptr};

std::string optionList(std::span<const Option> options) {
  // Each line's names, with the help they share.
  std::vector<std::pair<std::string, std::string_view>> lines;
  for (const Option& o : options) {
    if (o.help.empty() && !lines.empty()) {
      lines.back().first += " " + nameAndValue(o);
    } else {
      lines.emplace_back(nameAndValue(o), o.help);
    }
  }
  std::size_t width = 0;
  for (const auto& [names, help] : lines) {
    if (names.size() <= kHelpNameWidth) width = std::max(width, names.size());
  }
  const std::string indent(2 + width + 2, ' ');
  std::string text;
  for (const auto& [names, help] : lines) {
    text += "  " + names + std::string(names.size() < width ? width - names.size() : 0, ' ') + "  ";
    for (std::size_t start = 0; start <= help.size();) {
      const std::size_t end = std::min(help.find('\n', start), help.size());
      if (start > 0) text += indent;
      text += std::string(help.substr(start, end - start)) + "\n";
      start = end + 1;
    }
  }
  return text;
}

Result<Request> parseCommandLine(int argc, char** argv, std::span<const Option> options,
                                 const std::function<Result<>(const std::string&)>& operand) {
  // Split first: a help request anywhere wins over a mistake elsewhere.
  std::vector<Applied> applied;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && isHelp(arg)) return Request::help;
    if (!optionsEnded && arg == "--version") return Request::version;
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      // A long option given one dash ("-png"), or a short one these programs
      // do not have: refused, so that its value is not taken for a file.
      const std::string name = arg.substr(0, arg.find('='));
      const std::string_view nearest = nearestOption("-" + name, options);
      if (nearest.empty()) return Error{"unknown option " + name + " (see --help)"};
      return Error{"unknown option " + name + "; did you mean " + std::string(nearest) + "?"};
    }
    if (optionsEnded || !arg.starts_with("--")) {
      applied.push_back({nullptr, arg});
      continue;
    }
    const auto equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const Option* option = nullptr;
    for (const Option& o : options) {
      if (o.name == name) option = &o;
    }
    if (option == nullptr) {
      if (name == "--help" || name == "--version") return Error{name + " takes no value"};
      const std::string_view nearest = nearestOption(name, options);
      if (nearest.empty()) return Error{"unknown option " + name + " (see --help)"};
      return Error{"unknown option " + name + "; did you mean " + std::string(nearest) + "?"};
    }
    if (!option->takesValue()) {
      if (equals != std::string::npos) return Error{name + " takes no value"};
      applied.push_back({option, {}});
      continue;
    }
    std::string value;
    if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else if (i + 1 < argc) {
      value = argv[++i];
    }
    if (value.empty()) return Error{name + " needs a value"};
    if (value.starts_with("--")) {
      return Error{name + " needs a value, not the option '" + value + "'"};
    }
    applied.push_back({option, value});
  }
  for (const Applied& a : applied) {
    const Result<> done = a.option != nullptr ? a.option->apply(a.value) : operand(a.value);
    if (!done) return Error{done.error()};
  }
  return Request::run;
}

std::optional<int> answerBeforeRun(const Result<Request>& request, std::string_view program,
                                   std::string (*usage)()) {
  if (!request) return failWith(program, 2, request.error());
  if (*request == Request::help) {
    const std::string text = usage();
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (*request == Request::version) {
    std::printf("%.*s %s\n", static_cast<int>(program.size()), program.data(), THERMAL_VERSION);
  } else {
    return std::nullopt;
  }
  return 0;
}

int failWith(std::string_view program, int status, const std::string& message) {
  std::fflush(stdout);
  tell(program, message);
  return status;
}

void tell(std::string_view program, const std::string& message) {
  std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
               printable(message).c_str());
}

std::optional<long long> parseWhole(const std::string& text, long long low, long long high) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high) return {};
  return value;
}

std::optional<double> parseDecimal(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value)) return {};
  return value;
}

std::string existsWithoutForce(const std::string& path) {
  return path + " exists; --force replaces it";
}

std::function<Result<>(const std::string&)> oneOperand(std::string& into, std::string name) {
  return [&into, name = std::move(name)](const std::string& value) -> Result<> {
    if (!into.empty()) return Error{"one " + name + " only; '" + value + "' is a second"};
    into = value;
    return {};
  };
}
