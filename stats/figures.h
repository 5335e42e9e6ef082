// Figures over many values that more than one part takes: the median, and
// the mean and the spread taken from a reference point.
#pragma once

#include <vector>

// The median of `values` (the mean of the middle two for an even count; 0
// for none). A set without NaNs is read in place, never copied. A set with
// a NaN is copied and partly sorted, as NaNs have no place in the order.
double median(const std::vector<double>& values);

// The median of the magnitudes |v| of `values`, NaNs left out (0 for none):
// a robust spread, from signed differences, without a copy of them.
double medianMagnitude(const std::vector<double>& values);

// The mean of `values`, each taken as its difference from `from` and summed
// in order (0 for none). From one of the values, equal values have a mean of
// exactly 0 and no spread about it, where their own sum would round.
double meanOf(const std::vector<double>& values, double from = 0);

// The mean square of `values` about `mean`, each taken as its difference
// from `from` and summed in order: Σ ((v − from) − mean)² / n (0 for none).
// With `mean` = meanOf(values, from), their variance.
double varianceAbout(const std::vector<double>& values, double mean, double from = 0);

// A variance of means less the part that temporal noise of variance `noise`
// explains in a mean of `samples` samples of it: variance − noise / samples.
// What is left is the spread of the means themselves (negative when the
// noise explains it all).
double lessNoise(double variance, double noise, double samples);

// The quantile `fraction` (0 to 1) of `sorted`, values in ascending order
// without NaNs (0 for none): linear interpolation between the two order
// statistics about the position (n − 1) × fraction, counted from 0, as
// NumPy's percentile and R's type 7 take it. Fractions 0 and 1 give the
// least and the greatest value, 0.5 the median.
double quantileOfSorted(const std::vector<double>& sorted, double fraction);
