// Values in the user's units: what --scale, --offset and --unit make of a
// sample, for the programs that show samples.
#pragma once

#include <string>

// Values in the user's units: sample * scale + offset.
struct Units {
  double scale = 1;
  double offset = 0;
  std::string name;
  // A sample (or a mean of samples) in the user's units.
  double of(double sample) const { return sample * scale + offset; }
  // A difference or a spread of samples (a noise, a standard deviation).
  double spread(double samples) const { return samples * scale; }
  // A value as the report writes it: up to 10 digits, then the unit's name.
  std::string text(double value) const;
  // Whether values are temperatures in degrees: the unit is C or K.
  bool inDegrees() const;
};
