/*
 * Tests roundCorners, which writes into its output path a copy of the source in which corners
 * between straight segments get a cut of the given radius and a joining cubic. A cubic whose
 * controls sit on its own end points counts as straight. Open ends and curved segments are copied
 * unchanged. A radius that is zero, negative, NaN or infinite copies the path as it is.
 */
#include "vector/path_corners.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brix {
namespace {

using E = PathElement;

// Copies the element kinds into a vector so gtest can compare and print whole sequences.
std::vector<E> elementsOf(const Path& p) { return {p.elements(), p.elements() + p.elementCount()}; }

// Matches a point within 1e-3 on each axis, ignoring float rounding in the cut points.
bool hasPoint(const Path& p, PointF q)
{
    for (size_t i = 0; i < p.pointCount(); ++i)
        if (std::fabs(p.points()[i].x - q.x) < 1e-3f && std::fabs(p.points()[i].y - q.y) < 1e-3f) return true;
    return false;
}

Path square(float side, bool asCubics)
{
    const PointF corners[] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    Path p;
    p.moveTo(corners[0]);
    for (int i = 1; i <= 4; ++i) {
        const PointF to = corners[i % 4];
        // The first control sits on the current end and the second on the target, so the cubic is
        // a straight line.
        if (asCubics) p.cubicTo(p.points()[p.pointCount() - 1], to, to); // straight, as documents write them
        else p.lineTo(to);
    }
    p.close();
    return p;
}

TEST(RoundCorners, EveryCornerOfAClosedPolygonIsCutByTheRadius)
{
    for (const bool asCubics : {false, true}) {
        Path rounded;
        roundCorners(square(100, asCubics), 10, rounded);
        // One line and one corner curve per side, closed where it started.
        EXPECT_EQ(elementsOf(rounded), (std::vector<E>{E::MoveTo, E::LineTo, E::CubicTo, E::LineTo, E::CubicTo,
                                                       E::LineTo, E::CubicTo, E::LineTo, E::CubicTo, E::Close}))
            << asCubics;
        // With radius 10 on a side of 100, each side keeps its middle from 10 to 90. The cut ends
        // appear, and the original corner points must be gone.
        for (const PointF cut : {PointF(10, 0), PointF(90, 0), PointF(100, 10), PointF(0, 90)})
            EXPECT_TRUE(hasPoint(rounded, cut)) << asCubics << " " << cut.x << "," << cut.y;
        EXPECT_FALSE(hasPoint(rounded, PointF(0, 0))) << asCubics;
        EXPECT_FALSE(hasPoint(rounded, PointF(100, 100))) << asCubics;
    }
}

TEST(RoundCorners, CutsStopHalfwayAlongShortSides)
{
    Path rounded;
    // A radius of 80 is larger than half of the 100 side, so each cut stops at 50, the midpoint.
    // No point appears at 100 − 80 = 20.
    roundCorners(square(100, false), 80, rounded);
    EXPECT_TRUE(hasPoint(rounded, PointF(50, 0)));
    EXPECT_TRUE(hasPoint(rounded, PointF(100, 50)));
    EXPECT_FALSE(hasPoint(rounded, PointF(20, 0)));
}

TEST(RoundCorners, OpenEndsAndCurvesStaySharp)
{
    Path open;
    open.moveTo(0, 0);
    open.lineTo(100, 0);
    open.lineTo(100, 100);
    Path rounded;
    roundCorners(open, 10, rounded);
    // Only the inner corner at (100, 0) is rounded; both ends of the open path stay where they
    // were.
    EXPECT_EQ(elementsOf(rounded), (std::vector<E>{E::MoveTo, E::LineTo, E::CubicTo, E::LineTo}));
    EXPECT_TRUE(hasPoint(rounded, PointF(0, 0)));
    EXPECT_TRUE(hasPoint(rounded, PointF(100, 100)));

    Path oval;
    oval.addOval(RectF::fromEdges(0, 0, 100, 50));
    // The same output path is reused; an oval made only of curves comes back with the same points
    // and elements.
    roundCorners(oval, 10, rounded);
    EXPECT_EQ(rounded.pointCount(), oval.pointCount());
    EXPECT_EQ(elementsOf(rounded), elementsOf(oval));
}

TEST(RoundCorners, RadiusThatIsNotPositiveCopiesThePath)
{
    const Path source = square(100, false);
    for (const float radius :
         {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Path out;
        roundCorners(source, radius, out);
        EXPECT_EQ(elementsOf(out), elementsOf(source)) << radius;
        EXPECT_EQ(out.pointCount(), source.pointCount()) << radius;
    }
}

} // namespace
} // namespace brix
