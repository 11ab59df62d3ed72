#include "raster/stroker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "raster/rasteriser.h"
#include "raster_test_util.h"

namespace brix {
namespace {

using rastertest::TaggedPoint;

// Strokes one contour of on-curve 26.6 points directly and exports it.
struct DirectStroke {
    Outline out;
    int32_t points = 0, contours = 0;

    DirectStroke(const std::vector<fixed::Vector>& pts, bool open, int32_t radius, int32_t cap, int32_t join,
                 fixed::Fixed miter = 4 << 16)
    {
        Outline in;
        in.grow(int32_t(pts.size()), 1);
        for (const fixed::Vector& p : pts) in.appendPoint(p, OutlineTagOn);
        in.contourEnds[0] = in.pointCount - 1;
        in.contourCount = 1;
        in.contourOpen[0] = open ? 1 : 0;
        Stroker& s = rasterStroker();
        s.set(radius, cap, join, miter);
        EXPECT_EQ(s.parseOutline(&in), 0);
        s.getCounts(points, contours);
        out.grow(points, contours);
        s.exportTo(out);
    }

    int tagCount(uint8_t tag) const
    {
        int n = 0;
        for (int32_t i = 0; i < out.pointCount; ++i) n += (out.tags[i] & 3) == tag;
        return n;
    }
    std::set<std::pair<int32_t, int32_t>> distinctPoints() const
    {
        std::set<std::pair<int32_t, int32_t>> s;
        for (int32_t i = 0; i < out.pointCount; ++i) s.insert({out.points[i].x, out.points[i].y});
        return s;
    }
};

Path polyline(std::initializer_list<PointF> pts, bool closed = false)
{
    Path p;
    bool first = true;
    for (const PointF q : pts) {
        if (first) p.moveTo(q);
        else p.lineTo(q);
        first = false;
    }
    if (closed) p.close();
    return p;
}

SpanRuns strokeOf(const Path& p, CapStyle cap, JoinStyle join, float width, float miter = 4.f, Rect clip = Rect())
{
    Rasteriser r;
    r.stroke(p, cap, join, width, miter, clip);
    return r.result();
}

double area(const SpanRuns& r)
{
    double sum = 0;
    for (int32_t i = 0; i < r.size(); ++i) sum += double(r.data()[i].len) * r.data()[i].coverage / 255.0;
    return sum;
}

int coverageAt(const SpanRuns& r, int x, int y)
{
    for (int32_t i = 0; i < r.size(); ++i) {
        const Span& s = r.data()[i];
        if (s.y == y && x >= s.x && x < s.x + s.len) return s.coverage;
    }
    return 0;
}

int fullPixels(const SpanRuns& r)
{
    int n = 0;
    for (int32_t i = 0; i < r.size(); ++i) n += r.data()[i].coverage == 255 ? r.data()[i].len : 0;
    return n;
}

TEST(StrokerShape, ButtLineIsOneRectangleContour)
{
    const DirectStroke s({{0, 0}, {640, 0}}, true, 128, StrokeCapButt, StrokeJoinMiterFixed);
    EXPECT_EQ(s.contours, 1);
    EXPECT_EQ(s.out.contourCount, 1);
    EXPECT_EQ(s.tagCount(OutlineTagCubic), 0);
    const std::set<std::pair<int32_t, int32_t>> corners = {{0, 128}, {640, 128}, {640, -128}, {0, -128}};
    EXPECT_EQ(s.distinctPoints(), corners);
}

TEST(StrokerShape, CapsOfAnOpenLine)
{
    // Square caps reach 2 px past both ends; every point lies on that rectangle.
    const DirectStroke square({{0, 0}, {640, 0}}, true, 128, StrokeCapSquare, StrokeJoinMiterFixed);
    EXPECT_EQ(square.contours, 1);
    const auto points = square.distinctPoints();
    for (const auto& corner :
         {std::make_pair(-128, 128), std::make_pair(768, 128), std::make_pair(768, -128), std::make_pair(-128, -128)})
        EXPECT_EQ(points.count(corner), 1u) << corner.first << "," << corner.second;
    for (const auto& p : points)
        EXPECT_TRUE(p.first == -128 || p.first == 768 || p.second == -128 || p.second == 128)
            << p.first << "," << p.second;

    // Each round cap is a half circle of two cubic arcs.
    const DirectStroke round({{0, 0}, {640, 0}}, true, 128, StrokeCapRound, StrokeJoinMiterFixed);
    EXPECT_EQ(round.contours, 1);
    EXPECT_EQ(round.tagCount(OutlineTagCubic), 8);

    // Rendered: 10 x 4 pixels, 2 more at each end, or half discs.
    struct Case {
        CapStyle cap;
        double area;
        int full;
    };
    for (const Case c : {Case{CapStyle::Flat, 40.0, 40}, Case{CapStyle::Square, 56.0, 56},
                         Case{CapStyle::Round, 40.0 + M_PI * 4, 40}}) {
        const SpanRuns r = strokeOf(polyline({{5, 10}, {15, 10}}), c.cap, JoinStyle::Miter, 4);
        EXPECT_NEAR(area(r), c.area, 0.6) << int(c.cap);
        EXPECT_GE(fullPixels(r), c.full) << int(c.cap);
        EXPECT_EQ(r.boundingBox().top, 8);
        EXPECT_EQ(r.boundingBox().bottom, 12);
    }
}

TEST(StrokerShape, JoinsOfAClosedSquare)
{
    const Path square = polyline({{10, 10}, {30, 10}, {30, 30}, {10, 30}}, true);
    struct Case {
        const char* name;
        JoinStyle join;
        float miter;
        double area;
        int corner, inside;
    };
    const Case cases[] = {
        {"miter", JoinStyle::Miter, 4.f, 320.0, 255, 255},
        {"huge miter limit", JoinStyle::Miter, 1e6f, 320.0, 255, 255},
        {"miter beyond limit bevels", JoinStyle::Miter, 1.f, 312.0, 0, 255},
        {"bevel", JoinStyle::Bevel, 4.f, 312.0, 0, 255},
        // The disc of radius 2 round (10, 10) covers a corner of pixel (8, 8).
        {"round", JoinStyle::Round, 4.f, 320.0 - 4 * (4 - M_PI), 74, 255},
    };
    for (const Case& c : cases) {
        const SpanRuns r = strokeOf(square, CapStyle::Flat, c.join, 4, c.miter);
        EXPECT_NEAR(area(r), c.area, 1.0) << c.name;
        EXPECT_NEAR(coverageAt(r, 8, 8), c.corner, 4) << c.name;
        EXPECT_EQ(coverageAt(r, 9, 9), c.inside) << c.name;
        // The inner corner is sharp whatever the join.
        EXPECT_EQ(coverageAt(r, 11, 11), 255) << c.name;
        EXPECT_EQ(coverageAt(r, 12, 12), 0) << c.name;
        EXPECT_EQ(coverageAt(r, 20, 20), 0) << c.name;
    }
}

TEST(StrokerShape, RoundCornerAddsOneArcOutside)
{
    const DirectStroke s({{0, 0}, {640, 0}, {640, 640}}, true, 128, StrokeCapButt, StrokeJoinRound);
    EXPECT_EQ(s.tagCount(OutlineTagCubic), 2);
    const DirectStroke bevel({{0, 0}, {640, 0}, {640, 640}}, true, 128, StrokeCapButt, StrokeJoinBevel);
    EXPECT_EQ(bevel.tagCount(OutlineTagCubic), 0);
}

TEST(StrokerShape, OutlinesThatShrankToNothingProduceNothing)
{
    const DirectStroke coincident({{640, 640}, {640, 640}, {640, 640}}, false, 128, StrokeCapRound, StrokeJoinRound);
    EXPECT_EQ(coincident.points, 0);
    Path closedSquare = polyline({{3, 3}, {3, 3}, {3, 3}, {3, 3}}, true);
    EXPECT_TRUE(strokeOf(closedSquare, CapStyle::Round, JoinStyle::Round, 4).isEmpty());
    Path emptyCircle;
    emptyCircle.addCircle(5, 5, 0);
    EXPECT_TRUE(strokeOf(emptyCircle, CapStyle::Round, JoinStyle::Round, 4).isEmpty());
    EXPECT_TRUE(strokeOf(polyline({{0, 0}, {10, 0}}), CapStyle::Flat, JoinStyle::Round, 0).isEmpty());
}

// A piece of no length (a one-point path, open or closed, coincident
// points, a dash far shorter than a pixel) draws its two caps: a dot for
// round caps, a square facing the piece's direction for square caps, and
// nothing for butt caps.
TEST(StrokerShape, ZeroLengthPiecesDrawTheirCaps)
{
    const PointF c(20.5f, 20.5f);
    const float r45 = 0.01f * std::sqrt(0.5f);
    struct Case {
        const char* name;
        Path path;
        bool diagonal; // the piece runs at 45 degrees
    };
    Path single;
    single.moveTo(c);
    Path closedSingle;
    closedSingle.moveTo(c);
    closedSingle.close();
    const Case cases[] = {
        {"one point", single, false},
        {"one closed point", closedSingle, false},
        {"coincident points", polyline({c, c}), false},
        {"short diagonal dash", polyline({{c.x - r45 / 2, c.y - r45 / 2}, {c.x + r45 / 2, c.y + r45 / 2}}), true},
    };
    const float width = 8;
    Path disc;
    disc.addCircle(c.x, c.y, width / 2);
    Rasteriser filled;
    filled.fill(disc, FillRule::Winding, Rect());
    const double discArea = area(filled.result());
    ASSERT_NEAR(discArea, 3.14159 * 16, 1.5);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const SpanRuns round = strokeOf(k.path, CapStyle::Round, JoinStyle::Round, width);
        EXPECT_NEAR(area(round), discArea, 0.3);
        EXPECT_EQ(coverageAt(round, 20, 20), 255);
        EXPECT_EQ(coverageAt(round, 16, 16), 0); // the corner of the square is outside the dot
        const SpanRuns square = strokeOf(k.path, CapStyle::Square, JoinStyle::Round, width);
        EXPECT_NEAR(area(square), 64, 0.5);
        // An axis-aligned square covers the pixel in its corner; a diamond
        // does not, and covers the pixel beyond the square's side instead.
        EXPECT_EQ(coverageAt(square, 17, 17) == 255, !k.diagonal);
        EXPECT_EQ(coverageAt(square, 20, 15) > 0, k.diagonal);
        EXPECT_TRUE(strokeOf(k.path, CapStyle::Flat, JoinStyle::Round, width).isEmpty());
    }
}

TEST(StrokerShape, UTurnCoversOnlyTheLine)
{
    // Back along the same line: the inside takes the bevel point, the outside
    // gets the join; the stroke stays the width of the line.
    struct Case {
        JoinStyle join;
        double area;
    };
    for (const Case c :
         {Case{JoinStyle::Miter, 40.0}, Case{JoinStyle::Bevel, 40.0}, Case{JoinStyle::Round, 40.0 + 2 * M_PI}}) {
        const SpanRuns r = strokeOf(polyline({{5, 10}, {15, 10}, {5, 10}}), CapStyle::Flat, c.join, 4);
        EXPECT_NEAR(area(r), c.area, 0.8) << int(c.join);
        EXPECT_EQ(r.boundingBox().top, 8);
        EXPECT_EQ(r.boundingBox().bottom, 12);
        EXPECT_EQ(coverageAt(r, 10, 9), 255);
    }
}

TEST(StrokerShape, PolylineStrokeIsSymmetric)
{
    // A zig-zag mirrored about x = 50: the stroke must be too.
    const Path zig = polyline({{10, 40}, {30, 10}, {50, 40}, {70, 10}, {90, 40}});
    for (const JoinStyle join : {JoinStyle::Miter, JoinStyle::Bevel, JoinStyle::Round}) {
        for (const CapStyle cap : {CapStyle::Flat, CapStyle::Square, CapStyle::Round}) {
            const SpanRuns r = strokeOf(zig, cap, join, 5);
            ASSERT_FALSE(r.isEmpty());
            int mismatches = 0;
            for (int y = 0; y < 50; ++y)
                for (int x = 0; x < 50; ++x) mismatches += std::abs(coverageAt(r, x, y) - coverageAt(r, 99 - x, y)) > 8;
            EXPECT_LE(mismatches, 2) << int(join) << " " << int(cap);
            EXPECT_TRUE(rastertest::wellOrdered(std::vector<Span>(r.data(), r.data() + r.size())));
        }
    }
}

TEST(StrokerShape, CurvesStrokeAtTheirWidth)
{
    // A circle of radius 20 stroked 4 wide: a ring of area 2 pi r w.
    const float k = 0.5522848f * 20, cx = 50, cy = 50, r = 20;
    Path circle;
    circle.moveTo(cx + r, cy);
    circle.cubicTo({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
    circle.cubicTo({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
    circle.cubicTo({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
    circle.cubicTo({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
    circle.close();
    for (const JoinStyle join : {JoinStyle::Miter, JoinStyle::Round}) {
        const SpanRuns ring = strokeOf(circle, CapStyle::Flat, join, 4);
        EXPECT_NEAR(area(ring), 2 * M_PI * 20 * 4, 6.0);
        EXPECT_EQ(coverageAt(ring, 50, 50), 0);
        EXPECT_EQ(coverageAt(ring, 70, 50), 255);
    }

    // Quadratic contours through the direct interface: four control points
    // with implied on-curve midpoints.
    Outline in;
    rastertest::buildTagged(
        in, {{{30 * 64, 30 * 64, 0}, {-30 * 64, 30 * 64, 0}, {-30 * 64, -30 * 64, 0}, {30 * 64, -30 * 64, 0}}});
    Stroker& s = rasterStroker();
    s.set(128, StrokeCapButt, StrokeJoinRound, 0x10000);
    EXPECT_EQ(s.parseOutline(&in), 0);
    int32_t points = 0, contours = 0;
    s.getCounts(points, contours);
    EXPECT_EQ(contours, 2);
    EXPECT_GT(points, 8);
}

TEST(StrokerHostile, WideStrokesOfTightCurvesAndExtremeInput)
{
    Path tight;
    tight.moveTo(10, 10);
    tight.cubicTo({60, 10}, {-40, 12}, {12, 10.5f});
    for (const JoinStyle join : {JoinStyle::Miter, JoinStyle::Bevel, JoinStyle::Round}) {
        const SpanRuns r = strokeOf(tight, CapStyle::Flat, join, 30, 10.f, Rect::fromEdges(-100, -100, 200, 200));
        EXPECT_FALSE(r.isEmpty());
        EXPECT_TRUE(rastertest::wellOrdered(std::vector<Span>(r.data(), r.data() + r.size())));
    }

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Rasteriser r;
    r.stroke(polyline({{0, 0}, {10, 0}}), CapStyle::Flat, JoinStyle::Miter, 4, 4, Rect());
    ASSERT_FALSE(r.result().isEmpty());
    r.stroke(polyline({{0, 0}, {10, 0}}), CapStyle::Flat, JoinStyle::Miter, nan, 4, Rect());
    EXPECT_TRUE(r.result().isEmpty());

    // Huge widths and miter limits and far-away points stay defined.
    const Rect clip = Rect::fromEdges(0, 0, 64, 64);
    const float widths[] = {1e30f, -1e30f, inf, 3e6f};
    for (const float w : widths) {
        r.stroke(polyline({{0, 0}, {30, 5}, {1e7f, 20}}), CapStyle::Round, JoinStyle::Miter, w, 1e30f, clip);
        const SpanRuns res = r.result();
        EXPECT_TRUE(rastertest::wellOrdered(std::vector<Span>(res.data(), res.data() + res.size())));
        for (int32_t i = 0; i < res.size(); ++i) {
            EXPECT_GE(res.data()[i].x, 0);
            EXPECT_LE(res.data()[i].x + res.data()[i].len, 64);
        }
    }
    r.stroke(polyline({{-1e9f, 1}, {1e9f, 3}, {5, 1e9f}}, true), CapStyle::Square, JoinStyle::Miter, 8, 1e6f, clip);
    const SpanRuns far = r.result();
    EXPECT_TRUE(rastertest::wellOrdered(std::vector<Span>(far.data(), far.data() + far.size())));
    const Rect box = far.boundingBox();
    EXPECT_TRUE(far.isEmpty() || (box.left >= 0 && box.right <= 64 && box.top >= 0 && box.bottom <= 64));
}

} // namespace
} // namespace brix

namespace brix {
namespace {

// Beyond the miter limit the fixed form bevels at the corner, the variable
// form clips the miter at the limit; within the limit the miter is sharp.
TEST(StrokerShape, MiterFormsBeyondTheLimit)
{
    const std::vector<fixed::Vector> sharp = {{0, 0}, {1280, 0}, {0, 256}};
    auto reach = [](const DirectStroke& s) {
        int32_t farthest = INT32_MIN;
        for (const auto& p : s.distinctPoints()) farthest = std::max(farthest, p.first);
        return farthest;
    };
    const DirectStroke bevelled(sharp, true, 128, StrokeCapButt, StrokeJoinMiterFixed, 0x18000);
    const DirectStroke clipped(sharp, true, 128, StrokeCapButt, StrokeJoinMiterVariable, 0x18000);
    const DirectStroke pointed(sharp, true, 128, StrokeCapButt, StrokeJoinMiterFixed, 100 << 16);
    EXPECT_LE(reach(bevelled), 1280 + 128);
    EXPECT_GT(reach(clipped), 1280 + 128);
    EXPECT_LE(reach(clipped), 1280 + 256);
    EXPECT_GT(reach(pointed), 1280 + 4 * 128);
}

} // namespace
} // namespace brix

namespace brix {
namespace {

struct Pt {
    double x, y;
};

double distanceToSegment(Pt p, Pt a, Pt b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

double distanceToPolyline(Pt p, const std::vector<Pt>& line)
{
    double best = distanceToSegment(p, line[0], line[0]);
    for (size_t i = 1; i < line.size(); ++i) best = std::min(best, distanceToSegment(p, line[i - 1], line[i]));
    return best;
}

// The source contour flattened finely (cubic and quadratic segments).
std::vector<Pt> flattened(const std::vector<TaggedPoint>& c, bool open, int samples = 400)
{
    std::vector<Pt> line{{double(c[0].x), double(c[0].y)}};
    auto at = [&](size_t i) { return c[i % c.size()]; };
    const size_t n = open ? c.size() : c.size() + 1;
    for (size_t i = 1; i < n;) {
        const TaggedPoint p = at(i);
        const Pt a = line.back();
        if (p.tag == OutlineTagOn) {
            line.push_back(Pt{double(p.x), double(p.y)});
            i += 1;
        } else if (p.tag == OutlineTagCubic) {
            const TaggedPoint c1 = p, c2 = at(i + 1), e = at(i + 2);
            for (int k = 1; k <= samples; ++k) {
                const double t = double(k) / samples, u = 1 - t;
                line.push_back(Pt{u * u * u * a.x + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x,
                                  u * u * u * a.y + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y});
            }
            i += 3;
        } else {
            const TaggedPoint c1 = p, e = at(i + 1);
            for (int k = 1; k <= samples; ++k) {
                const double t = double(k) / samples, u = 1 - t;
                line.push_back(
                    Pt{u * u * a.x + 2 * u * t * c1.x + t * t * e.x, u * u * a.y + 2 * u * t * c1.y + t * t * e.y});
            }
            i += 2;
        }
    }
    return line;
}

// A source contour of 26.6 points, each on the curve or a control point,
// stroked directly; the outline of the stroke is returned flattened (with
// `samples` points per curve), or only its on-curve points with none.
std::vector<Pt> strokedOutline(int samples, const std::vector<TaggedPoint>& contour, bool open, int32_t radius,
                               int32_t join, fixed::Fixed miter = 4 << 16)
{
    Outline in;
    rastertest::buildTagged(in, {contour});
    in.contourOpen[0] = open ? 1 : 0;
    Stroker& s = rasterStroker();
    s.set(radius, StrokeCapRound, join, miter);
    EXPECT_EQ(s.parseOutline(&in), 0);
    int32_t points = 0, contours = 0;
    s.getCounts(points, contours);
    Outline out;
    out.grow(points, contours);
    s.exportTo(out);
    std::vector<Pt> result;
    int32_t first = 0;
    for (int32_t c = 0; c < out.contourCount; ++c) {
        std::vector<TaggedPoint> border;
        for (int32_t i = first; i <= out.contourEnds[c]; ++i)
            border.push_back(TaggedPoint{out.points[i].x, out.points[i].y, uint8_t(out.tags[i] & 3)});
        first = out.contourEnds[c] + 1;
        if (samples > 0) {
            const std::vector<Pt> line = flattened(border, false, samples);
            result.insert(result.end(), line.begin(), line.end());
        } else {
            for (const TaggedPoint& p : border)
                if (p.tag == OutlineTagOn) result.push_back(Pt{double(p.x), double(p.y)});
        }
    }
    return result;
}

constexpr uint8_t On = OutlineTagOn, Cu = OutlineTagCubic, Co = OutlineTagConic;

// With round joins and caps, the stroke's outline runs at the radius from the
// curve: the offsets of curve pieces, their round corners and the caps alike. Where the curve bends tighter than the
// radius (cusps, loops, wide strokes) the inner border comes nearer.
TEST(StrokerCurves, OutlinePointsLieAtTheRadiusFromTheCurve)
{
    struct Case {
        const char* name;
        std::vector<TaggedPoint> contour;
        bool open;
        int32_t radius;
        bool tight; // the curve bends tighter than the radius somewhere
    };
    const Case cases[] = {
        {"quarter circle", {{0, 0, On}, {706, 0, Cu}, {1280, 574, Cu}, {1280, 1280, On}}, true, 128, false},
        {"s-curve", {{0, 0, On}, {1280, 0, Cu}, {0, 1280, Cu}, {1280, 1280, On}}, true, 96, false},
        {"first leg of no length", {{0, 0, On}, {0, 0, Cu}, {1280, 0, Cu}, {1280, 1280, On}}, true, 128, false},
        {"last leg of no length", {{0, 0, On}, {1280, 0, Cu}, {1280, 1280, Cu}, {1280, 1280, On}}, true, 128, false},
        {"middle leg of no length", {{0, 0, On}, {960, 0, Cu}, {960, 0, Cu}, {960, 960, On}}, true, 64, false},
        {"cusp", {{0, 0, On}, {1920, 1280, Cu}, {-640, 1280, Cu}, {1280, 0, On}}, true, 64, true},
        {"loop", {{0, 0, On}, {2560, 1280, Cu}, {-1280, 1280, Cu}, {1280, 0, On}}, true, 64, true},
        {"turns back on itself", {{0, 0, On}, {1920, 0, Cu}, {-640, 0, Cu}, {1280, 0, On}}, true, 64, true},
        {"wide stroke of a small arc", {{0, 0, On}, {353, 0, Cu}, {640, 287, Cu}, {640, 640, On}}, true, 2560, true},
        // Inside a corner the border of one leg comes nearer the other.
        {"closed curve and line",
         {{0, 0, On}, {1280, -640, Cu}, {2560, 640, Cu}, {2560, 1280, On}, {0, 1280, On}},
         false,
         128,
         true},
        {"quadratics",
         {{0, 0, On}, {1280, 0, Co}, {1280, 1280, On}, {1280, 2560, Co}, {0, 2560, On}},
         true,
         128,
         false},
        {"quadratic turning back", {{0, 0, On}, {1280, 640, Co}, {0, 1280, On}}, true, 64, true},
    };
    constexpr double kTolerance = 3.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Pt> curve = flattened(c.contour, c.open);
        const std::vector<Pt> outline = strokedOutline(16, c.contour, c.open, c.radius, StrokeJoinRound);
        ASSERT_GT(outline.size(), 8u);
        int nearer = 0;
        for (const Pt p : outline) {
            const double d = distanceToPolyline(p, curve);
            // Rounding to units and the approximation of offset curves.
            EXPECT_LE(d, c.radius + kTolerance) << p.x << "," << p.y;
            nearer += d < c.radius - kTolerance;
        }
        if (!c.tight) {
            EXPECT_EQ(nearer, 0);
        }
    }
}

// Two legs meeting at every turn, for every join, and the same corner turned
// round the plane: each point of the outline keeps its distance to the legs
// (the radius; up to the limit for miters; inside a turn too sharp for the
// borders of the legs to meet, nearer), and the stroke covers the same area
// whichever way the corner faces.
TEST(StrokerJoins, CornersAtEveryTurnAndFacing)
{
    struct Join {
        int32_t join;
        double farthest; // in radii
    };
    const Join joins[] = {{StrokeJoinRound, 1.0},
                          {StrokeJoinBevel, 1.0},
                          {StrokeJoinMiterFixed, 4.0},
                          // The clipped corner reaches a little beyond the limit.
                          {StrokeJoinMiterVariable, 4.2}};
    const int32_t radius = 96;
    for (const Join j : joins) {
        for (int turn = -175; turn <= 180; turn += 15) {
            double firstArea = -1;
            for (int facing = 0; facing < 360; facing += 45) {
                SCOPED_TRACE(testing::Message() << "join " << j.join << " turn " << turn << " facing " << facing);
                const double a = facing * M_PI / 180, b = (facing + turn) * M_PI / 180;
                const Pt corner{640, 640};
                const Pt start{corner.x - 640 * std::cos(a), corner.y - 640 * std::sin(a)};
                const Pt end{corner.x + 640 * std::cos(b), corner.y + 640 * std::sin(b)};
                const std::vector<TaggedPoint> legs = {
                    {int32_t(std::lround(start.x)), int32_t(std::lround(start.y)), On},
                    {640, 640, On},
                    {int32_t(std::lround(end.x)), int32_t(std::lround(end.y)), On}};
                const std::vector<Pt> line = {
                    {double(legs[0].x), double(legs[0].y)}, corner, {double(legs[2].x), double(legs[2].y)}};
                for (const Pt p : strokedOutline(0, legs, true, radius, j.join, 4 << 16)) {
                    const double d = distanceToPolyline(p, line);
                    if (std::abs(turn) <= 150) {
                        EXPECT_GE(d, radius - 2.0) << p.x << "," << p.y;
                    }
                    EXPECT_LE(d, j.farthest * radius + 2.0) << p.x << "," << p.y;
                }
                // Rendered area, independent of the facing (the variable
                // miter is not reachable through paths).
                if (j.join == StrokeJoinMiterVariable) continue;
                const Path path = polyline({{float(30 - 10 * std::cos(a)), float(30 - 10 * std::sin(a))},
                                            {30, 30},
                                            {float(30 + 10 * std::cos(b)), float(30 + 10 * std::sin(b))}});
                const JoinStyle style = j.join == StrokeJoinRound   ? JoinStyle::Round
                                        : j.join == StrokeJoinBevel ? JoinStyle::Bevel
                                                                    : JoinStyle::Miter;
                const double covered = area(strokeOf(path, CapStyle::Flat, style, 3.f, 4.f));
                if (firstArea < 0) firstArea = covered;
                // Coverage is summed with some rounding, more where the legs
                // overlap.
                EXPECT_NEAR(covered, firstArea, std::abs(turn) <= 150 ? 0.5 : 0.8);
            }
        }
    }
}

// Strokes far wider than the curve stay within the coordinate range and keep
// their outline closed.
TEST(StrokerCurves, HugeRadiiStayBounded)
{
    const std::vector<TaggedPoint> curve = {{0, 0, On}, {1280, 0, Cu}, {0, 1280, Cu}, {1280, 1280, On}};
    for (const int32_t radius : {1 << 20, 1 << 26, INT32_MAX}) {
        for (const int32_t join : {StrokeJoinRound, StrokeJoinMiterFixed, StrokeJoinBevel}) {
            SCOPED_TRACE(testing::Message() << radius << " " << join);
            const std::vector<Pt> on = strokedOutline(0, curve, true, radius, join);
            ASSERT_FALSE(on.empty());
            for (const Pt p : on) {
                EXPECT_LE(std::fabs(p.x), double(1 << 26));
                EXPECT_LE(std::fabs(p.y), double(1 << 26));
            }
        }
    }
}

} // namespace
} // namespace brix
