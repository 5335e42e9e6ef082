/*
 * Actions and rows for options several programs share. Each action is a lambda that holds a
 * reference to the caller's field, so that field must outlive the parse. A refused value returns
 * before the field is written, so the field keeps its earlier value. kindOption hands the kind to
 * a callback rather than a field.
 */
#include "cli/option_rows.h"

#include <utility>

OptionAction setsFlag(bool& field) {
  return [&field](const std::string&) -> Result<> {
    field = true;
    return {};
  };
}

OptionAction storesText(std::string& field) {
  return [&field](const std::string& value) -> Result<> {
    field = value;
    return {};
  };
}

OptionAction storesAboveZero(double& field, std::string_view option) {
  return [&field, option](const std::string& value) -> Result<> {
    // No number, "0" and "-2" are all refused. For example, "--scale 0" is refused as "--scale
    // takes a number above 0, not '0'".
    const auto n = parseDecimal(value);
    if (!n || *n <= 0) {
      return Error{std::string(option) + " takes a number above 0, not '" + value + "'"};
    }
    field = *n;
    return {};
  };
}

Option kindOption(std::string help, std::function<void(SampleKind)> into) {
  // The help's value and the refusal's list both come from sampleKindWords, joined by "|" and by "
  // or ", so a new kind shows up in both.
  return {"--kind", sampleKindWords("|"), std::move(help),
          [into = std::move(into)](const std::string& value) -> Result<> {
            const auto kind = sampleKindOfWord(value);
            if (!kind) {
              return Error{"--kind takes " + sampleKindWords(" or ") + ", not '" + value + "'"};
            }
            into(*kind);
            return {};
          }};
}

Option scaleOption(std::string help, double& scale) {
  return {"--scale", "S", std::move(help), storesAboveZero(scale, "--scale")};
}

Option unitOption(std::string help, std::string& name) {
  return {"--unit", "TEXT", std::move(help), storesText(name)};
}
