/*
 * Tests Path: building contours, arc length cached until a mutation, copy-on-write sharing, adding
 * and transforming paths, the point box, failed growth, shape builders and arcTo. expectConsistent
 * checks the invariant between the two arrays: MoveTo and LineTo use one point, CubicTo three and
 * Close none. Shape and arc tests also check first points, control points and limits on vertex and
 * curve counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vector/path.h"

namespace brix {
namespace {

using E = PathElement;
constexpr PathDirection CW = PathDirection::Clockwise;
constexpr PathDirection CCW = PathDirection::CounterClockwise;

// Copies the element kinds so whole sequences can be compared and printed.
std::vector<E> elementsOf(const Path& p) { return {p.elements(), p.elements() + p.elementCount()}; }

size_t countOf(const Path& p, E kind)
{
    size_t n = 0;
    // Adds the bool result of each comparison to count elements of one kind.
    for (size_t i = 0; i < p.elementCount(); ++i) n += p.elements()[i] == kind;
    return n;
}

// Walking the elements consumes exactly the points.
void expectConsistent(const Path& p)
{
    size_t pts = 0;
    for (size_t i = 0; i < p.elementCount(); ++i) {
        const E e = p.elements()[i];
        // Sums the points each element kind consumes; the total must equal pointCount().
        pts += e == E::CubicTo ? 3 : (e == E::Close ? 0 : 1);
    }
    EXPECT_EQ(pts, p.pointCount());
}

void expectNear(PointF a, PointF b, float tol = 1e-3f)
{
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
}

TEST(PathBuilding, CloseReturnsToTheStartOnlyWhenNeeded)
{
    Path p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(10, 10);
    p.close();
    // close appends a LineTo back to the start when the last point differs from it, so points[3]
    // is (0, 0).
    EXPECT_EQ(elementsOf(p), (std::vector<E>{E::MoveTo, E::LineTo, E::LineTo, E::LineTo, E::Close}));
    EXPECT_EQ(p.points()[3], PointF(0, 0));

    Path q;
    q.moveTo(0, 0);
    q.lineTo(10, 0);
    // A last point within 5e-7 of the start counts as equal, so close adds no extra line.
    q.lineTo(5e-7f, -5e-7f);
    q.close();
    EXPECT_EQ(elementsOf(q), (std::vector<E>{E::MoveTo, E::LineTo, E::LineTo, E::Close}));

    Path empty;
    // Closing an empty path adds nothing.
    empty.close();
    EXPECT_TRUE(empty.isEmpty());
}

TEST(PathBuilding, DrawingAfterCloseStartsANewContourAtTheOrigin)
{
    Path p;
    p.moveTo(5, 5);
    p.lineTo(10, 5);
    p.close();
    EXPECT_EQ(p.segments(), 1u);
    // Drawing after close starts a new contour with an implicit MoveTo to (0, 0), not to the
    // previous start. points[3] is that origin.
    p.lineTo(3, 3);
    EXPECT_EQ(p.segments(), 2u);
    p.close();
    // A cubic after close also gets its own MoveTo, which makes a third segment.
    p.cubicTo({1, 1}, {2, 2}, {3, 0});
    EXPECT_EQ(p.segments(), 3u);
    const std::vector<E> expected{E::MoveTo, E::LineTo, E::LineTo, E::Close,  E::MoveTo,
                                  E::LineTo, E::LineTo, E::Close,  E::MoveTo, E::CubicTo};
    EXPECT_EQ(elementsOf(p), expected);
    EXPECT_EQ(p.points()[3], PointF(0, 0));
    expectConsistent(p);
}

TEST(PathLength, IsTheArcLengthAndIsCachedUntilAMutation)
{
    Path p;
    p.moveTo(0, 0);
    p.lineTo(3, 4);
    // (0, 0) to (3, 4) is exactly 5. The cubic's controls lie on the segment (3, 4) to (6, 4), so
    // it adds 3, for 8 in all.
    EXPECT_EQ(p.length(), 5.0f);
    p.cubicTo({4, 4}, {5, 4}, {6, 4});
    EXPECT_FLOAT_EQ(p.length(), 8.0f);
    // A transform must drop the cached length: doubling every coordinate gives 16.
    p.transform(Matrix().scale(2, 2));
    EXPECT_FLOAT_EQ(p.length(), 16.0f);
    Path circle;
    circle.addCircle(0, 0, 100);
    // The cubic circle is slightly longer than 2πr ≈ 628.3, hence the 0.15 margin.
    EXPECT_NEAR(circle.length(), 2 * 3.14159265 * 100, 0.15); // the cubic circle is 0.014 % long
    p.reset();
    // After reset the cached length must not survive.
    EXPECT_EQ(p.length(), 0.0f);
    EXPECT_EQ(Path().length(), 0.0f);
}

TEST(PathSharing, CopiesDetachOnWrite)
{
    Path a;
    a.moveTo(0, 0);
    a.lineTo(10, 0);
    Path b = a;
    // A copy shares storage. Mutating b detaches it, so a's use count falls back to 1 and its
    // elements are untouched.
    EXPECT_TRUE(b.sharesStorageWith(a));
    EXPECT_EQ(a.useCount(), 2);
    b.lineTo(10, 10);
    EXPECT_FALSE(b.sharesStorageWith(a));
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(a.elementCount(), 2u);
    EXPECT_EQ(b.elementCount(), 3u);

    Path c = b;
    // Resetting a shared copy detaches it without clearing b.
    c.reset();
    EXPECT_TRUE(c.isEmpty());
    EXPECT_EQ(b.elementCount(), 3u);
    c.moveTo(1, 1);
    EXPECT_EQ(c.segments(), 1u);

    Path moved = std::move(b);
    EXPECT_EQ(moved.elementCount(), 3u);
    // A moved-from path reads as empty and accepts new drawing.
    EXPECT_TRUE(b.isEmpty()); // NOLINT: a moved-from path is empty and usable
    b.moveTo(2, 2);
    EXPECT_EQ(b.elementCount(), 1u);
    // Copy assignment shares storage with moved. Moving moved into target then replaces target's
    // own contour and leaves moved empty. a keeps sharing that storage, now through target, so its
    // count is 2.
    a = moved;
    EXPECT_TRUE(a.sharesStorageWith(moved));
    Path target;
    target.moveTo(7, 7);
    target = std::move(moved);
    EXPECT_EQ(target.elementCount(), 3u);
    EXPECT_TRUE(moved.isEmpty()); // NOLINT: moved-from
    EXPECT_EQ(a.useCount(), 2);
}

TEST(PathSharing, DefaultPathsShareOneEmptyStorage)
{
    Path a, b;
    // Default paths share one empty storage until the first mutation gives one of them its own.
    EXPECT_TRUE(a.sharesStorageWith(b));
    a.moveTo(1, 1);
    EXPECT_FALSE(a.sharesStorageWith(b));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_TRUE(Path().isEmpty());
}

TEST(PathCombining, AddPathAndTransform)
{
    Path square;
    square.addRect(RectF(0, 0, 10, 10), CW);
    Path p;
    p.moveTo(-1, -1);
    Matrix shift;
    shift.translate(100, 0);
    // Added with a translation of 100. The rect starts at its top-right corner (10, 0), so
    // points[1] becomes (110, 0), and the added rect makes a second segment.
    p.addPath(square, &shift);
    EXPECT_EQ(p.segments(), 2u);
    EXPECT_EQ(p.pointCount(), 1 + square.pointCount());
    EXPECT_EQ(p.points()[1], PointF(110, 0));
    // Adding a path to itself must copy from the state before the append. Segments double and the
    // last point repeats the old last point.
    p.addPath(p); // adding a path to itself doubles it
    EXPECT_EQ(p.segments(), 4u);
    EXPECT_EQ(p.points()[p.pointCount() - 1], PointF(110, 0));
    expectConsistent(p);

    p.transform(Matrix().scale(2, 3));
    // Every point is scaled, including the first MoveTo: (-1, -1) becomes (-2, -3).
    EXPECT_EQ(p.points()[0], PointF(-2, -3));
}

// The box of the points takes control points in, and refuses a path with
// a point that is not finite wherever it lies.
TEST(PathBox, SpansEveryPointAndRefusesNonFinitePoints)
{
    // The box starts non-empty, so the empty path must overwrite it with RectF() and still
    // succeed.
    RectF box = RectF::fromEdges(1, 1, 1, 1);
    EXPECT_TRUE(Path().pointBox(box));
    EXPECT_EQ(box, RectF());

    Path curve;
    curve.moveTo(3, -2);
    curve.cubicTo(PointF(-5, 7), PointF(10, -9), PointF(4, 1));
    ASSERT_TRUE(curve.pointBox(box));
    // The control points stretch the box beyond the curve's end points to x in [-5, 10] and y in
    // [-9, 7].
    EXPECT_EQ(box, RectF::fromEdges(-5, -9, 10, 7));

    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // NaN or infinity in either coordinate makes pointBox fail, whether it is the first or the
    // last point.
    const PointF bad[] = {{nan, 0}, {0, nan}, {inf, 0}, {0, -inf}};
    for (const PointF p : bad) {
        Path first, last;
        first.moveTo(p.x, p.y);
        first.lineTo(1, 1);
        last.moveTo(1, 1);
        last.lineTo(p.x, p.y);
        EXPECT_FALSE(first.pointBox(box)) << p.x << "," << p.y;
        EXPECT_FALSE(last.pointBox(box)) << p.x << "," << p.y;
    }
}

TEST(PathStorage, FailedGrowthLeavesAnEmptyPathUntilReset)
{
    Path p;
    p.moveTo(1, 1);
    Path shared = p;
    // A reserve this large fails. The path then reads as empty and ignores drawing until reset,
    // while the copy that shared its storage keeps its one element.
    p.reserve(std::numeric_limits<size_t>::max() / 4, 0);
    EXPECT_TRUE(p.isEmpty());
    p.lineTo(5, 5);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_EQ(shared.elementCount(), 1u);
    // reset clears the failed state, so drawing works again.
    p.reset();
    p.moveTo(2, 2);
    p.lineTo(3, 3);
    EXPECT_EQ(p.elementCount(), 2u);
    EXPECT_EQ(p.segments(), 1u);
}

// One expected shape. A zero count or an empty element list means that item is not checked. A case
// whose counts and first point are all zero means the builder must leave the path empty.
struct ShapeCase {
    const char* name;
    void (*build)(Path&);
    size_t points;
    std::vector<E> elements; // empty: only counts are checked
    size_t elementCount;
    PointF first;
};

// A rect is a MoveTo, four lines (the last back to the start) and a Close: five points. An oval is
// a MoveTo and four cubics: 13 points.
const std::vector<E> kRectElements{E::MoveTo, E::LineTo, E::LineTo, E::LineTo, E::LineTo, E::Close};
const std::vector<E> kOvalElements{E::MoveTo, E::CubicTo, E::CubicTo, E::CubicTo, E::CubicTo, E::Close};

TEST(PathShapes, CountsAndFirstPoints)
{
    // Zero height still gives a rect, while a zero-size rect or zero-width oval gives nothing. A
    // radius of 0 turns a round rect into a plain rect. Fractional counts below 1, NaN and
    // infinity produce empty paths. Polygon and star cases check only the first point.
    const ShapeCase cases[] = {
        {"flat rect", [](Path& p) { p.addRect(RectF(0, 0, 10, 0), CW); }, 5, kRectElements, 6, {10, 0}},
        {"ccw rect", [](Path& p) { p.addRect(RectF(2, 3, 10, 5), CCW); }, 5, kRectElements, 6, {12, 3}},
        {"point rect", [](Path& p) { p.addRect(RectF(5, 5, 0, 0), CW); }, 0, {}, 0, {}},
        {"oval", [](Path& p) { p.addOval(RectF(0, 0, 100, 50), CW); }, 13, kOvalElements, 6, {50, 0}},
        {"empty oval", [](Path& p) { p.addOval(RectF(0, 0, 0, 50), CW); }, 0, {}, 0, {}},
        {"circle", [](Path& p) { p.addCircle(10, 10, 5, CCW); }, 13, kOvalElements, 6, {10, 5}},
        {"square round rect",
         [](Path& p) { p.addRoundRect(RectF(0, 0, 100, 40), 0.0f, CW); },
         5,
         kRectElements,
         6,
         {100, 0}},
        {"round rect", [](Path& p) { p.addRoundRect(RectF(0, 0, 100, 40), 30, 30, CW); }, 17, {}, 10, {100, 20}},
        {"ccw round rect", [](Path& p) { p.addRoundRect(RectF(0, 0, 100, 40), 8, CCW); }, 18, {}, 11, {100, 8}},
        {"polygon", [](Path& p) { p.addPolygon(3, 10, 0, 0, 0, 0, CW); }, 0, {}, 0, {0, -10}},
        {"star", [](Path& p) { p.addPolystar(5, 10, 20, 0, 0, 0, 50, 50, CW); }, 0, {}, 0, {50, 30}},
        {"tiny star", [](Path& p) { p.addPolystar(0.5f, 10, 20, 0, 0, 0, 0, 0, CW); }, 0, {}, 0, {}},
        {"nan polygon", [](Path& p) { p.addPolygon(NAN, 10, 0, 0, 0, 0, CW); }, 0, {}, 0, {}},
        {"inf star", [](Path& p) { p.addPolystar(INFINITY, 10, 20, 0, 0, 0, 0, 0, CW); }, 0, {}, 0, {}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        Path p;
        c.build(p);
        expectConsistent(p);
        // Cases whose values are all zero are the ones expected to produce an empty path.
        if (c.points == 0 && c.elementCount == 0 && c.first == PointF()) {
            EXPECT_TRUE(p.isEmpty());
            continue;
        }
        if (c.points) {
            EXPECT_EQ(p.pointCount(), c.points);
        }
        if (c.elementCount) {
            EXPECT_EQ(p.elementCount(), c.elementCount);
        }
        if (!c.elements.empty()) {
            EXPECT_EQ(elementsOf(p), c.elements);
        }
        ASSERT_FALSE(p.isEmpty());
        expectNear(p.points()[0], c.first);
        // Every non-empty shape must end its contour with Close.
        EXPECT_EQ(p.elements()[p.elementCount() - 1], E::Close);
    }
}

TEST(PathShapes, OvalControlPoints)
{
    Path p;
    p.addOval(RectF(0, 0, 100, 50), CW);
    // Radii 50 and 25, with 50 + 50·0.5523 ≈ 77.614 and 25 − 25·0.5523 ≈ 11.193. The clockwise
    // oval starts at the top middle (50, 0), and its first cubic ends at the right middle (100,
    // 25).
    expectNear(p.points()[1], {77.614f, 0});
    expectNear(p.points()[2], {100, 11.193f});
    EXPECT_EQ(p.points()[3], PointF(100, 25));
    // The last cubic returns exactly to the start point.
    EXPECT_EQ(p.points()[12], PointF(50, 0));

    Path ccw;
    ccw.addOval(RectF(0, 0, 100, 50), CCW);
    // Counter-clockwise, the first quarter runs to the left middle instead.
    EXPECT_EQ(ccw.points()[3], PointF(0, 25));
}

TEST(PathShapes, RoundRectClampsCornersToTheRectangle)
{
    Path p;
    p.addRoundRect(RectF(0, 0, 100, 40), 30, 30, CW);
    // Corner ellipses of 60 x 40: the first corner runs from (100, 20) to (70, 40).
    EXPECT_EQ(p.points()[1], PointF(100, 20));
    expectNear(p.points()[4], {70, 40});
    // No point, control points included, may leave the rectangle by more than 1e-4.
    for (size_t i = 0; i < p.pointCount(); ++i) {
        EXPECT_GE(p.points()[i].x, -1e-4f);
        EXPECT_LE(p.points()[i].x, 100 + 1e-4f);
        EXPECT_GE(p.points()[i].y, -1e-4f);
        EXPECT_LE(p.points()[i].y, 40 + 1e-4f);
    }
    // One cubic per corner, joined by straight sides.
    EXPECT_EQ(countOf(p, E::CubicTo), 4u);
}

TEST(PathShapes, PolygonVertices)
{
    Path p;
    p.addPolygon(3, 10, 0, 0, 0, 0, CW);
    ASSERT_GE(p.pointCount(), 4u);
    // The first vertex points up, and y grows downward, so it is (0, -10). The next lies 120°
    // clockwise at (10·sin 120°, 5) ≈ (8.660, 5), and the contour returns to the first vertex.
    expectNear(p.points()[0], {0, -10});
    expectNear(p.points()[1], {8.660f, 5});
    expectNear(p.points()[2], {-8.660f, 5});
    expectNear(p.points()[3], {0, -10});
    EXPECT_EQ(countOf(p, E::MoveTo), 1u);
    EXPECT_EQ(p.elements()[p.elementCount() - 1], E::Close);

    Path rounded;
    // A roundness of 50 turns each of the six vertices into one cubic.
    rounded.addPolygon(6, 10, 50, 0, 0, 0, CW);
    EXPECT_EQ(countOf(rounded, E::CubicTo), 6u);

    Path many;
    many.addPolygon(5000, 10, 0, 0, 0, 0, CW);
    // 5000 sides are capped at 1024 vertices. The subtraction discounts any elements beyond a
    // MoveTo, 1024 lines and a Close, so an added closing line still passes.
    EXPECT_EQ(countOf(many, E::LineTo) - (many.elementCount() - 1024 - 2), 1024u);
}

TEST(PathShapes, StarVertices)
{
    Path p;
    p.addPolystar(5, 10, 20, 0, 0, 0, 0, 0, CW);
    // Ten vertices alternate: outer radius 20 at even indices and inner radius 10 at odd ones.
    EXPECT_GE(countOf(p, E::LineTo), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const float r = std::hypot(p.points()[i].x, p.points()[i].y);
        EXPECT_NEAR(r, i % 2 ? 10.0f : 20.0f, 1e-3f) << i;
    }

    Path rounded;
    rounded.addPolystar(5, 10, 20, 30, 40, 0, 0, 0, CW);
    // With both roundness values set, each of the 10 vertices becomes one cubic.
    EXPECT_EQ(countOf(rounded, E::CubicTo), 10u);

    // A fractional star: 12 vertices, the last on the partial radius.
    Path partial;
    // 5.5 points give 12 vertices. The first and last lie at 15, halfway between the radii for the
    // fraction 0.5.
    partial.addPolystar(5.5f, 10, 20, 0, 0, 0, 0, 0, CW);
    EXPECT_EQ(countOf(partial, E::LineTo) >= 12u, true);
    const PointF last = partial.points()[12];
    EXPECT_NEAR(std::hypot(last.x, last.y), 15.0f, 1e-3f);
    EXPECT_NEAR(std::hypot(partial.points()[0].x, partial.points()[0].y), 15.0f, 1e-3f);

    // Rounded: the controls of the first and last curves are scaled by the fraction.
    Path roundPartial, roundWhole;
    roundPartial.addPolystar(5.5f, 10, 20, 50, 50, 0, 0, 0, CW);
    ASSERT_EQ(countOf(roundPartial, E::CubicTo), 12u);
    const PointF start = roundPartial.points()[0], c1 = roundPartial.points()[1];
    const PointF v1 = roundPartial.points()[3], c2 = roundPartial.points()[2];
    const PointF mid0 = roundPartial.points()[3], midC1 = roundPartial.points()[4];
    // firstLen adds the lengths of both control handles of the first curve. midLen measures the
    // first handle of the second curve, which starts at points[3].
    const float firstLen = std::hypot(c1.x - start.x, c1.y - start.y) + std::hypot(c2.x - v1.x, c2.y - v1.y);
    const float midLen = std::hypot(midC1.x - mid0.x, midC1.y - mid0.y);
    // First curve: cp1 uses the outer radius (20), cp2 the inner (10), both halved.
    EXPECT_NEAR(firstLen, (20 + 10) * 0.5f * 1.7081785f * 0.5f / 5.5f, 1e-3f);
    // Second curve's cp1 uses the inner radius unscaled.
    EXPECT_NEAR(midLen, 10 * 0.5f * 1.7081785f / 5.5f, 1e-3f);

    Path many;
    many.addPolystar(5000, 10, 20, 0, 0, 0, 0, 0, CW);
    // 5000 points are capped at 2048 vertex lines, plus possibly one closing line.
    EXPECT_GE(countOf(many, E::LineTo), 2048u);
    EXPECT_LE(countOf(many, E::LineTo), 2049u);
}

// The point of an ellipse at an angle, y down: 90 degrees is the top.
PointF onCircle(float cx, float cy, float r, float degrees)
{
    // Degrees to radians. Sine is subtracted because y grows downward, so 90° is the top of the
    // ellipse.
    const double a = degrees * 3.14159265358979 / 180;
    return {float(cx + r * std::cos(a)), float(cy - r * std::sin(a))};
}

TEST(PathArcs, QuarterArcFromAnEmptyPath)
{
    Path p;
    // The rect gives a circle of radius 50 at (50, 50). From an empty path the arc starts with a
    // MoveTo to 0°, (100, 50), and one cubic reaches 90°, (50, 0).
    p.arcTo(RectF(0, 0, 100, 100), 0, 90, false);
    EXPECT_EQ(elementsOf(p), (std::vector<E>{E::MoveTo, E::CubicTo}));
    EXPECT_EQ(p.points()[0], PointF(100, 50));
    EXPECT_EQ(p.points()[3], PointF(50, 0));

    // On a path with elements the arc joins with a line unless forced.
    p.arcTo(RectF(0, 0, 100, 100), 90, 90, false);
    EXPECT_EQ(p.elements()[2], E::LineTo);
    p.arcTo(RectF(0, 0, 100, 100), 90, 90, true);
    EXPECT_EQ(p.elements()[4], E::MoveTo);

    Path empty;
    // A zero-width ellipse gives only a MoveTo, placed at the rect's corner (0, 0).
    empty.arcTo(RectF(0, 0, 0, 10), 0, 90, false);
    EXPECT_EQ(elementsOf(empty), (std::vector<E>{E::MoveTo}));
    EXPECT_EQ(empty.points()[0], PointF(0, 0));
}

TEST(PathArcs, FullCirclesAndClampedSweeps)
{
    struct Case {
        float start, sweep;
        size_t cubics;
    };
    const Case cases[] = {
        {0, 400, 4}, {0, 360, 4}, {0, -360, 4}, {0, -400, 4}, {10, 400, 5}, {10, -400, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.sweep);
        Path p;
        p.arcTo(RectF(0, 0, 100, 100), c.start, c.sweep, false);
        EXPECT_EQ(countOf(p, E::CubicTo), c.cubics);
        expectNear(p.points()[0], onCircle(50, 50, 50, c.start), 0.05f);
        expectNear(p.points()[p.pointCount() - 1], onCircle(50, 50, 50, c.start), 0.05f);
    }
}

TEST(PathArcs, EndPointsLieOnTheEllipse)
{
    const float starts[] = {0, 30, 45, 90, 135, 200, -30, -100, 359};
    const float sweeps[] = {10, 45, 90, 100, 180, 270, 350, -10, -45, -90, -200, -350};
    for (float s : starts) {
        for (float w : sweeps) {
            SCOPED_TRACE(testing::Message() << s << " " << w);
            Path p;
            p.arcTo(RectF(0, 0, 100, 100), s, w, false);
            expectConsistent(p);
            // Any sweep up to 360 uses at most five cubics.
            EXPECT_LE(countOf(p, E::CubicTo), 5u);
            expectNear(p.points()[0], onCircle(50, 50, 50, s), 0.05f);
            expectNear(p.points()[p.pointCount() - 1], onCircle(50, 50, 50, s + w), 0.05f);
            // Every on-curve point is on the circle.
            for (size_t i = 3; i < p.pointCount(); i += 3) {
                const PointF q = p.points()[i];
                EXPECT_NEAR(std::hypot(q.x - 50, q.y - 50), 50.0f, 0.05f);
            }
        }
    }
}

TEST(PathArcs, AbsurdAnglesStayBounded)
{
    // Huge, NaN and infinite angles must still give a consistent path with no more than five
    // cubics.
    const float values[] = {1e10f, -1e10f, 3e38f, NAN, INFINITY, -INFINITY};
    for (float a : values) {
        // Each bad start angle is tried with itself as the sweep and with two ordinary sweeps.
        for (float w : {a, 90.0f, -300.0f}) {
            Path p;
            p.arcTo(RectF(0, 0, 100, 100), a, w, false);
            expectConsistent(p);
            EXPECT_LE(countOf(p, E::CubicTo), 5u);
        }
    }
}

} // namespace
} // namespace brix
