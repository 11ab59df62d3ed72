/*
 * Checks EasingCurve against a double-precision reference that inverts x(t) by bisection and then
 * evaluates y(t). Curves whose control points lie on y = x must skip the sample table and return
 * their input unchanged. Other cases check symmetry and a flat start, where x'(0) = 0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vector/easing.h"

namespace brix {
namespace {

// Reference: solve x(t) = x by bisection in double precision, then y(t).
double referenceValue(double x1, double y1, double x2, double y2, double x)
{
    // One coordinate of a cubic Bézier with end points 0 and 1: the first end point adds nothing
    // and the last adds t³.
    auto coord = [](double t, double a1, double a2) {
        const double mt = 1 - t;
        return 3 * mt * mt * t * a1 + 3 * mt * t * t * a2 + t * t * t;
    };
    double lo = 0, hi = 1;
    // 100 halvings shrink [0, 1] far below double resolution. This assumes x(t) rises with t for
    // every tested control pair.
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (coord(mid, x1, x2) < x ? lo : hi) = mid;
    }
    return coord((lo + hi) / 2, y1, y2);
}

TEST(EasingCurve, LinearCurvesReturnTheirInputBitForBit)
{
    // The third set has x2 = 2, outside [0, 1], but both controls still lie on y = x, so the curve
    // still counts as linear.
    const float controls[][4] = {{0.25f, 0.25f, 0.75f, 0.75f}, {0, 0, 1, 1}, {0.3f, 0.3f, 2, 2}};
    for (const auto& c : controls) {
        const EasingCurve curve(c[0], c[1], c[2], c[3]);
        EXPECT_TRUE(curve.isLinear());
        // Inputs outside [0, 1], such as -2.5 and 7, must also pass through exactly.
        for (float x : {0.0f, 0.1f, 0.3333333f, 1.0f, -2.5f, 7.0f}) EXPECT_EQ(curve.value(x), x);
        for (float s : curve.samples) EXPECT_EQ(s, 0.0f); // the table stays unfilled
    }
}

TEST(EasingCurve, MatchesAReferenceSolver)
{
    struct Case {
        float x1, y1, x2, y2;
    };
    const Case cases[] = {
        {0.42f, 0, 0.58f, 1},         // ease-in-out
        {0.42f, 0, 1, 1},             // ease-in
        {0, 0, 0.58f, 1},             // ease-out
        {0.17f, 0.89f, 0.32f, 1.27f}, // overshooting
        {0.9f, 0.1f, 0.1f, 0.9f},     // steep middle
    };
    for (const Case& c : cases) {
        const EasingCurve curve(c.x1, c.y1, c.x2, c.y2);
        for (int i = 0; i <= 40; ++i) {
            const float x = i / 40.0f;
            // 41 evenly spaced inputs from 0 to 1, each allowed 2e-3 of error against the
            // reference.
            EXPECT_NEAR(curve.value(x), referenceValue(c.x1, c.y1, c.x2, c.y2, x), 2e-3)
                << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " at " << x;
        }
    }
}

TEST(EasingCurve, EaseInOutIsSymmetricAndHitsItsEnds)
{
    const EasingCurve curve(0.42f, 0, 0.58f, 1);
    EXPECT_NEAR(curve.value(0.5f), 0.5f, 1e-6f);
    EXPECT_NEAR(curve.value(1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(curve.value(0.0f), 0.0f, 1e-6f);
    // Symmetry about the centre means value(x) + value(1 − x) = 1.
    EXPECT_NEAR(curve.value(0.2f) + curve.value(0.8f), 1.0f, 1e-5f);
}

TEST(EasingCurve, FlatStartUsesBisectionAndTheExactZeroSlope)
{
    // x(t) = t^3, y(t) = t^3 - 1.5 t^2 + 1.5 t.
    const EasingCurve curve(0, 0.5f, 0, 0.5f);
    EXPECT_EQ(curve.value(0.0f), 0.0f);
    // Here x(t) = t³, so x = 5e-4 gives t = cbrt(5e-4) ≈ 0.0794, and then y ≈ 0.0005 − 0.00945 +
    // 0.1191 ≈ 0.110.
    const double t = std::cbrt(5e-4);
    const double expected = t * t * t - 1.5 * t * t + 1.5 * t;
    EXPECT_NEAR(curve.value(5e-4f), expected, 2e-4);
}

} // namespace
} // namespace brix
