// What a program's --help lists, for the tests that hold it against the
// program's own table of options.
#pragma once

#include <set>
#include <span>
#include <sstream>
#include <string>

#include "cli/command_line.h"

// Every "--name" on the left of a help's option list ("  --width N --height
// N  frame geometry"), as often as it stands there.
inline std::multiset<std::string> optionsListed(const std::string& help) {
  std::multiset<std::string> names;
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  --")) continue;
    std::istringstream left(line.substr(2, line.find("  ", 2) - 2));
    for (std::string word; left >> word;) {
      if (word.starts_with("--")) names.insert(word);
    }
  }
  return names;
}

// The names of `options` and of the options every program reads itself
// (`extra`), once each.
inline std::multiset<std::string> optionNames(std::span<const Option> options,
                                              std::span<const Option* const> extra) {
  std::multiset<std::string> names;
  for (const Option& o : options) names.emplace(o.name);
  for (const Option* o : extra) names.emplace(o->name);
  return names;
}
