#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vector/bezier.h"

namespace brix {
namespace {

const Bezier kStraight = Bezier::fromPoints({0, 0}, {1, 0}, {2, 0}, {3, 0});

TEST(BezierDistance, EstimateIsSymmetricInTheAxes)
{
    EXPECT_EQ(approxDistance(3, 4), 5.125f);
    EXPECT_EQ(approxDistance(4, 3), 5.125f);
    EXPECT_EQ(approxDistance(-4, 3), 5.125f);
    EXPECT_EQ(approxDistance(0, -7), 7.0f);
}

TEST(BezierLength, StraightAndDegenerateCurves)
{
    EXPECT_EQ(kStraight.length(), 3.0f);
    const Bezier dot = Bezier::fromPoints({5, 5}, {5, 5}, {5, 5}, {5, 5});
    EXPECT_EQ(dot.length(), 0.0f);
    EXPECT_EQ(dot.tAtLength(0, 0), 1.0f);
}

// The subdivision converges to the integral of the distance estimate along
// the curve; a fine polyline with the same estimate measures that integral
// independently.
TEST(BezierLength, QuarterCircleMatchesFinePolyline)
{
    const float k = 0.5522848f * 100;
    const Bezier arc = Bezier::fromPoints({100, 0}, {100, k}, {k, 100}, {0, 100});
    double polyline = 0;
    PointF prev = arc.pointAt(0);
    for (int i = 1; i <= 20000; ++i) {
        const PointF p = arc.pointAt(i / 20000.0f);
        polyline += approxDistance(prev, p);
        prev = p;
    }
    EXPECT_NEAR(arc.length(), polyline, 0.5);
    EXPECT_GT(arc.length(), 140.0f);
}

TEST(BezierLength, HostileCoordinatesTerminate)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bezier huge = Bezier::fromPoints({0, 0}, {1e30f, -1e30f}, {-1e30f, 1e30f}, {1e30f, 1e30f});
    EXPECT_GT(huge.length(), 1e30f);
    EXPECT_TRUE(std::isinf(Bezier::fromPoints({0, 0}, {inf, 0}, {0, 5}, {1, 1}).length()));
    EXPECT_TRUE(std::isnan(Bezier::fromPoints({0, 0}, {nan, 0}, {0, 5}, {1, 1}).length()));
    // Float resolution near 1e6 px cannot reach the 0.01 tolerance; the
    // search still ends and stays inside the curve.
    const Bezier far = Bezier::fromPoints({1e6f, 0}, {1e6f + 3e5f, 9e5f}, {3e6f, -9e5f}, {4e6f, 1e6f});
    const float t = far.tAtLength(1234567.0f, far.length());
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 1.0f);
}

TEST(BezierLength, ParameterAtLength)
{
    const float total = kStraight.length();
    EXPECT_EQ(kStraight.tAtLength(total + 0.5f, total), 1.0f);
    EXPECT_EQ(kStraight.tAtLength(total - 5e-7f, total), 1.0f);
    const float t = kStraight.tAtLength(1.5f, total);
    EXPECT_NEAR(kStraight.pointAt(t).x, 1.5f, 0.01f);
    const float tq = kStraight.tAtLength(0.75f, total);
    EXPECT_NEAR(kStraight.pointAt(tq).x, 0.75f, 0.01f);

    Bezier left, right;
    kStraight.splitAtLength(1.0f, &left, &right);
    EXPECT_NEAR(left.x4, 1.0f, 0.01f);
    EXPECT_EQ(left.pt4(), right.pt1());
    kStraight.splitAtLength(10.0f, &left, &right);
    EXPECT_EQ(left, kStraight);
}

// The search as written, step by step to its budget, for comparison.
float plainParameterAtLength(const Bezier& b, float l, float total)
{
    if (l > total || std::fabs(l - total) < 1e-6f) return 1.0f;
    float t = 0.5f, lastBigger = 1.0f;
    for (int i = 0; i < 100500; ++i) {
        Bezier left, right;
        b.splitAt(t, &left, &right);
        const float len = left.length();
        if (std::fabs(len - l) < 0.01f) return t;
        if (len < l) {
            t = t + (lastBigger - t) * 0.5f;
        } else {
            lastBigger = t;
            t = t - t * 0.5f;
        }
    }
    return t;
}

TEST(BezierLength, ParameterSearchThatCyclesEndsWithTheSameResult)
{
    // Long curves (a float length cannot resolve 0.01 there) and tiny or
    // degenerate ones make the search cycle instead of settling.
    const Bezier curves[] = {
        Bezier::fromPoints({0, 0}, {1e5f, 0}, {1e5f, 1e5f}, {0, 1e5f}),
        Bezier::fromPoints({0, 0}, {3e6f, 1e6f}, {-2e6f, 5e5f}, {1e6f, 1e6f}),
        Bezier::fromPoints({0, 0}, {-10.453125f, 1.87e-20f}, {3, 0}, {-7, 0.5f}),
        Bezier::fromPoints({5, 5}, {5, 5}, {5.001f, 5}, {5, 5.002f}),
    };
    for (const Bezier& b : curves) {
        const float total = b.length();
        for (float f : {0.013f, 0.25f, 0.5f, 0.77f, 0.999f}) {
            const float l = total * f;
            EXPECT_EQ(b.tAtLength(l, total), plainParameterAtLength(b, l, total)) << "fraction " << f;
        }
    }
}

TEST(BezierSplit, SubCurves)
{
    EXPECT_EQ(kStraight.onInterval(0, 1), kStraight);
    const Bezier mid = kStraight.onInterval(0.25f, 0.75f);
    EXPECT_FLOAT_EQ(mid.x1, 0.75f);
    EXPECT_FLOAT_EQ(mid.x2, 1.25f);
    EXPECT_FLOAT_EQ(mid.x3, 1.75f);
    EXPECT_FLOAT_EQ(mid.x4, 2.25f);

    const Bezier s = Bezier::fromPoints({0, 0}, {0, 10}, {10, 10}, {10, 0});
    Bezier left, right;
    s.splitAt(0.5f, &left, &right);
    EXPECT_EQ(left.pt4(), PointF(5, 7.5f));
    EXPECT_EQ(right.pt4(), s.pt4());
    EXPECT_EQ(s.pointAt(0.5f), PointF(5, 7.5f));
}

TEST(BezierDirection, DerivativeAndAngle)
{
    for (float t : {0.0f, 0.3f, 0.5f, 1.0f}) {
        EXPECT_EQ(kStraight.angleAt(t), 0.0f) << t;
        EXPECT_FLOAT_EQ(kStraight.derivative(t).x, 3.0f) << t;
    }
    const Bezier down = Bezier::fromPoints({0, 0}, {0, 1}, {0, 2}, {0, 3});
    EXPECT_NEAR(down.angleAt(0.5f), 90.0f, 1e-3);
    EXPECT_EQ(down.angleAt(1.5f), 0.0f);
    EXPECT_EQ(down.angleAt(-0.1f), 0.0f);
}

} // namespace
} // namespace brix
