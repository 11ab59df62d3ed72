/*
 * Tests the fixed-point arithmetic and trigonometry in brix::fixed against exact expected values,
 * against double-precision std::cos, sin, tan, atan2 and hypot, and against one another. Angles
 * are 16.16 fixed-point degrees, so one degree is 65536, as deg and radians here assume. Products,
 * quotients and rotations are checked to round half away from zero and to saturate at the int32
 * limits instead of wrapping. Consistency tests cover polar round trips, exact negation under half
 * turns, the quarter-turn predicate against atan2 and angleDiff, and angleOf against atan2 on a
 * 32-unit grid. Random cases use a fixed seed, so a failure reproduces.
 */
#include "raster/fixed_trig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace brix {
namespace fixed {
namespace {

// Whole degrees to an Angle, e.g. deg(90) = 90 * 65536 = 5898240.
constexpr Angle deg(int d) { return d * 65536; }
// Removes the 65536 scale and converts degrees to radians for comparison with the standard
// library.
double radians(Angle a) { return a / 65536.0 * M_PI / 180.0; }

TEST(FixedArithmetic, RoundedProductsAndQuotients)
{
    struct Case {
        const char* name;
        int32_t got, expected;
    };
    // 0x10000 is 1.0, so mulFix(0x10000, x) returns x; mulFix(-1, 0x8000) is -0.5, rounded away
    // from zero to -1; mulDiv(10, 10, 6) is 16.67, rounded to 17; division by zero saturates to
    // plus or minus 0x7FFFFFFF, never INT32_MIN.
    const Case cases[] = {
        {"mulFix one", mulFix(0x10000, 12345), 12345},
        {"mulFix half rounds away from zero", mulFix(-1, 0x8000), -1},
        {"mulFix positive half", mulFix(1, 0x8000), 1},
        {"mulFix saturates", mulFix(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF},
        {"mulDiv", mulDiv(10, 10, 3), 33},
        {"mulDiv rounds", mulDiv(10, 10, 6), 17},
        {"mulDiv sign", mulDiv(-10, 10, 6), -17},
        {"mulDiv divisor sign", mulDiv(10, 10, -6), -17},
        {"mulDiv by zero", mulDiv(5, 5, 0), 0x7FFFFFFF},
        {"mulDiv negative by zero", mulDiv(-5, 5, 0), -0x7FFFFFFF},
        {"divFix", divFix(1, 2), 0x8000},
        {"divFix by zero", divFix(1, 0), 0x7FFFFFFF},
        {"divFix negative by zero", divFix(-1, 0), -0x7FFFFFFF},
        {"divFix saturates", divFix(0x40000000, 1), 0x7FFFFFFF},
        {"divFix minimum", divFix(INT32_MIN, 0x10000), INT32_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

// The quarter-turn test answers as the angles on the grid do: for
// directions a hair either side of a quarter turn, anywhere around the
// circle, zero vectors, and vectors from a unit to the 32-bit limits.
TEST(FixedAngles, QuarterTurnTestAgreesWithTheAnglesOnTheGrid)
{
    // Reference answer: each vector becomes an angle via atan2, taking x then y, and the folded
    // difference must lie within a quarter turn, both ends included; a zero vector reads as angle
    // 0, as atan2(0, 0) shows below.
    auto byAngles = [](Vector a, Vector b) {
        const Angle d = angleDiff(atan2(a.x, a.y), atan2(b.x, b.y));
        return d >= -AnglePi2 && d <= AnglePi2;
    };
    std::vector<std::pair<Vector, Vector>> pairs = {
        {{1000, 0}, {0, 1000}},
        {{1000, 0}, {-1, 1000}},
        {{1000, 0}, {1, 1000}},
        {{1000000, 0}, {-10, 1000000}},
        {{3, 4}, {-4, 3}},
        {{0, 0}, {5, 5}},
        {{0, 0}, {0, 0}},
        {{1, 0}, {-1, 0}},
        {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}},
        {{INT32_MAX, 1}, {INT32_MAX, INT32_MIN}},
    };
    // Fixed seed, so the 40000 random pairs are the same on every run.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 40000; ++i) {
        // Odd iterations turn by a quarter turn plus or minus at most 1e-5 radians, either way
        // round; even ones turn by any amount.
        const double angle = unit(random) * 2 * M_PI;
        // Half the turns within the grid's reach of a quarter turn.
        const double turn = i % 2 ? (unit(random) < 0.5 ? -1 : 1) * (M_PI / 2 + (unit(random) - 0.5) * 2e-5)
                                  : (unit(random) - 0.5) * 2 * M_PI;
        // Lengths run from 1 to e^21, about 1.3e9, which still fits in int32.
        const double la = std::exp(unit(random) * 21), lb = std::exp(unit(random) * 21);
        // Rounding to integers can shift short vectors' directions, which is why the reference is
        // computed from the rounded vectors.
        pairs.push_back({Vector{nearest(la * std::cos(angle)), nearest(la * std::sin(angle))},
                         Vector{nearest(lb * std::cos(angle + turn)), nearest(lb * std::sin(angle + turn))}});
    }
    // Counts reference answers of true, so both outcomes can be required at least 10000 times.
    int within = 0;
    for (const auto& p : pairs) {
        const bool expected = byAngles(p.first, p.second);
        EXPECT_EQ(withinQuarterTurn(p.first, p.second), expected)
            << p.first.x << "," << p.first.y << " " << p.second.x << "," << p.second.y;
        within += expected;
    }
    // Both answers are well represented.
    EXPECT_GT(within, 10000);
    EXPECT_LT(within, int(pairs.size()) - 10000);
}

TEST(FixedAngles, DifferenceFoldsIntoHalfOpenTurn)
{
    // angleDiff(a, b) folds b - a into (-180, 180] degrees: -170 - 170 = -340 becomes +20, and
    // -180 becomes +180.
    EXPECT_EQ(angleDiff(deg(170), deg(-170)), deg(20));
    EXPECT_EQ(angleDiff(deg(-170), deg(170)), deg(-20));
    EXPECT_EQ(angleDiff(0, deg(180)), deg(180));
    EXPECT_EQ(angleDiff(0, deg(-180)), deg(180));
    EXPECT_EQ(angleDiff(deg(10), deg(10 + 3 * 360)), 0);
    // Extreme angles neither overflow nor loop.
    const Angle d = angleDiff(INT32_MIN, INT32_MAX);
    // INT32_MIN to INT32_MAX is a difference beyond the int32 range, yet the result must still
    // fold into range.
    EXPECT_GT(d, -AnglePi);
    EXPECT_LE(d, AnglePi);
}

TEST(FixedTrig, ExactValuesAtKeyAngles)
{
    EXPECT_EQ(cos(0), 65536);
    EXPECT_EQ(sin(AnglePi2), 65536);
    EXPECT_EQ(cos(AnglePi2), 0);
    // 65536 * cos 45 degrees is 46340.95, which rounds to 46341.
    EXPECT_EQ(cos(AnglePi4), 46341);
    EXPECT_EQ(atan2(1, 0), 0);
    EXPECT_EQ(atan2(0, 1), AnglePi2);
    // The negative x axis gives -AnglePi here, not the +180 degrees that angleDiff folds to.
    EXPECT_EQ(atan2(-1, 0), -AnglePi);
    EXPECT_EQ(atan2(-1, -1), deg(-135));
    EXPECT_EQ(atan2(0, 0), 0);
    EXPECT_EQ(length(Vector{3 * 64, 4 * 64}), 320);
    EXPECT_EQ(length(Vector{3, 4}), 5);
    EXPECT_EQ(length(Vector{0, -7}), 7);
    EXPECT_EQ(fromPolar(12345, 0), (Vector{12345, 0}));
    EXPECT_EQ(rotate(Vector{128, 0}, AnglePi2), (Vector{0, 128}));
    EXPECT_EQ(rotate(Vector{640, 0}, AnglePi), (Vector{-640, 0}));
    EXPECT_EQ(rotate(Vector{0, 0}, AnglePi), (Vector{0, 0}));
}

TEST(FixedTrig, AgreesWithFloatingPointOverTheCircle)
{
    // Every 0.7 degrees over two full turns; 3e-5 is about two units of 1/65536.
    for (int tenth = -3600; tenth <= 3600; tenth += 7) {
        const Angle a = Angle(int64_t(tenth) * 65536 / 10);
        const double r = radians(a);
        SCOPED_TRACE(tenth);
        EXPECT_NEAR(cos(a) / 65536.0, std::cos(r), 3e-5);
        EXPECT_NEAR(sin(a) / 65536.0, std::sin(r), 3e-5);
        const Vector u = unit(a);
        EXPECT_NEAR(u.x / 65536.0, std::cos(r), 3e-5);
        EXPECT_NEAR(u.y / 65536.0, std::sin(r), 3e-5);
        if (std::fabs(std::cos(r)) > 0.1) {
            // tan's error grows as 1/cos^2, so the tolerance scales with it and angles with |cos|
            // <= 0.1 are skipped.
            EXPECT_NEAR(tan(a) / 65536.0, std::tan(r), 1e-3 / (std::cos(r) * std::cos(r)));
        }

        // Polar round trip at a 26.6 stroke radius.
        const int32_t radius = 10 * 64;
        // 640 is 10 pixels in 26.6; the angle recovered from the rounded point must be within a
        // quarter degree.
        const Vector p = fromPolar(radius, a);
        EXPECT_NEAR(p.x, radius * std::cos(r), 1.0);
        EXPECT_NEAR(p.y, radius * std::sin(r), 1.0);
        EXPECT_NEAR(length(p), radius, 1);
        const Angle back = atan2(p.x, p.y);
        EXPECT_LE(std::abs(angleDiff(a, back)), deg(1) / 4);
    }
}

TEST(FixedTrig, LengthAndAngleOfArbitraryVectors)
{
    const Vector vs[] = {{1, 1}, {-5, 12}, {1000000, -3}, {-70000, -70000}, {1 << 26, 1 << 26}, {INT32_MAX, 1}};
    for (const Vector v : vs) {
        const double len = std::hypot(double(v.x), double(v.y));
        // Tolerance is one unit, or a relative 1e-6 for long vectors; 64 angle units below is
        // 1/1024 degree.
        EXPECT_NEAR(length(v), len, std::max(1.0, len * 1e-6)) << v.x << "," << v.y;
        const double angle = std::atan2(double(v.y), double(v.x)) * 180.0 / M_PI * 65536.0;
        EXPECT_NEAR(atan2(v.x, v.y), angle, 64.0) << v.x << "," << v.y;
    }
}

TEST(FixedTrig, HugeVectorsRotateWithoutOverflow)
{
    // Rotating a vector at the edge of the 32-bit range saturates instead of wrapping.
    const Vector r = rotate(Vector{INT32_MAX, INT32_MAX}, AnglePi4);
    // The exact result, near (0, sqrt2 * INT32_MAX), overflows in y, so y must clamp to INT32_MAX.
    EXPECT_NEAR(r.x, 0.0, 1024.0);
    EXPECT_EQ(r.y, INT32_MAX);
    // Negating INT32_MIN exceeds INT32_MAX, so x must clamp.
    const Vector n = rotate(Vector{INT32_MIN, 0}, AnglePi);
    EXPECT_EQ(n.x, INT32_MAX);
    EXPECT_NEAR(n.y, 0.0, 1024.0);
}

TEST(FixedTrig, TurningByQuarterAndHalfTurnsIsExact)
{
    // The two borders of a stroke are offset by the same vector negated: a
    // direction turned by a half turn must give exactly the negated point.
    const int32_t lengths[] = {1, 127, 640, 40000, 1 << 24};
    for (int32_t step = -1500; step <= 1500; step += 37) {
        // Quarter-degree steps plus 7 units per step, keeping the angles off round values.
        const Angle a = Angle(int64_t(step) * 0x10000 / 4 + step * 7);
        for (const int32_t len : lengths) {
            SCOPED_TRACE(testing::Message() << a << " " << len);
            const Vector p = fromPolar(len, a);
            const Vector half = fromPolar(len, a + AnglePi);
            const Vector quarter = fromPolar(len, a + AnglePi2);
            // Exact equality, not a tolerance: both stroke borders must match to the unit.
            EXPECT_EQ(half, (Vector{-p.x, -p.y}));
            EXPECT_EQ(quarter, (Vector{-p.y, p.x}));
        }
    }
}

TEST(FixedTrig, DirectionsAndAnglesOnTheGrid)
{
    for (int tenth = -1800; tenth <= 1800; tenth += 11) {
        // An angle on the grid of 32 units comes back unchanged.
        const Angle a = Angle(int64_t(tenth) * 65536 / 10) & ~31;
        const Direction d = direction(a);
        SCOPED_TRACE(a);
        EXPECT_NEAR(d.x * d.x + d.y * d.y, 1.0, 1e-12);
        EXPECT_NEAR(d.x, std::cos(radians(a)), 1e-12);
        EXPECT_NEAR(d.y, std::sin(radians(a)), 1e-12);
        const Angle back = angleOf(d.x, d.y);
        // angleOf must return exactly a, and atan2 on the direction scaled by 1e6 must give the
        // same angle.
        EXPECT_EQ(angleDiff(a, back), 0);
        EXPECT_EQ(back % 32, 0);
        EXPECT_EQ(atan2(int32_t(std::lround(d.x * 1e6)), int32_t(std::lround(d.y * 1e6))), back);
    }
    EXPECT_EQ(angleOf(0, 0), 0);
    // NaN yields 0, and the negative x axis yields -AnglePi, as with atan2.
    EXPECT_EQ(angleOf(std::nan(""), 1), 0);
    EXPECT_EQ(angleOf(-2, 0), -AnglePi);
}

TEST(FixedTrig, NearestRoundsHalfAwayFromZeroAndSaturates)
{
    struct Case {
        double v;
        int32_t expected;
    };
    // Halves round away from zero, NaN gives 0, and values beyond int32 saturate; 2147483646.6
    // rounds to INT32_MAX.
    const Case cases[] = {
        {0.5, 1},          {-0.5, -1},        {1.49, 1},          {-1.51, -2}, {2.5, 3},
        {std::nan(""), 0}, {1e20, INT32_MAX}, {-1e20, INT32_MIN}, {-0.49, 0},  {2147483646.6, INT32_MAX}};
    for (const Case& c : cases) EXPECT_EQ(nearest(c.v), c.expected) << c.v;
}

} // namespace
} // namespace fixed
} // namespace brix
