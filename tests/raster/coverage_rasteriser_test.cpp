#include "raster/coverage_rasteriser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "raster_test_util.h"

namespace brix {
namespace {

using namespace rastertest;

TEST(RasterCoverage, UnitSquareIsOneFullPixel)
{
    Outline o;
    buildTagged(o, {{{0, 0, 1}, {64, 0, 1}, {64, 64, 1}, {0, 64, 1}}});
    const Rendered r = render(o);
    EXPECT_EQ(r.result, RasterDone);
    ASSERT_EQ(r.spans.size(), 1u);
    EXPECT_EQ(r.spans[0].x, 0);
    EXPECT_EQ(r.spans[0].y, 0);
    EXPECT_EQ(r.spans[0].len, 1);
    EXPECT_EQ(r.spans[0].coverage, 255);
    EXPECT_EQ(r.boxCalls, 1);
    EXPECT_EQ(r.box, Rect(0, 0, 1, 1));
}

TEST(RasterCoverage, HalfPixelSquareIsHalfCovered)
{
    Outline o;
    buildTagged(o, {{{0, 0, 1}, {32, 0, 1}, {32, 64, 1}, {0, 64, 1}}});
    const Rendered r = render(o);
    ASSERT_EQ(r.spans.size(), 1u);
    EXPECT_EQ(r.spans[0].coverage, 128);
}

TEST(RasterCoverage, PixelAlignedSquareIsExact)
{
    Outline o;
    buildPolygons(o, {rectangle(5, 5, 15, 15)});
    const Rendered r = render(o);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(r.coverageAt(x, y), (x >= 5 && x < 15 && y >= 5 && y < 15) ? 255 : 0) << x << "," << y;
    // Touching equal runs of a row merge into one span.
    EXPECT_EQ(r.spans.size(), 10u);
    EXPECT_TRUE(wellOrdered(r.spans));
}

TEST(RasterCoverage, HalfPixelOffsetSquareHasHalfEdges)
{
    Outline o;
    buildPolygons(o, {rectangle(4.5f, 4.5f, 14.5f, 14.5f)});
    const Rendered r = render(o);
    EXPECT_EQ(r.coverageAt(8, 8), 255);
    EXPECT_NEAR(r.coverageAt(4, 8), 128, 1);
    EXPECT_NEAR(r.coverageAt(14, 8), 128, 1);
    EXPECT_NEAR(r.coverageAt(8, 4), 128, 1);
    EXPECT_NEAR(r.coverageAt(8, 14), 128, 1);
    EXPECT_NEAR(r.coverageAt(4, 4), 64, 1);
    EXPECT_EQ(r.coverageAt(3, 8), 0);
    EXPECT_EQ(r.coverageAt(15, 8), 0);
    EXPECT_NEAR(r.totalCoverage(), 100.0, 0.5);
}

TEST(RasterCoverage, TotalCoverageMatchesArea)
{
    struct Case {
        const char* name;
        std::vector<PointF> polygon;
        double area;
    };
    const Case cases[] = {
        {"triangle", {{1.3f, 2.1f}, {37.7f, 9.4f}, {12.2f, 30.9f}}, 0},
        {"thin sliver", {{0.1f, 0.1f}, {60.0f, 1.0f}, {0.2f, 1.5f}}, 0},
        {"steep", {{10.f, 0.f}, {11.f, 80.f}, {9.f, 60.f}}, 0},
        {"negative coordinates", {{-20.5f, -10.25f}, {5.f, -30.f}, {10.f, 12.f}, {-8.f, 3.f}}, 0},
    };
    for (const Case& c : cases) {
        double area = 0;
        for (size_t i = 0; i < c.polygon.size(); ++i) {
            const PointF a = c.polygon[i], b = c.polygon[(i + 1) % c.polygon.size()];
            area += double(a.x) * b.y - double(b.x) * a.y;
        }
        area = std::fabs(area) / 2;
        for (bool evenOdd : {false, true}) {
            Outline o;
            buildPolygons(o, {c.polygon}, evenOdd);
            const Rendered r = render(o);
            EXPECT_NEAR(r.totalCoverage(), area, 0.01 * area + 1.0) << c.name;
            EXPECT_TRUE(wellOrdered(r.spans)) << c.name;
        }
    }
}

bool sameSpans(const std::vector<Span>& a, const std::vector<Span>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].len != b[i].len || a[i].coverage != b[i].coverage)
            return false;
    }
    return true;
}

// Small bands keep their cells in a dense grid; wider ones, with a pool, in
// a grid of cell numbers, else in per-row lists: every store must deliver
// the same spans for curves, crossings, both fill rules, outlines reaching
// left of or past the clip, and sizes on either side of where the dense grid
// stops fitting and where a band's cells overflow the pool.
TEST(RasterCoverage, GridsDeliverTheSameSpansAsTheCellLists)
{
    RasterPool pool(kRasterPoolBytes);
    ASSERT_TRUE(pool.valid());
    std::mt19937 random(21);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const Rect clip = Rect::fromEdges(0, 0, 96, 96);
    int denseSized = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const float size = 2.f + unit(random) * (trial % 3 == 0 ? 80.f : 30.f);
        const float cx = -10.f + unit(random) * 110.f, cy = -10.f + unit(random) * 110.f;
        std::vector<TaggedPoint> contour;
        const int points = 3 + int(unit(random) * 9);
        for (int i = 0; i < points; ++i) {
            const uint8_t tag = (i % 3 == 1 && trial % 2) ? OutlineTagConic : OutlineTagOn;
            contour.push_back(TaggedPoint{int32_t((cx + (unit(random) - 0.5f) * size) * 64),
                                          int32_t((cy + (unit(random) - 0.5f) * size) * 64), tag});
        }
        if (trial % 5 == 0) { // a cubic piece
            contour.insert(contour.begin() + 1,
                           {TaggedPoint{int32_t(cx * 64), int32_t((cy - size) * 64), OutlineTagCubic},
                            TaggedPoint{int32_t((cx + size) * 64), int32_t(cy * 64), OutlineTagCubic}});
        }
        const bool evenOdd = trial % 4 == 1;
        Outline o;
        buildTagged(o, {contour}, evenOdd);
        for (RasterPool* cells : {static_cast<RasterPool*>(nullptr), &pool}) {
            const Rendered grid = render(o, &clip, 0, cells);
            const Rendered lists = render(o, &clip, RasterListCells, cells);
            EXPECT_EQ(grid.result, lists.result) << "trial " << trial;
            EXPECT_TRUE(sameSpans(grid.spans, lists.spans)) << "trial " << trial;
            EXPECT_EQ(grid.box, lists.box) << "trial " << trial;
        }
        if (size < 25 && !render(o, &clip).spans.empty()) ++denseSized;
    }
    EXPECT_GT(denseSized, 50);
}

// A random contour of lines, quadratic and cubic pieces around (cx, cy).
std::vector<TaggedPoint> randomContour(std::mt19937& random, float cx, float cy, float size, bool conics, bool cubic)
{
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<TaggedPoint> contour;
    const int points = 3 + int(unit(random) * 9);
    for (int i = 0; i < points; ++i) {
        const uint8_t tag = (i % 3 == 1 && conics) ? OutlineTagConic : OutlineTagOn;
        contour.push_back(TaggedPoint{int32_t((cx + (unit(random) - 0.5f) * size) * 64),
                                      int32_t((cy + (unit(random) - 0.5f) * size) * 64), tag});
    }
    if (cubic) {
        contour.insert(contour.begin() + 1,
                       {TaggedPoint{int32_t(cx * 64), int32_t((cy - size / 2) * 64), OutlineTagCubic},
                        TaggedPoint{int32_t((cx + size / 2) * 64), int32_t(cy * 64), OutlineTagCubic}});
    }
    return contour;
}

// Lines and curve pieces wholly inside the band and the box skip the
// clipping and the outside tests: the spans must be those of the general
// walk, for outlines inside one band, across band edges (taller than a
// band), past the clip on every side, and on negative coordinates.
TEST(RasterCoverage, ShortcutsInsideTheBandDeliverTheSameSpansAsTheGeneralWalk)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    RasterPool pool(65536);
    ASSERT_TRUE(pool.valid());
    const Rect clips[] = {Rect::fromEdges(0, 0, 96, 96), Rect::fromEdges(-300, -300, 300, 300)};
    for (int trial = 0; trial < 400; ++trial) {
        const float size = 2.f + unit(random) * (trial % 4 == 0 ? 400.f : 40.f);
        const float cx = -120.f + unit(random) * 240.f, cy = -120.f + unit(random) * 240.f;
        Outline o;
        buildTagged(o,
                    {randomContour(random, cx, cy, size, trial % 2 == 1, trial % 3 == 0),
                     randomContour(random, cx + size / 4, cy, size / 2, trial % 2 == 0, trial % 5 == 0)},
                    trial % 4 == 1);
        const Rect& clip = clips[trial % 2];
        for (RasterPool* cells : {static_cast<RasterPool*>(nullptr), &pool}) {
            for (int32_t store : {0, int32_t(RasterListCells)}) {
                const Rendered shortcut = render(o, &clip, store, cells);
                const Rendered general = render(o, &clip, store | RasterGeneralWalk, cells);
                EXPECT_EQ(shortcut.result, general.result) << "trial " << trial;
                EXPECT_TRUE(sameSpans(shortcut.spans, general.spans)) << "trial " << trial;
                EXPECT_EQ(shortcut.box, general.box) << "trial " << trial;
            }
        }
    }
}

// The walk of lines inside the box and the subdivision of curves whose
// control points lie inside it take their own paths: they must deliver the
// general walk's spans for lines in every direction, lines through cell
// corners and along cell edges, lines starting or ending on a band's edge
// row, and closed runs of curves from pixel size to taller than a band.
TEST(RasterCoverage, LinesAndCurvesInsideTheBoxDeliverTheSameSpansAsTheGeneralWalk)
{
    struct Case {
        const char* name;
        std::vector<TaggedPoint> contour; // 26.6
    };
    auto on = [](int32_t x, int32_t y) { return TaggedPoint{x, y, OutlineTagOn}; };
    auto cubic = [](int32_t x, int32_t y) { return TaggedPoint{x, y, OutlineTagCubic}; };
    const Case cases[] = {
        {"diamond through cell corners", {on(640, 64), on(1216, 640), on(640, 1216), on(64, 640)}},
        {"diagonals ending on the band edge row",
         {on(64, 64), on(64 + 127 * 64, 128 * 64), on(40 * 64, 128 * 64), on(10 * 64, 100 * 64)}},
        {"lines leaving the band edge row upwards",
         {on(30 * 64 + 17, 128 * 64), on(2 * 64, 60 * 64 + 5), on(90 * 64 + 3, 70 * 64 + 9), on(70 * 64, 128 * 64)}},
        {"steep and shallow in four directions",
         {on(100, 100), on(5000, 300), on(5300, 6000), on(5100, 300 + 64 * 90), on(130, 6100), on(300, 2000)}},
        {"cell edges", {on(128, 128), on(1280, 128), on(1280, 1280), on(128, 1280)}},
        {"tiny curve", {on(1000, 1000), cubic(1040, 990), cubic(1090, 1060), on(1100, 1100)}},
        {"curves of a drop",
         {on(3200, 640), cubic(4800, 2400), cubic(4600, 4800), on(3200, 4800), cubic(1800, 4800), cubic(1600, 2400)}},
        {"curves across band edges",
         {on(640, 640), cubic(9000, 200), cubic(12000, 16000), on(6400, 15000), cubic(200, 14000), cubic(3000, 9000)}},
    };
    std::vector<Case> table(std::begin(cases), std::end(cases));
    // Closed runs of random curves, many small ones and some past a band.
    std::mt19937 random(13);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    for (int trial = 0; trial < 200; ++trial) {
        const float size = 1.f + unit(random) * (trial % 5 == 0 ? 200.f : 30.f);
        const float cx = 20.f + unit(random) * 200.f, cy = 20.f + unit(random) * 200.f;
        auto at = [&](float u, float v) {
            return std::pair<int32_t, int32_t>{int32_t((cx + u * size) * 64), int32_t((cy + v * size) * 64)};
        };
        Case c{"random curves", {}};
        const int pieces = 1 + trial % 4;
        for (int i = 0; i < pieces; ++i) {
            const auto p = at(unit(random) - 0.5f, unit(random) - 0.5f);
            const auto c1 = at(unit(random) - 0.5f, unit(random) - 0.5f);
            const auto c2 = at(unit(random) - 0.5f, unit(random) - 0.5f);
            c.contour.push_back(on(p.first, p.second));
            c.contour.push_back(cubic(c1.first, c1.second));
            c.contour.push_back(cubic(c2.first, c2.second));
        }
        table.push_back(c);
    }
    // Without a pool and with one (whose wide bands keep a grid of cell
    // numbers): each store and walk against the lists' general walk.
    RasterPool pool(65536);
    ASSERT_TRUE(pool.valid());
    const Rect clip = Rect::fromEdges(-50, -50, 400, 400);
    int index = 0;
    for (const Case& c : table) {
        for (const bool evenOdd : {false, true}) {
            Outline o;
            buildTagged(o, {c.contour}, evenOdd);
            for (RasterPool* cells : {static_cast<RasterPool*>(nullptr), &pool}) {
                const Rendered general = render(o, &clip, RasterListCells | RasterGeneralWalk, cells);
                ASSERT_FALSE(general.spans.empty()) << c.name << " " << index;
                for (int32_t flags : {0, int32_t(RasterGeneralWalk), int32_t(RasterListCells)}) {
                    const Rendered other = render(o, &clip, flags, cells);
                    EXPECT_EQ(other.result, general.result) << c.name << " " << index << " flags " << flags;
                    EXPECT_TRUE(sameSpans(other.spans, general.spans)) << c.name << " " << index << " flags " << flags;
                    EXPECT_EQ(other.box, general.box) << c.name << " " << index << " flags " << flags;
                }
            }
        }
        ++index;
    }
}

// The dense grid is swept in one run over its rows: rows without a cell
// between pieces of a band, rows whose slots straddle words, and lone cells
// far apart must give the spans of the lists' general walk.
TEST(RasterCoverage, RowsWithoutCellsBetweenPiecesDeliverTheSameSpansAsTheGeneralWalk)
{
    struct Case {
        const char* name;
        std::vector<std::vector<PointF>> polygons; // pixels
        int emptyRow;                              // a row between the pieces
    };
    const Case cases[] = {
        {"pieces apart", {{{2.f, 1.f}, {12.3f, 2.5f}, {4.f, 6.7f}}, {{5.f, 20.2f}, {20.f, 21.f}, {9.5f, 26.f}}}, 12},
        {"wide rows straddling words",
         {rectangle(0.5f, 2.25f, 69.5f, 4.75f), rectangle(3.f, 40.5f, 66.25f, 43.f), rectangle(30.f, 20.f, 31.f, 21.f)},
         10},
        {"lone cells", {rectangle(3.2f, 2.1f, 3.6f, 2.5f), rectangle(60.1f, 45.4f, 60.8f, 45.9f)}, 30},
    };
    RasterPool pool(65536);
    ASSERT_TRUE(pool.valid());
    const Rect clip = Rect::fromEdges(0, 0, 100, 100);
    for (const Case& c : cases) {
        for (const bool evenOdd : {false, true}) {
            Outline o;
            buildPolygons(o, c.polygons, evenOdd);
            for (RasterPool* cells : {static_cast<RasterPool*>(nullptr), &pool}) {
                const Rendered general = render(o, &clip, RasterListCells | RasterGeneralWalk, cells);
                ASSERT_FALSE(general.spans.empty()) << c.name;
                EXPECT_TRUE(std::none_of(general.spans.begin(), general.spans.end(), [&](const Span& s) {
                    return s.y == c.emptyRow;
                })) << c.name;
                const Rendered grid = render(o, &clip, 0, cells);
                EXPECT_EQ(grid.result, general.result) << c.name;
                EXPECT_TRUE(sameSpans(grid.spans, general.spans)) << c.name << " even-odd " << evenOdd;
                EXPECT_EQ(grid.box, general.box) << c.name;
            }
        }
    }
}

// A pool larger than the stack's splits fewer bands, which moves where lines
// are cut: coverage may move by rounding, never more, and the box stays.
// Rings and many-edged outlines spanning hundreds of rows overflow the stack
// pool's bands; small outlines fit both, with the very same spans.
TEST(RasterCoverage, LargerPoolCoversAsTheStackPoolUpToRounding)
{
    RasterPool pool(65536);
    ASSERT_TRUE(pool.valid());
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    const Rect clip = Rect::fromEdges(0, 0, 512, 512);
    for (int trial = 0; trial < 16; ++trial) {
        Outline o;
        const bool small = trial % 4 == 3;
        const float cx = 256.f + (unit(random) - 0.5f) * 100.f, cy = 256.f + (unit(random) - 0.5f) * 100.f;
        if (trial % 2 == 0) {
            // A ring: two circles of opposite direction, 1 to 4 pixels apart.
            const float r = small ? 5.f + unit(random) * 20.f : 120.f + unit(random) * 200.f;
            const float inner = r - 1.f - unit(random) * 3.f;
            std::vector<PointF> outer, hole;
            for (int i = 0; i < 256; ++i) {
                const double a = 2 * M_PI * i / 256;
                outer.push_back({float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
                hole.push_back({float(cx + inner * std::cos(-a)), float(cy + inner * std::sin(-a))});
            }
            buildPolygons(o, {outer, hole}, trial % 3 == 0);
        } else {
            buildTagged(o, {randomContour(random, cx, cy, small ? 30.f : 600.f, true, true)}, trial % 3 == 0);
        }
        const Rendered stack = render(o, &clip);
        const Rendered pooled = render(o, &clip, 0, &pool);
        ASSERT_EQ(stack.result, pooled.result) << "trial " << trial;
        EXPECT_EQ(stack.box, pooled.box) << "trial " << trial;
        if (small) {
            EXPECT_TRUE(sameSpans(stack.spans, pooled.spans)) << "trial " << trial;
        }
        std::vector<int> a(512 * 512, 0), b(512 * 512, 0);
        for (const Span& s : stack.spans)
            for (int x = s.x; x < s.x + s.len; ++x) a[size_t(s.y) * 512 + size_t(x)] = s.coverage;
        for (const Span& s : pooled.spans)
            for (int x = s.x; x < s.x + s.len; ++x) b[size_t(s.y) * 512 + size_t(x)] = s.coverage;
        int worst = 0;
        for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
        EXPECT_LE(worst, 1) << "trial " << trial;
    }
}

// Winding numbers: same direction adds, opposite cancels; even-odd keeps odd counts.
TEST(RasterCoverage, FillRulesOnOverlaps)
{
    const auto cw = rectangle(0, 0, 10, 10);
    const auto cwShifted = rectangle(5, 0, 15, 10);
    const std::vector<PointF> ccwShifted = {{5, 0}, {5, 10}, {15, 10}, {15, 0}};
    const auto third = rectangle(7, 0, 9, 10);
    struct Case {
        const char* name;
        std::vector<std::vector<PointF>> polys;
        bool evenOdd;
        int overlap;
        int single;
    };
    const Case cases[] = {
        {"same direction non-zero", {cw, cwShifted}, false, 255, 255},
        {"same direction even-odd", {cw, cwShifted}, true, 0, 255},
        {"opposite non-zero", {cw, ccwShifted}, false, 0, 255},
        {"opposite even-odd", {cw, ccwShifted}, true, 0, 255},
        {"triple even-odd", {cw, cwShifted, third}, true, 255, 255},
    };
    for (const Case& c : cases) {
        Outline o;
        buildPolygons(o, c.polys, c.evenOdd);
        const Rendered r = render(o);
        EXPECT_EQ(r.coverageAt(8, 5), c.overlap) << c.name;
        EXPECT_EQ(r.coverageAt(2, 5), c.single) << c.name;
        EXPECT_EQ(r.coverageAt(12, 5), c.single) << c.name;
        EXPECT_TRUE(wellOrdered(r.spans)) << c.name;
    }
}

TEST(RasterCoverage, SelfOverlappingStarDiffersByFillRule)
{
    // A pentagram: its centre has winding number 2.
    std::vector<PointF> star;
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({float(50 + 40 * std::cos(a)), float(50 + 40 * std::sin(a))});
    }
    Outline winding, evenOdd;
    buildPolygons(winding, {star}, false);
    buildPolygons(evenOdd, {star}, true);
    const Rendered w = render(winding), e = render(evenOdd);
    EXPECT_EQ(w.coverageAt(50, 50), 255);
    EXPECT_EQ(e.coverageAt(50, 50), 0);
    // A point inside one of the arms is covered under both rules.
    EXPECT_EQ(w.coverageAt(50, 15), 255);
    EXPECT_EQ(e.coverageAt(50, 15), 255);
    EXPECT_GT(w.totalCoverage(), e.totalCoverage() + 500);
}

TEST(RasterCoverage, CurvesCoverTheirArea)
{
    // A circle of four cubic arcs.
    const float k = 0.5522848f * 20, cx = 30, cy = 30, r = 20;
    Outline circle;
    circle.grow(13, 1);
    circle.moveTo({cx + r, cy});
    circle.cubicTo({cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r});
    circle.cubicTo({cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy});
    circle.cubicTo({cx - r, cy - k}, {cx - k, cy - r}, {cx, cy - r});
    circle.cubicTo({cx + k, cy - r}, {cx + r, cy - k}, {cx + r, cy});
    circle.close();
    circle.end();
    const Rendered rc = render(circle);
    // Flattening to half-pixel chords loses a little of the area.
    EXPECT_NEAR(rc.totalCoverage(), M_PI * r * r, 0.008 * M_PI * r * r);
    EXPECT_EQ(rc.coverageAt(30, 30), 255);
    EXPECT_EQ(rc.coverageAt(12, 12), 0);

    // Four quadratic control points only: the contour starts at the implied
    // midpoint of its last and first points. Each quarter adds a parabolic
    // segment to a triangle: total 10/3 r^2.
    const int32_t q = 20 * 64, c = 30 * 64;
    Outline conic;
    buildTagged(conic, {{{c + q, c + q, 0}, {c - q, c + q, 0}, {c - q, c - q, 0}, {c + q, c - q, 0}}});
    const Rendered rq = render(conic);
    EXPECT_NEAR(rq.totalCoverage(), 10.0 / 3.0 * 400.0, 3.0);

    // A quadratic contour whose last point is on-curve starts there.
    Outline onLast;
    buildTagged(onLast, {{{c + q, c + q, 0}, {c - q, c + q, 1}, {c - q, c - q, 1}, {c + q, c - q, 1}}});
    const Rendered ro = render(onLast);
    // From (50, 10) a curve through control (50, 50) to (10, 50), then the
    // corner (10, 10): a triangle of 800 plus a parabolic segment of 2/3 * 800.
    EXPECT_NEAR(ro.totalCoverage(), 800.0 + 2.0 / 3.0 * 800.0, 3.0);
}

TEST(RasterBands, TallOutlineRowsAreContiguousAndOrdered)
{
    Outline o;
    buildPolygons(o, {{{3.5f, 0.25f}, {60.f, 10.f}, {20.f, 700.5f}}});
    const Rendered r = render(o);
    ASSERT_FALSE(r.spans.empty());
    EXPECT_TRUE(wellOrdered(r.spans));
    for (size_t i = 1; i < r.spans.size(); ++i) EXPECT_LE(r.spans[i].y - r.spans[i - 1].y, 1);
    EXPECT_EQ(r.spans.front().y, 0);
    EXPECT_EQ(r.spans.back().y, 700);
}

// Enough edge crossings to overflow the cell pool: the band is halved and
// redone, giving exactly what rendering thin strips separately gives. A
// larger pool overflows too, its grid of cell numbers where its lists do (a
// band split elsewhere cuts lines elsewhere, which the spans would show).
TEST(RasterBands, PoolOverflowMatchesStripRendering)
{
    std::vector<std::vector<PointF>> stripes;
    for (int i = 0; i < 300; ++i) {
        const float x = 3.3f * i + 0.25f;
        stripes.push_back({{x, 0.5f}, {x + 1.5f, 0.3f}, {x + 1.6f, 127.7f}, {x + 0.1f, 127.5f}});
    }
    Outline o;
    buildPolygons(o, stripes);
    const Rendered whole = render(o);
    EXPECT_TRUE(wellOrdered(whole.spans));

    std::vector<Span> strips;
    for (int y = 0; y < 128; ++y) {
        const Rect clip = Rect::fromEdges(-100, y, 2000, y + 1);
        const Rendered row = render(o, &clip);
        strips.insert(strips.end(), row.spans.begin(), row.spans.end());
    }
    ASSERT_EQ(whole.spans.size(), strips.size());
    for (size_t i = 0; i < strips.size(); ++i) {
        ASSERT_EQ(whole.spans[i].x, strips[i].x) << i;
        ASSERT_EQ(whole.spans[i].y, strips[i].y) << i;
        ASSERT_EQ(whole.spans[i].len, strips[i].len) << i;
        ASSERT_EQ(whole.spans[i].coverage, strips[i].coverage) << i;
    }
    EXPECT_NEAR(whole.totalCoverage(), 300 * 1.5 * 127.2, 300.0);

    RasterPool pool(65536);
    ASSERT_TRUE(pool.valid());
    const Rendered numbered = render(o, nullptr, 0, &pool);
    const Rendered lists = render(o, nullptr, RasterListCells, &pool);
    EXPECT_TRUE(wellOrdered(numbered.spans));
    EXPECT_TRUE(sameSpans(numbered.spans, lists.spans));
    EXPECT_NEAR(numbered.totalCoverage(), 300 * 1.5 * 127.2, 300.0);
}

TEST(RasterClipping, ClipBoxLimitsSpans)
{
    Outline o;
    buildPolygons(o, {rectangle(0, 0, 20, 20)});
    const Rect clip = Rect::fromEdges(5, 6, 12, 9);
    const Rendered r = render(o, &clip);
    ASSERT_EQ(r.spans.size(), 3u);
    for (const Span& s : r.spans) {
        EXPECT_EQ(s.x, 5);
        EXPECT_EQ(s.len, 7);
        EXPECT_EQ(s.coverage, 255);
    }
    EXPECT_EQ(r.box, clip);

    const Rect away = Rect::fromEdges(100, 100, 200, 200);
    const Rendered none = render(o, &away);
    EXPECT_EQ(none.result, RasterDone);
    EXPECT_TRUE(none.spans.empty());
    EXPECT_EQ(none.boxCalls, 1);
    EXPECT_TRUE(none.box.empty());
}

TEST(RasterOutlines, RejectedAndEmptyOutlines)
{
    Outline empty;
    const Rendered e = render(empty);
    EXPECT_EQ(e.result, RasterNothingToDo);
    EXPECT_EQ(e.boxCalls, 0);

    RasterParams noOutline;
    noOutline.flags = RasterAntiAliased;
    EXPECT_EQ(renderOutline(noOutline), RasterInvalidOutline);

    Outline square;
    buildPolygons(square, {rectangle(0, 0, 4, 4)});
    RasterParams aliased;
    aliased.outline = &square;
    aliased.flags = RasterDirect;
    EXPECT_EQ(renderOutline(aliased), RasterUnsupported);

    square.contourEnds[0] = square.pointCount - 2;
    EXPECT_EQ(render(square).result, RasterInvalidOutline);
}

// Contour ends that go backwards or past the points end the render without
// reading outside the arrays.
TEST(RasterOutlines, MalformedContoursStopTheRender)
{
    struct Case {
        const char* name;
        std::vector<int32_t> ends;
    };
    const Case cases[] = {
        {"decreasing", {9, 4, 14}},
        {"past the points", {20, 9, 14}},
        {"negative", {-3, 9, 14}},
    };
    for (const Case& c : cases) {
        Outline o;
        buildPolygons(o, {rectangle(0, 0, 4, 4), rectangle(1, 1, 3, 3), rectangle(5, 5, 6, 6)});
        ASSERT_EQ(o.pointCount, 15);
        ASSERT_EQ(o.contourCount, 3);
        for (size_t i = 0; i < c.ends.size(); ++i) o.contourEnds[i] = c.ends[i];
        const Rendered r = render(o);
        EXPECT_EQ(r.result, RasterDone) << c.name;
        EXPECT_EQ(r.boxCalls, 1) << c.name;
    }

    // A contour that starts with a cubic control point stops the render.
    Outline cubicFirst;
    buildTagged(cubicFirst, {{{0, 0, 1}, {640, 0, 1}, {640, 640, 1}}, {{0, 0, 2}, {64, 0, 2}, {64, 64, 1}}});
    const Rendered r = render(cubicFirst);
    EXPECT_EQ(r.result, RasterDone);
    EXPECT_EQ(r.boxCalls, 1);
    EXPECT_TRUE(r.spans.empty());
}

TEST(RasterOutlines, ExtremeCoordinatesAreDefined)
{
    const int32_t big = INT32_MAX, small = INT32_MIN;
    const std::vector<std::vector<TaggedPoint>> shapes[] = {
        {{{0, 0, 1}, {big, 0, 1}, {big, big, 1}}},
        {{{small, small, 1}, {big, small, 1}, {big, big, 1}, {small, big, 1}}},
        {{{0, 0, 1}, {big, 64, 2}, {small, 640, 2}, {640, 640, 1}}},
        {{{0, 0, 1}, {big, big, 0}, {640, 640, 1}, {small, 0, 0}}},
        {{{64 * 100, 0, 1}, {64 * 40000, 64 * 10, 1}, {64 * 100, 64 * 20, 1}}},
    };
    for (const auto& shape : shapes) {
        for (bool evenOdd : {false, true}) {
            Outline o;
            buildTagged(o, shape, evenOdd);
            const Rendered r = render(o);
            EXPECT_EQ(r.result, RasterDone);
            EXPECT_TRUE(wellOrdered(r.spans));
        }
    }
}

} // namespace
} // namespace brix
