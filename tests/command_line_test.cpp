// The option list of a help text, made from the same rows the command line is
// read with.

#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
