/*
 * Tests Dasher, which cuts paths into dashes by a pattern of alternating dash and gap lengths, and
 * PathMeasure, which keeps the part of each contour between two fractions of the length. The
 * polyline helper builds inputs, and expectSteps compares results made only of MoveTo and LineTo,
 * point by point, within 1e-3. A pattern with an odd count uses its last entry as a phase offset.
 * Degenerate or non-finite input is checked for whether the dasher returns the input itself
 * (shared storage) or an empty path, and for whether output stays bounded.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vector/bezier.h"
#include "vector/dasher.h"
#include "vector/path_measure.h"

namespace brix {
namespace {

using E = PathElement;

// One move or line of a polyline result.
struct Step {
    E kind;
    float x, y;
};

// The first point becomes a MoveTo and each later point a LineTo; an empty list gives an empty
// path.
Path polyline(std::initializer_list<PointF> pts)
{
    Path p;
    bool first = true;
    for (PointF q : pts) {
        if (first) p.moveTo(q);
        else p.lineTo(q);
        first = false;
    }
    return p;
}

// Element and point counts must both equal the expected size, which only holds when every element
// carries one point. A CubicTo fails here. The ASSERTs return early, so the loop never indexes
// past either array.
void expectSteps(const Path& p, const std::vector<Step>& expected)
{
    ASSERT_EQ(p.elementCount(), expected.size());
    ASSERT_EQ(p.pointCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(p.elements()[i], expected[i].kind) << i;
        EXPECT_NEAR(p.points()[i].x, expected[i].x, 1e-3f) << i;
        EXPECT_NEAR(p.points()[i].y, expected[i].y, 1e-3f) << i;
    }
}

constexpr E M = E::MoveTo;
constexpr E L = E::LineTo;
// A zero-length dash is drawn as a segment kDotLength long centred on its position, so a dot at 0
// spans -kHalfDot to kHalfDot.
constexpr float kHalfDot = Dasher::kDotLength / 2;

struct DashCase {
    const char* name;
    std::vector<float> pattern;
    std::vector<Step> expected; // dashing the line (0, 0) -> (30, 0)
};

TEST(Dasher, PatternsOnAStraightLine)
{
    // Worked offset case {10, 5, 20, 5, 30}: the period is 40 and phase 30 falls 15 into the
    // 20-long dash, leaving 5, so the output is 0-5, gap to 10, dash 10-20, gap to 25, dash 25-30
    // cut at the end. With {10, 4.9996} a third dash would begin at 29.9992, leaving 0.0008 of
    // line, and none is emitted.
    const DashCase cases[] = {
        {"dash and gap", {10, 5}, {{M, 0, 0}, {L, 10, 0}, {M, 15, 0}, {L, 25, 0}}},
        {"offset shortens the first dash",
         {10, 5, 3},
         {{M, 0, 0}, {L, 7, 0}, {M, 12, 0}, {L, 22, 0}, {M, 27, 0}, {L, 30, 0}}},
        {"negative offset wraps into the gap", {10, 5, -3}, {{M, 3, 0}, {L, 13, 0}, {M, 18, 0}, {L, 28, 0}}},
        {"offset beyond the pattern is reduced",
         {10, 5, 20, 5, 30},
         {{M, 0, 0}, {L, 5, 0}, {M, 10, 0}, {L, 20, 0}, {M, 25, 0}, {L, 30, 0}}},
        {"zero dashes are dots",
         {0, 5, 10, 5},
         {{M, -kHalfDot, 0},
          {L, kHalfDot, 0},
          {M, 5, 0},
          {L, 15, 0},
          {M, 20 - kHalfDot, 0},
          {L, 20 + kHalfDot, 0},
          {M, 25, 0},
          {L, 30, 0}}},
        {"a zero dash at the very end is kept",
         {0, 10},
         {{M, -kHalfDot, 0},
          {L, kHalfDot, 0},
          {M, 10 - kHalfDot, 0},
          {L, 10 + kHalfDot, 0},
          {M, 20 - kHalfDot, 0},
          {L, 20 + kHalfDot, 0},
          {M, 30 - kHalfDot, 0},
          {L, 30 + kHalfDot, 0}}},
        {"no sliver of a dash begun at the very end",
         {10, 4.9996f},
         {{M, 0, 0}, {L, 10, 0}, {M, 14.9996f, 0}, {L, 24.9996f, 0}}},
        {"short dashes are kept",
         {0.01f, 7.99f},
         {{M, 0, 0}, {L, 0.01f, 0}, {M, 8, 0}, {L, 8.01f, 0}, {M, 16, 0}, {L, 16.01f, 0}, {M, 24, 0}, {L, 24.01f, 0}}},
    };
    const Path line = polyline({{0, 0}, {30, 0}});
    for (const DashCase& c : cases) {
        SCOPED_TRACE(c.name);
        Dasher dasher(c.pattern.data(), c.pattern.size());
        expectSteps(dasher.dashed(line), c.expected);
        Path into;
        // dashedInto must overwrite this leftover MoveTo, not append to it.
        into.moveTo(99, 99); // previous contents are replaced
        dasher.dashedInto(line, into);
        expectSteps(into, c.expected);
    }
}

TEST(Dasher, DegeneratePatterns)
{
    const Path line = polyline({{0, 0}, {30, 0}});
    struct Case {
        const char* name;
        std::vector<float> pattern;
        bool dashedIsInput, intoIsInput; // otherwise empty
    };
    // dashedIsInput means dashed hands back the input's own storage. intoIsInput means dashedInto
    // fills into with a copy of the line's elements; otherwise into stays empty.
    const Case cases[] = {
        {"nothing at all", {0, 0}, true, false},
        {"no pattern", {}, true, false},
        {"only an offset", {4}, true, false},
        {"no gaps", {5, 0}, true, true},
        {"entries at the zero threshold", {1e-6f, 1e-6f}, true, false},
        {"negative dash strokes plainly", {-5, 5}, true, true},
        {"negative gap strokes plainly", {5, -5}, true, true},
        {"infinite dash strokes plainly", {std::numeric_limits<float>::infinity(), 5}, true, true},
        {"NaN gap strokes plainly", {5, std::numeric_limits<float>::quiet_NaN()}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dasher dasher(c.pattern.data(), c.pattern.size());
        const Path d = dasher.dashed(line);
        // The test checks shared storage, not equal contents, so a fresh copy of the line would
        // fail.
        EXPECT_EQ(d.sharesStorageWith(line), c.dashedIsInput);
        if (!c.dashedIsInput) {
            EXPECT_TRUE(d.isEmpty());
        }
        Path into;
        dasher.dashedInto(line, into);
        // Only the element count is compared for the copied case.
        if (c.intoIsInput) EXPECT_EQ(into.elementCount(), line.elementCount());
        else EXPECT_TRUE(into.isEmpty());
    }
    const float pattern[] = {10, 5};
    EXPECT_TRUE(Dasher(pattern, 2).dashed(Path()).isEmpty());
    // Cutting to a range keeps no zero-length pieces.
    const float none[] = {0, 5};
    EXPECT_TRUE(Dasher(none, 2, ZeroLengthDashes::Drop).dashed(line).isEmpty());
    const float zeroFirst[] = {0, 5, 10, 5};
    // With Drop, {0, 5, 10, 5} loses the dots at 0 and 20 but keeps the dashes 5-15 and 25-30 at
    // the same positions.
    expectSteps(Dasher(zeroFirst, 4, ZeroLengthDashes::Drop).dashed(line),
                {{M, 5, 0}, {L, 15, 0}, {M, 25, 0}, {L, 30, 0}});
}

TEST(Dasher, ClosedRectangleIncludesItsClosingEdge)
{
    Path rect;
    rect.addRect(RectF(0, 0, 10, 10), PathDirection::Clockwise);
    const float pattern[] = {5, 5};
    const Path d = Dasher(pattern, 2).dashed(rect);
    // Perimeter 40 with {5, 5} gives four dashes, one per side. The last, 0,0 to 5,0, lies on the
    // closing edge back to the start at 10,0.
    expectSteps(d, {{M, 10, 0}, {L, 10, 5}, {M, 10, 10}, {L, 5, 10}, {M, 0, 10}, {L, 0, 5}, {M, 0, 0}, {L, 5, 0}});
}

TEST(Dasher, PiecesNearAVertexKeepTheirLength)
{
    const float pattern[] = {10, 5};
    // A gap crossing a vertex just after a dash, and a dash crossing one
    // just before its end: both pieces measure what the pattern says.
    expectSteps(Dasher(pattern, 2).dashed(polyline({{0, 0}, {10.05f, 0}, {30, 0}})),
                {{M, 0, 0}, {L, 10, 0}, {M, 15, 0}, {L, 25, 0}});
    // A dash crossing the vertex at 9.95 keeps that vertex as an extra LineTo. In the previous
    // case, where only the gap crosses the vertex at 10.05, no point is added.
    expectSteps(Dasher(pattern, 2).dashed(polyline({{0, 0}, {9.95f, 0}, {30, 0}})),
                {{M, 0, 0}, {L, 9.95f, 0}, {L, 10, 0}, {M, 15, 0}, {L, 25, 0}});
    // Slanted lines are measured by their Euclidean length.
    expectSteps(Dasher(pattern, 2).dashed(polyline({{0, 0}, {18, 24}})),
                {{M, 0, 0}, {L, 6, 8}, {M, 9, 12}, {L, 15, 20}});
}

// Each dash of a circle starts a whole number of periods along the arc
// from the contour's start: the angle at each start is k * period / radius.
TEST(Dasher, DashesOnACircleKeepAnExactPeriod)
{
    const float radius = 40, period = 10;
    Path circle;
    circle.addCircle(0, 0, radius, PathDirection::Clockwise);
    const float pattern[] = {5, 5};
    const Path d = Dasher(pattern, 2).dashed(circle);
    const PointF start = circle.points()[0];
    const double startAngle = std::atan2(start.y, start.x);
    // The cubic circle is a little longer than a true one (its radius
    // swells between the quadrant points): scale angles by its length,
    // taken independently from a fine polyline.
    double polyline = 0;
    // Walks the circle's cubics through consecutive points, each sharing its first point with the
    // previous one's last, and measures each as 5000 chords.
    for (size_t i = 1; i + 2 < circle.pointCount(); i += 3) {
        const Bezier q = Bezier::fromPoints(circle.points()[i - 1], circle.points()[i], circle.points()[i + 1],
                                            circle.points()[i + 2]);
        PointF prev = q.pt1();
        for (int step = 1; step <= 5000; ++step) {
            const PointF p = q.pointAt(step / 5000.0f);
            polyline += std::hypot(double(p.x) - prev.x, double(p.y) - prev.y);
            prev = p;
        }
    }
    // Arc length per radian of the cubic circle, to turn each dash's angle into a distance along
    // the curve.
    const double arcPerRadian = polyline / (2 * 3.14159265358979);
    int k = 0;
    // pt tracks the point index: CubicTo uses three points, MoveTo and LineTo one.
    for (size_t i = 0, pt = 0; i < d.elementCount(); ++i) {
        if (d.elements()[i] != E::MoveTo) {
            pt += d.elements()[i] == E::CubicTo ? 3 : 1;
            continue;
        }
        const PointF p = d.points()[pt++];
        double turned = std::atan2(p.y, p.x) - startAngle;
        while (turned < -1e-3) turned += 2 * 3.14159265358979;
        EXPECT_NEAR(turned * arcPerRadian, k * period, 0.01) << "dash " << k;
        ++k;
    }
    EXPECT_EQ(k, 26); // 2 pi 40 = 251.3: dashes start at 0, 10, ..., 250
}

// A zero-length dash on a curve faces along the curve there.
TEST(Dasher, ZeroLengthDashesOnACurveFaceAlongIt)
{
    Path circle;
    circle.addCircle(0, 0, 40, PathDirection::Clockwise);
    const float pattern[] = {0, 20};
    const Path d = Dasher(pattern, 2).dashed(circle);
    ASSERT_EQ(d.elementCount(), 2u * 13u); // 251.3 / 20: dots at 0, 20, ..., 240
    for (size_t i = 0; i < d.elementCount(); i += 2) {
        ASSERT_EQ(d.elements()[i], E::MoveTo);
        ASSERT_EQ(d.elements()[i + 1], E::LineTo);
        const PointF a = d.points()[i], b = d.points()[i + 1];
        const PointF mid((a.x + b.x) / 2, (a.y + b.y) / 2);
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), Dasher::kDotLength, 1e-4);
        // The dot's midpoint lies on the circle, and its direction must be at right angles to the
        // radius there.
        EXPECT_NEAR(std::hypot(mid.x, mid.y), 40, 0.02);
        // Perpendicular to the radius.
        const double dot = (double(b.x) - a.x) * mid.x + (double(b.y) - a.y) * mid.y;
        // Dividing by both lengths turns the dot product into a cosine, so 0 means tangent.
        EXPECT_NEAR(dot / (Dasher::kDotLength * 40), 0, 1e-2) << i;
    }
}

TEST(Dasher, EveryContourRestartsThePattern)
{
    Path p = polyline({{0, 0}, {12, 0}});
    p.moveTo(0, 10);
    p.lineTo(12, 10);
    const float pattern[] = {10, 5};
    // Each 12-long contour shows only the dash 0-10; the second starts the pattern afresh instead
    // of continuing from phase 12 of the first.
    expectSteps(Dasher(pattern, 2).dashed(p), {{M, 0, 0}, {L, 10, 0}, {M, 0, 10}, {L, 10, 10}});
}

TEST(Dasher, CurvesAreSplitAlongTheirLength)
{
    Path circle;
    circle.addCircle(50, 50, 40, PathDirection::Clockwise);
    const float pattern[] = {20, 10};
    const Path d = Dasher(pattern, 2).dashed(circle);
    size_t moves = 0;
    float dashed = 0;
    for (size_t i = 0, pt = 0; i < d.elementCount(); ++i) {
        if (d.elements()[i] == E::MoveTo) {
            ++moves;
            ++pt;
            continue;
        }
        // Dashes on a circle stay cubic pieces; each end point must remain on the radius-40
        // circle.
        ASSERT_EQ(d.elements()[i], E::CubicTo);
        const PointF end = d.points()[pt + 2];
        EXPECT_NEAR(std::hypot(end.x - 50, end.y - 50), 40.0f, 0.05f);
        Path piece;
        // The piece starts at the point before its control points, the end of the previous
        // element.
        piece.moveTo(d.points()[pt - 1]);
        piece.cubicTo(d.points()[pt], d.points()[pt + 1], end);
        dashed += piece.length();
        pt += 3;
    }
    const float total = circle.length();
    // Every 30-unit period starts one dash. About 251.3 / 30 gives 9 starts, the last at 240.
    EXPECT_EQ(moves, size_t(std::ceil(total / 30)));
    // Eight full dashes of 20, plus the last one cut short at the contour's end, about 11.3.
    EXPECT_NEAR(dashed, 8 * 20 + (total - 8 * 30), 0.01f);
}

TEST(Dasher, HostileInputEndsWithBoundedOutput)
{
    const float tiny[] = {1e-5f, 1e-5f};
    const Path huge = polyline({{0, 0}, {1e8f, 0}});
    // A 1e8 line with 1e-5 dashes would need far more points than allowed. Output must pass
    // kMaxOutputPoints and then stop within two points.
    const Path d = Dasher(tiny, 2).dashed(huge);
    EXPECT_GT(d.pointCount(), Dasher::kMaxOutputPoints);
    EXPECT_LE(d.pointCount(), Dasher::kMaxOutputPoints + 2);

    Path curve;
    curve.moveTo(0, 0);
    curve.cubicTo({3e5f, 9e5f}, {6e5f, -9e5f}, {1e6f, 0});
    const float small[] = {0.5f, 0.5f};
    const Path c = Dasher(small, 2).dashed(curve);
    // A curve gets a larger allowance, since a cubic dash adds three points after its move.
    EXPECT_LE(c.pointCount(), Dasher::kMaxOutputPoints + 4);

    const Path infinite = polyline({{0, 0}, {std::numeric_limits<float>::infinity(), 0}});
    const float pattern[] = {10, 5};
    // An infinite line yields an empty path, not the input, and dashedInto clears what into held.
    EXPECT_TRUE(Dasher(pattern, 2).dashed(infinite).isEmpty());
    Path into = polyline({{1, 1}, {2, 2}});
    Dasher(pattern, 2).dashedInto(infinite, into);
    EXPECT_TRUE(into.isEmpty());
}

struct TrimCase {
    const char* name;
    float start, end;
    std::vector<Step> expected;
};

TEST(PathMeasure, CutsALine)
{
    // start and end are fractions of the length, clamped to 0..1. start greater than end wraps
    // into two pieces, 0 to end and start to 1. An empty range gives nothing.
    const TrimCase cases[] = {
        {"middle", 0.25f, 0.75f, {{M, 25, 0}, {L, 75, 0}}},
        {"wrapped", 0.75f, 0.25f, {{M, 0, 0}, {L, 25, 0}, {M, 75, 0}, {L, 100, 0}}},
        {"head", 0, 0.4f, {{M, 0, 0}, {L, 40, 0}}},
        {"tail", 0.6f, 1, {{M, 60, 0}, {L, 100, 0}}},
        {"clamped", -0.5f, 0.5f, {{M, 0, 0}, {L, 50, 0}}},
        {"clamped above", 0.5f, 7, {{M, 50, 0}, {L, 100, 0}}},
        {"equal", 0.3f, 0.3f, {}},
        {"both clamped to one end", 2, 3, {}},
    };
    const Path line = polyline({{0, 0}, {100, 0}});
    PathMeasure measure;
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        measure.start = c.start;
        measure.end = c.end;
        expectSteps(measure.trim(line), c.expected);
    }
}

TEST(PathMeasure, WholeRangeReturnsTheInputItself)
{
    const Path line = polyline({{0, 0}, {100, 0}});
    PathMeasure measure;
    // Each range covers the whole path: 1 to 0 wraps all the way round and -1 to 5 clamps to 0..1.
    for (auto range : {std::pair<float, float>{0, 1}, {1, 0}, {-1, 5}}) {
        measure.start = range.first;
        measure.end = range.second;
        EXPECT_TRUE(measure.trim(line).sharesStorageWith(line));
    }
}

TEST(PathMeasure, ContoursAreCutAtTheSameDistancesFromTheirStarts)
{
    Path p = polyline({{0, 0}, {50, 0}});
    p.moveTo(0, 10);
    p.lineTo(50, 10);
    PathMeasure measure;
    measure.start = 0;
    measure.end = 0.5f;
    // Fractions are of the total length across contours, 100 here, and applied as a distance from
    // each contour's start: 0.25 keeps 25 of each.
    expectSteps(measure.trim(p), {{M, 0, 0}, {L, 50, 0}, {M, 0, 10}, {L, 50, 10}});
    measure.end = 0.25f;
    expectSteps(measure.trim(p), {{M, 0, 0}, {L, 25, 0}, {M, 0, 10}, {L, 25, 10}});
}

TEST(PathMeasure, ResultStaysValidWhileTheNextTrimRuns)
{
    const Path line = polyline({{0, 0}, {100, 0}});
    PathMeasure measure;
    measure.start = 0.1f;
    measure.end = 0.2f;
    const Path first = measure.trim(line);
    measure.start = 0.5f;
    measure.end = 0.9f;
    const Path second = measure.trim(line);
    // The first result must survive reuse of the same measure for a second trim.
    expectSteps(first, {{M, 10, 0}, {L, 20, 0}});
    expectSteps(second, {{M, 50, 0}, {L, 90, 0}});
}

TEST(PathMeasure, NonFiniteLengthGivesNothing)
{
    const Path p = polyline({{0, 0}, {std::numeric_limits<float>::infinity(), 0}});
    PathMeasure measure;
    measure.start = 0.25f;
    measure.end = 0.5f;
    // An infinite total length makes every fraction meaningless, so nothing is kept.
    EXPECT_TRUE(measure.trim(p).isEmpty());
}

} // namespace
} // namespace brix
