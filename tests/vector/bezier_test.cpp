#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "vector/bezier.h"

namespace brix {
namespace {

const Bezier kStraight = Bezier::fromPoints({0, 0}, {1, 0}, {2, 0}, {3, 0});

TEST(BezierDistance, IsEuclideanInEveryDirection)
{
    EXPECT_EQ(distance({0, 0}, {3, 4}), 5.0f);
    EXPECT_EQ(distance({1, 1}, {5, -2}), 5.0f);
    EXPECT_EQ(distance({0, 0}, {0, -7}), 7.0f);
}

TEST(BezierLength, StraightAndDegenerateCurves)
{
    EXPECT_EQ(kStraight.length(), 3.0f);
    const Bezier dot = Bezier::fromPoints({5, 5}, {5, 5}, {5, 5}, {5, 5});
    EXPECT_EQ(dot.length(), 0.0f);
    EXPECT_EQ(dot.tAtLength(0, 0), 1.0f);
}

// Arc length against an independent measure: a polyline of 20000 chords,
// which cannot be long by more than a few millionths of a pixel here. The
// curves run in different directions (a length estimate that depends on
// the direction would show).
TEST(BezierLength, MatchesAFinePolylineInEveryDirection)
{
    const float k = 0.5522848f * 100;
    const Bezier curves[] = {
        Bezier::fromPoints({100, 0}, {100, k}, {k, 100}, {0, 100}),
        Bezier::fromPoints({0, 0}, {30, 80}, {90, -40}, {120, 35}),
        Bezier::fromPoints({0, 0}, {50, 50}, {-20, 60}, {70, 10}),
        Bezier::fromPoints({10, 10}, {60, 60}, {110, 110}, {160, 160}),
        Bezier::fromPoints({0, 0}, {100, 0}, {0, 0}, {100, 0}), // turns back on itself
    };
    for (const Bezier& b : curves) {
        double polyline = 0;
        PointF prev = b.pointAt(0);
        for (int i = 1; i <= 20000; ++i) {
            const PointF p = b.pointAt(i / 20000.0f);
            polyline += std::hypot(double(p.x) - prev.x, double(p.y) - prev.y);
            prev = p;
        }
        EXPECT_NEAR(b.length(), polyline, 2e-3) << b.x2 << "," << b.y2;
    }
}

TEST(BezierLength, HostileCoordinatesTerminate)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Bezier huge = Bezier::fromPoints({0, 0}, {1e30f, -1e30f}, {-1e30f, 1e30f}, {1e30f, 1e30f});
    EXPECT_GT(huge.length(), 1e30f);
    EXPECT_TRUE(std::isinf(Bezier::fromPoints({0, 0}, {inf, 0}, {0, 5}, {1, 1}).length()));
    EXPECT_TRUE(std::isinf(Bezier::fromPoints({0, 0}, {1, 0}, {0, 5}, {-inf, 1}).length()));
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

// The part of a curve up to tAtLength(l) measures l: the inverse agrees
// with the length to far below a pixel, on ordinary, long and degenerate
// curves alike.
TEST(BezierLength, PartUpToTheParameterMeasuresTheLength)
{
    const Bezier curves[] = {
        Bezier::fromPoints({0, 0}, {30, 80}, {90, -40}, {120, 35}),
        Bezier::fromPoints({0, 0}, {1e5f, 0}, {1e5f, 1e5f}, {0, 1e5f}),
        Bezier::fromPoints({0, 0}, {-10.453125f, 1.87e-20f}, {3, 0}, {-7, 0.5f}),
        Bezier::fromPoints({0, 0}, {100, 0}, {0, 0}, {100, 0}),
        Bezier::fromPoints({5, 5}, {5, 5}, {5.001f, 5}, {5, 5.002f}),
    };
    for (const Bezier& b : curves) {
        const float total = b.length();
        for (float f : {0.013f, 0.25f, 0.5f, 0.77f, 0.999f}) {
            const float l = total * f;
            const float t = b.tAtLength(l, total);
            ASSERT_GE(t, 0.0f);
            ASSERT_LE(t, 1.0f);
            Bezier left, right;
            b.splitAt(t, &left, &right);
            EXPECT_NEAR(left.length(), l, std::max(1e-3, total * 1e-6)) << "fraction " << f << " of " << total;
        }
    }
}

// Measuring is bounded: a curve whose speed vanishes at a cusp still comes
// out in a bounded number of pieces, within a thousandth of a pixel.
TEST(BezierLength, CuspIsMeasuredWithBoundedWork)
{
    const Bezier cusp = Bezier::fromPoints({0, 0}, {100, 100}, {0, 100}, {100, 0});
    const CurveMeasure m(cusp);
    double polyline = 0;
    PointF prev = cusp.pointAt(0);
    for (int i = 1; i <= 20000; ++i) {
        const PointF p = cusp.pointAt(i / 20000.0f);
        polyline += std::hypot(double(p.x) - prev.x, double(p.y) - prev.y);
        prev = p;
    }
    EXPECT_NEAR(m.length(), polyline, 2e-3);
    EXPECT_NEAR(m.directionAt(0).x, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(m.directionAt(0).y, std::sqrt(0.5f), 1e-6);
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
