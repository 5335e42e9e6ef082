// How values and names are written out.
#pragma once

#include <string>

// Up to 10 significant digits, no trailing zeros: every 32-bit sample exactly,
// and 63547 * 0.001 as "63.547" rather than the scaling's last-digit noise.
std::string number(double value);

// `text` with its control characters written as \xNN, so that a name can't
// steer the terminal it is printed on.
std::string printable(const std::string& text);
