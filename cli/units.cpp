/*
 * A value written with its unit's name; C and K count as degrees.
 */
#include "cli/units.h"

#include "cli/text.h"

std::string Units::text(double value) const {
  return name.empty() ? number(value) : number(value) + " " + name;
}

bool Units::inDegrees() const {
  return name == "C" || name == "K";
}
