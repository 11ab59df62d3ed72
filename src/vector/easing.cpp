/*
 * Evaluates a cubic Bezier easing curve whose ends are 0 and 1: init() samples the x coordinate at
 * t = 0, 0.1, ..., 1, and value() uses parameterForX() to find the t whose x equals the input,
 * then evaluates y there. Linear curves skip the table and return the input.
 */
#include "vector/easing.h"

#include <cmath>

namespace brix {

namespace {

constexpr float kSampleStep = 0.1f;

// One coordinate of the curve, with control values a1 and a2.
inline float bezierAt(float t, float a1, float a2)
{
    // Power-basis coefficients of 3(1 - t)^2 t a1 + 3(1 - t) t^2 a2 + t^3.
    const float a = 1.0f - 3.0f * a2 + 3.0f * a1;
    const float b = 3.0f * a2 - 6.0f * a1;
    const float c = 3.0f * a1;
    return ((a * t + b) * t + c) * t;
}

inline float slopeAt(float t, float a1, float a2)
{
    const float a = 1.0f - 3.0f * a2 + 3.0f * a1;
    const float b = 3.0f * a2 - 6.0f * a1;
    const float c = 3.0f * a1;
    return 3.0f * a * t * t + 2.0f * b * t + c;
}

} // namespace

void EasingCurve::init(float cx1, float cy1, float cx2, float cy2)
{
    x1 = cx1;
    y1 = cy1;
    x2 = cx2;
    y2 = cy2;
    if (!isLinear()) {
        for (int i = 0; i < 11; ++i) samples[i] = bezierAt(float(i) * kSampleStep, x1, x2);
    }
}

float EasingCurve::value(float x) const
{
    if (isLinear()) return x;
    return bezierAt(parameterForX(x), y1, y2);
}

float EasingCurve::parameterForX(float x) const
{
    float start = 0.0f;
    int k = 1;
    // k stops at the first sample above x, at most 10, so the guess interpolates within one of the
    // ten intervals.
    while (k != 10 && samples[k] <= x) {
        start += kSampleStep;
        ++k;
    }
    --k;

    const float guess = start + (x - samples[k]) / (samples[k + 1] - samples[k]) * kSampleStep;
    const float slope = slopeAt(guess, x1, x2);
    // Newton steps where the curve is steep enough; otherwise ten bisections within the interval.
    if (double(slope) >= 0.02) {
        float t = guess;
        for (int i = 0; i < 4; ++i) {
            const float s = slopeAt(t, x1, x2);
            if (s == 0.0f) return t;
            t -= (bezierAt(t, x1, x2) - x) / s;
        }
        return t;
    }
    if (slope == 0.0f) return guess;

    float lo = start, hi = start + kSampleStep, t = lo;
    for (int i = 0; i < 10; ++i) {
        t = lo + (hi - lo) * 0.5f;
        const float d = bezierAt(t, x1, x2) - x;
        if (std::fabs(double(d)) <= 1e-7) break;
        if (d > 0) hi = t;
        else lo = t;
    }
    return t;
}

} // namespace brix
