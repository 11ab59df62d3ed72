/*
 * Checks how paths become fixed-point outlines and how Rasteriser fills, clips and strokes them.
 * convertPath is checked for point and contour counts, tags, 26.6 truncation and saturation, and
 * reuse of its arrays. Rasteriser output is read through the SpanRuns returned by result():
 * coverageAt looks up single pixels and wellOrdered checks row order. Several tests compare two
 * renders (a huge shape against a small one, or clipped against unclipped) pixel by pixel within 2
 * coverage levels, rather than against fixed spans.
 */
#include "raster/rasteriser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "raster/outline.h"
#include "raster_test_util.h"

namespace brix {
namespace {

using rastertest::wellOrdered;

// Rectangle path that is explicitly closed; the close adds the line back to (l, t), which is why
// convertPath turns it into six points.
Path rectPath(float l, float t, float r, float b)
{
    Path p;
    p.moveTo(l, t);
    p.lineTo(r, t);
    p.lineTo(r, b);
    p.lineTo(l, b);
    p.close();
    return p;
}

std::vector<Span> spansOf(const SpanRuns& r) { return std::vector<Span>(r.data(), r.data() + r.size()); }

// Linear scan that returns the first run holding the pixel, or 0 for a pixel no run covers.
int coverageAt(const SpanRuns& r, int x, int y)
{
    for (int32_t i = 0; i < r.size(); ++i) {
        const Span& s = r.data()[i];
        if (s.y == y && x >= s.x && x < s.x + s.len) return s.coverage;
    }
    return 0;
}

TEST(OutlineFromPath, ClosedOpenAndSinglePointContours)
{
    Outline o;
    // The path's close adds its own line back to the start; the outline's
    // close repeats the first point once more.
    ASSERT_TRUE(convertPath(o, rectPath(0, 0, 2, 3)));
    EXPECT_EQ(o.pointCount, 6);
    EXPECT_EQ(o.contourCount, 1);
    EXPECT_EQ(o.contourEnds[0], 5);
    EXPECT_EQ(o.contourOpen[0], 0);
    EXPECT_EQ(o.points[5], o.points[0]);
    // Point 2 is the corner (2, 3), which is 2 x 64 = 128 and 3 x 64 = 192 in 26.6.
    EXPECT_EQ(o.points[2], (fixed::Vector{128, 192}));

    Path open;
    open.moveTo(0, 0);
    open.lineTo(5, 0);
    open.cubicTo({6, 1}, {6, 2}, {5, 3});
    ASSERT_TRUE(convertPath(o, open));
    // Open path: the move, the line end, and the cubic's two control points and end make five
    // points, and with no close the contour is marked open.
    EXPECT_EQ(o.pointCount, 5);
    EXPECT_EQ(o.contourCount, 1);
    EXPECT_EQ(o.contourOpen[0], 1);
    // Tags are masked to their low two bits before they are compared.
    EXPECT_EQ(o.tags[2] & 3, OutlineTagCubic);
    EXPECT_EQ(o.tags[3] & 3, OutlineTagCubic);
    EXPECT_EQ(o.tags[4] & 3, OutlineTagOn);

    // A close right after the move of a new subpath repeats its one point.
    Path two = rectPath(0, 0, 1, 1);
    two.moveTo(7, 7);
    two.close();
    ASSERT_TRUE(convertPath(o, two));
    EXPECT_EQ(o.contourCount, 2);
    // The rectangle's six points plus the lone point at (7, 7) and its repeat from close make
    // eight.
    EXPECT_EQ(o.pointCount, 8);
    EXPECT_EQ(o.contourEnds[0], 5);
    EXPECT_EQ(o.contourEnds[1], 7);
    // 7 x 64 = 448.
    EXPECT_EQ(o.points[6], (fixed::Vector{448, 448}));
    EXPECT_EQ(o.points[7], o.points[6]);
    EXPECT_EQ(o.contourOpen[1], 0);
}

TEST(OutlineFromPath, CoordinatesTruncateAndSaturate)
{
    Outline o;
    Path p;
    p.moveTo(1.99f, -1.99f);
    p.lineTo(1e30f, -1e30f);
    ASSERT_TRUE(convertPath(o, p));
    // 1.99 x 64 = 127.36 truncates to 127, and -127.36 truncates toward zero to -127, not -128.
    EXPECT_EQ(o.points[0], (fixed::Vector{127, -127}));
    // 1e30 is held to 2^19 = 524288 pixels before it is scaled by 64.
    EXPECT_EQ(o.points[1], (fixed::Vector{524288 * 64, -524288 * 64}));
}

TEST(OutlineFromPath, OutlinesOfTheSameSizeReuseTheArrays)
{
    Outline o;
    ASSERT_TRUE(convertPath(o, rectPath(0, 0, 2, 3)));
    // The array pointers are kept so the test can check that a second outline with the same point
    // and contour counts is written into the same arrays.
    const fixed::Vector* points = o.points;
    const int32_t* ends = o.contourEnds;
    ASSERT_TRUE(convertPath(o, rectPath(5, 5, 9, 9)));
    EXPECT_EQ(o.points, points);
    EXPECT_EQ(o.contourEnds, ends);
    // Point 2 of the second rectangle is (9, 9), which is 576 in 26.6, so the new data replaced
    // the old in place.
    EXPECT_EQ(o.points[2], (fixed::Vector{576, 576}));
    // A larger outline gets room of its own.
    Path two = rectPath(0, 0, 1, 1);
    two.addPath(rectPath(3, 3, 4, 4));
    ASSERT_TRUE(convertPath(o, two));
    EXPECT_EQ(o.contourCount, 2);
    // Two closed rectangles of six points each.
    EXPECT_EQ(o.pointCount, 12);
}

TEST(RasteriserFill, FillsWithTheRequestedRule)
{
    Rasteriser r;
    // A fresh rasteriser has no result yet.
    EXPECT_TRUE(r.result().isEmpty());
    Path p = rectPath(0, 0, 10, 10);
    p.addPath(rectPath(2, 2, 8, 8));
    r.fill(p, FillRule::Winding, Rect());
    // Both rectangles wind the same way, so under the winding rule the inner square adds to the
    // outer one and (5, 5) stays fully covered. Under even-odd it becomes a hole, while (1, 5),
    // which lies only inside the outer square, stays covered.
    EXPECT_EQ(coverageAt(r.result(), 5, 5), 255);
    EXPECT_EQ(r.result().boundingBox(), Rect(0, 0, 10, 10));
    r.fill(p, FillRule::EvenOdd, Rect());
    EXPECT_EQ(coverageAt(r.result(), 5, 5), 0);
    EXPECT_EQ(coverageAt(r.result(), 1, 5), 255);
    EXPECT_TRUE(wellOrdered(spansOf(r.result())));
}

TEST(RasteriserFill, ResultsAreSnapshots)
{
    Rasteriser r;
    r.fill(rectPath(0, 0, 4, 4), FillRule::Winding, Rect());
    const SpanRuns before = r.result();
    Rasteriser shared = r;
    shared.fill(rectPath(0, 0, 2, 2), FillRule::Winding, Rect());
    // before still holds the 4x4 square as four rows of one span each, even though the rasteriser
    // it came from was refilled through the copy.
    EXPECT_EQ(before.size(), 4);
    EXPECT_EQ(before.boundingBox(), Rect(0, 0, 4, 4));
    // Copies of a rasteriser share its state.
    EXPECT_EQ(r.result().size(), 2);
}

TEST(RasteriserFill, ClipRectangle)
{
    Rasteriser r;
    // A clip of x 5..8 and y 5..30 against the 0..20 square gives x 5..8 and y 5..20, where 20 is
    // the path's own bottom.
    r.fill(rectPath(0, 0, 20, 20), FillRule::Winding, Rect::fromEdges(5, 5, 8, 30));
    EXPECT_EQ(r.result().boundingBox(), Rect::fromEdges(5, 5, 8, 20));
    // A clip with left = right disables clipping.
    r.fill(rectPath(0, 0, 20, 20), FillRule::Winding, Rect::fromEdges(5, 5, 5, 30));
    EXPECT_EQ(r.result().boundingBox(), Rect(0, 0, 20, 20));
}

TEST(RasteriserFill, EmptyOversizedAndNonFinitePaths)
{
    Rasteriser r;
    r.fill(rectPath(0, 0, 4, 4), FillRule::Winding, Rect());
    ASSERT_FALSE(r.result().isEmpty());
    // An empty path clears the previous result rather than keeping it.
    r.fill(Path(), FillRule::Winding, Rect());
    EXPECT_TRUE(r.result().isEmpty());

    // Over the point limit: the previous result stays.
    r.fill(rectPath(0, 0, 4, 4), FillRule::Winding, Rect());
    Path big;
    big.moveTo(0, 0);
    // One move plus 32767 lines make 32768 points, which the fill refuses.
    for (int i = 1; i < 32768; ++i) big.lineTo(float(i % 50), float(i % 7));
    ASSERT_EQ(big.pointCount(), 32768u);
    r.fill(big, FillRule::Winding, Rect());
    EXPECT_EQ(r.result().size(), 4);
    // Points plus subpaths count too.
    Path edge;
    edge.moveTo(0, 0);
    // 32767 points plus the one subpath make 32768, which is still refused, so the limit applies
    // to the sum of points and subpaths.
    for (int i = 1; i < 32767; ++i) edge.lineTo(float(i % 50), float(i % 7));
    r.fill(edge, FillRule::Winding, Rect());
    EXPECT_EQ(r.result().size(), 4);

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // A good square is drawn before each bad path, so an empty result afterwards shows that the
    // bad path replaced it rather than being skipped.
    for (const PointF bad : {PointF(nan, 1), PointF(1, inf), PointF(-inf, -inf)}) {
        r.fill(rectPath(0, 0, 4, 4), FillRule::Winding, Rect());
        Path p = rectPath(0, 0, 4, 4);
        p.lineTo(bad);
        r.fill(p, FillRule::Winding, Rect());
        EXPECT_TRUE(r.result().isEmpty());
    }
}

TEST(RasteriserFill, HugeCoordinatesStayInsideTheClip)
{
    Rasteriser r;
    const Rect clip = Rect::fromEdges(0, 0, 100, 100);
    Path p;
    // The vertices lie far outside the clip in several directions, yet every span must stay within
    // x 0..100 and y 0..99 and remain in row order.
    p.moveTo(-1e9f, 50.5f);
    p.lineTo(1e9f, 20.f);
    p.lineTo(30.f, 1e12f);
    p.close();
    r.fill(p, FillRule::Winding, clip);
    const SpanRuns res = r.result();
    EXPECT_TRUE(wellOrdered(spansOf(res)));
    for (int32_t i = 0; i < res.size(); ++i) {
        const Span& s = res.data()[i];
        EXPECT_GE(s.x, 0);
        EXPECT_LE(s.x + s.len, 100);
        EXPECT_GE(s.y, 0);
        EXPECT_LT(s.y, 100);
    }
}

TEST(RasteriserFill, ShapesFarLargerThanTheClipDrawLikeTheirVisiblePart)
{
    // Edges tens of thousands of pixels long (a shape scaled up to cover the
    // view) give the coverage of a small shape with the same edges inside
    // the clip.
    const Rect clip = Rect::fromEdges(0, 0, 100, 100);
    auto triangle = [](PointF a, PointF b, PointF c) {
        Path p;
        p.moveTo(a.x, a.y);
        p.lineTo(b.x, b.y);
        p.lineTo(c.x, c.y);
        p.close();
        return p;
    };
    const struct {
        const char* name;
        Path huge, small;
        int topRight; // coverage of the top right pixel; the bottom left one is covered
    } cases[] = {
        {"square", rectPath(-100000, -100000, 100000, 100000), rectPath(-10, -10, 110, 110), 255},
        {"diagonal", triangle({-100000, -100000}, {100000, 100000}, {-100000, 100000}),
         triangle({-10, -10}, {110, 110}, {-10, 110}), 0},
        // The edge y = 30 + 0.4 x crosses the clip.
        {"shallow slope", triangle({-100000, -39970}, {100000, 40030}, {-100000, 100000}),
         triangle({-100, -10}, {200, 110}, {-100, 110}), 0},
    };
    // Each huge and small pair is filled with the same clip. The small shape's corner coverage is
    // checked first, so a wrong small result cannot pass the comparison. For the shallow slope,
    // the small edge from (-100, -10) to (200, 110) has the same slope 0.4 and also crosses x = 0
    // at y = 30.
    for (const auto& c : cases) {
        Rasteriser huge, small;
        huge.fill(c.huge, FillRule::Winding, clip);
        small.fill(c.small, FillRule::Winding, clip);
        const SpanRuns h = huge.result(), s = small.result();
        EXPECT_EQ(coverageAt(s, 99, 0), c.topRight) << c.name;
        EXPECT_EQ(coverageAt(s, 0, 99), 255) << c.name;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_NEAR(coverageAt(h, x, y), coverageAt(s, x, y), 2) << c.name << " at " << x << ", " << y;
    }
}

// Requests wholly outside the clip are skipped before their outline is
// built; what reaches into the clip, a stroke's width, miter and caps
// included, must still draw exactly what the unclipped result shows there.
TEST(RasteriserClip, ItemsOutsideTheClipDrawOnlyWhatReachesIn)
{
    const Rect clip = Rect::fromEdges(0, 0, 50, 50);
    // Open path through the given points: the first point is a move, the rest are lines, and there
    // is no close.
    auto polyline = [](std::initializer_list<PointF> pts) {
        Path p;
        bool first = true;
        for (const PointF& q : pts) {
            if (first) p.moveTo(q.x, q.y);
            else p.lineTo(q.x, q.y);
            first = false;
        }
        return p;
    };
    // The stroke's own space lies 100 pixels left of the target.
    Matrix shift;
    // Shifted 100 pixels right, the stroke at x = -80 lands at x = 20 inside the clip, and the one
    // at x = 20 lands at 120, beyond it.
    shift.translate(100, 0);
    const struct {
        const char* name;
        Path path;
        bool stroke;
        float width;
        CapStyle cap;
        JoinStyle join;
        const Matrix* toDevice;
        bool reachesIn;
    } cases[] = {
        {"fill left of the clip", rectPath(-20, 10, -0.5f, 20), false, 0, CapStyle::Flat, JoinStyle::Miter, nullptr,
         false},
        {"fill a fraction inside", rectPath(-20, 10, 0.3f, 20), false, 0, CapStyle::Flat, JoinStyle::Miter, nullptr,
         true},
        {"fill below the clip", rectPath(10, 52, 20, 60), false, 0, CapStyle::Flat, JoinStyle::Miter, nullptr, false},
        {"wide stroke beside the clip", polyline({{-3, 10}, {-3, 40}}), true, 8, CapStyle::Flat, JoinStyle::Miter,
         nullptr, true},
        {"stroke far away", polyline({{-300, 10}, {-300, 40}}), true, 8, CapStyle::Flat, JoinStyle::Miter, nullptr,
         false},
        {"miter spike", polyline({{-40, 20}, {-8, 25}, {-40, 30}}), true, 4, CapStyle::Flat, JoinStyle::Miter, nullptr,
         true},
        {"square cap", polyline({{-30, 25}, {-1.5f, 25}}), true, 4, CapStyle::Square, JoinStyle::Bevel, nullptr, true},
        {"mapped stroke", polyline({{-80, 10}, {-80, 40}}), true, 8, CapStyle::Flat, JoinStyle::Miter, &shift, true},
        {"mapped stroke beyond the clip", polyline({{20, 10}, {20, 40}}), true, 8, CapStyle::Flat, JoinStyle::Miter,
         &shift, false},
    };
    // Each case is drawn once with the clip and once with an empty Rect. For example, the square
    // cap extends the line that ends at x = -1.5 by half its width of 4, to x = 0.5. Likewise the
    // 8-wide stroke at x = -3 reaches x = 1.
    for (const auto& c : cases) {
        Rasteriser clipped, whole;
        if (c.stroke) {
            clipped.stroke(c.path, c.cap, c.join, c.width, 10, clip, c.toDevice);
            whole.stroke(c.path, c.cap, c.join, c.width, 10, Rect(), c.toDevice);
        } else {
            clipped.fill(c.path, FillRule::Winding, clip);
            whole.fill(c.path, FillRule::Winding, Rect());
        }
        // The unclipped render must draw something, or a case expected to stay outside would pass
        // without testing anything.
        ASSERT_FALSE(whole.result().isEmpty()) << c.name;
        // Cutting at the clip's edge moves where lines are split: coverage
        // there may differ by rounding.
        const SpanRuns got = clipped.result();
        // Whether anything was drawn must match reachesIn; the loop then compares every pixel of
        // the clip.
        EXPECT_EQ(!got.isEmpty(), c.reachesIn) << c.name;
        for (int y = clip.top; y < clip.bottom; ++y)
            for (int x = clip.left; x < clip.right; ++x)
                ASSERT_NEAR(coverageAt(got, x, y), coverageAt(whole.result(), x, y), 2)
                    << c.name << " at " << x << ", " << y;
    }
}

} // namespace
} // namespace brix
