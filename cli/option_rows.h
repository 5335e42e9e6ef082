// Option rows and actions more than one program takes: each refusal worded
// once, each program's help its own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "cli/command_line.h"
#include "formats/sample_kind.h"

// What an option does with its value, as Option::apply takes it.
using OptionAction = std::function<Result<>(const std::string& value)>;

// A flag's action: sets `field`.
OptionAction setsFlag(bool& field);

// Stores the value as it is given.
OptionAction storesText(std::string& field);

// Stores a number above 0; anything else is refused naming `option`.
OptionAction storesAboveZero(double& field, std::string_view option);

// --kind temp|fraw: the kind of sample, given to `into`.
Option kindOption(std::string help, std::function<void(SampleKind)> into);

// --scale S: samples times S in the user's units, S above 0.
Option scaleOption(std::string help, double& scale);

// --unit TEXT: the name of the user's unit.
Option unitOption(std::string help, std::string& name);
