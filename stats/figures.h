// Figures over many values that more than one part takes: the median, and
// the mean taken from a reference point.
#pragma once

#include <vector>

// The median of `values` (the mean of the middle two for an even count; 0
// for none).
double median(std::vector<double> values);

// The mean of `values`, each taken as its difference from `from` and summed
// in order (0 for none). From one of the values, equal values have a mean of
// exactly 0 and no spread about it, where their own sum would round.
double meanOf(const std::vector<double>& values, double from = 0);
