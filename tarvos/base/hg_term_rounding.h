#pragma once
// The rounding of a sum of terms that a check of a point allows beyond its
// tolerance: the rule of the simplex method's check of a point and of the
// interior point's judgement of an optimal point.
#include <limits>

// The units in the last place of a row's terms (of their magnitude sum)
// that a point may miss the row by beyond the tolerance.
constexpr double kRoundingUlps = 4.0;

// What a sum of terms whose magnitudes add up to magnitude may miss its
// target by through the rounding of the terms alone: rounding_ulps units of
// epsilon of that magnitude (the check of a row, or of a reduced cost, by
// the values that are its terms' factors).
inline double termRounding(double magnitude, double rounding_ulps = kRoundingUlps) {
    return rounding_ulps * std::numeric_limits<double>::epsilon() * magnitude;
}
