/*
 * Trims a path by clamping both fractions, answering the equal and whole-length cases directly,
 * and otherwise turning the fractions into a four-entry dash pattern that the dasher applies to
 * the input, reusing the member result storage between calls.
 */
#include "vector/path_measure.h"

#include <cfloat>
#include <cmath>

#include "vector/dasher.h"

namespace brix {

namespace {

constexpr float kEpsilon = 1e-6f;

float clampUnit(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; } // NaN gives 0

} // namespace

Path PathMeasure::trim(const Path& input)
{
    const float s = clampUnit(start), e = clampUnit(end);
    if (std::fabs(s - e) < kEpsilon) return Path();
    if ((std::fabs(s) < kEpsilon && std::fabs(e - 1) < kEpsilon) ||
        (std::fabs(s - 1) < kEpsilon && std::fabs(e) < kEpsilon))
        return input;

    const float length = input.length();
    if (!std::isfinite(length)) return Path();
    float pattern[4];
    // Entries run dash, gap, dash, gap: with length 100, s 0.2 and e 0.7 the pattern is 0, 20, 50,
    // then a gap that never ends; wrapped, s 0.8 and e 0.3 give 30, 50, 20.
    if (e > s) {
        pattern[0] = 0;
        pattern[1] = length * s;
        pattern[2] = length * (e - s);
        pattern[3] = FLT_MAX;
    } else {
        pattern[0] = length * e;
        pattern[1] = length * (s - e);
        pattern[2] = length * (1 - s);
        pattern[3] = FLT_MAX;
    }
    // Drop discards the zero-length leading dash of the unwrapped case.
    Dasher dasher(pattern, 4, ZeroLengthDashes::Drop);
    dasher.dashedInto(input, mResult);
    return mResult;
}

} // namespace brix
