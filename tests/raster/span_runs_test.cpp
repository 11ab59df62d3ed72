/*
 * Tests SpanRuns, a row-ordered set of coverage runs, against a dense reference of one byte per
 * pixel. maskOf paints runs into a Mask over a 96 x 40 window that starts at (-8, -4). Set
 * operations are checked by comparing their painted results with masks computed pixel by pixel
 * using div255 arithmetic. Other checks cover storage shared between copies, bounding boxes,
 * 16-bit coordinate limits, coverage scaling, delivery in batches through callbacks, and
 * full-coverage queries.
 */
#include "raster/span_runs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace brix {
namespace {

// A dense coverage mask over a small window, the reference the run-length
// operations are checked against.
constexpr int kW = 96, kH = 40, kX0 = -8, kY0 = -4;

// px is row-major with kW bytes per row. at subtracts the window origin, so callers pass absolute
// coordinates, x from -8 to 87 and y from -4 to 35; nothing checks the bounds.
struct Mask {
    std::vector<uint8_t> px = std::vector<uint8_t>(kW * kH, 0);
    uint8_t& at(int x, int y) { return px[(y - kY0) * kW + (x - kX0)]; }
    uint8_t at(int x, int y) const { return px[(y - kY0) * kW + (x - kX0)]; }
};

// Paints each run's pixels with its coverage; where runs overlap, the later run's value wins.
Mask maskOf(const SpanRuns& runs)
{
    Mask m;
    for (int32_t i = 0; i < runs.size(); ++i) {
        const Span& s = runs.data()[i];
        for (int x = s.x; x < s.x + s.len; ++x) m.at(x, s.y) = s.coverage;
    }
    return m;
}

Mask maskOf(const std::vector<Span>& spans)
{
    Mask m;
    for (const Span& s : spans)
        for (int x = s.x; x < s.x + s.len; ++x) m.at(x, s.y) = s.coverage;
    return m;
}

// Rows ascending, x ascending within a row, no overlap, no empty run.
bool wellOrdered(const Span* spans, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        // An empty run fails, including the first one.
        if (spans[i].len == 0) return false;
        if (i == 0) continue;
        const Span& p = spans[i - 1];
        const Span& s = spans[i];
        if (s.y < p.y) return false;
        if (s.y == p.y && s.x < p.x + p.len) return false;
    }
    return true;
}

// Hands the spans to addSpans in exactly the order given.
SpanRuns runsOf(std::vector<Span> spans)
{
    SpanRuns r;
    r.addSpans(spans.data(), static_cast<int32_t>(spans.size()));
    return r;
}

SpanRuns rectRuns(Rect r)
{
    SpanRuns runs;
    runs.addRect(r);
    return runs;
}

std::vector<Span> spansOf(const SpanRuns& r) { return std::vector<Span>(r.data(), r.data() + r.size()); }

// Compares the position, length and coverage of each span in order; different counts fail at once.
bool sameSpans(const std::vector<Span>& a, const std::vector<Span>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].len != b[i].len || a[i].coverage != b[i].coverage)
            return false;
    return true;
}

// A random, well-ordered set of a few runs per row inside the window.
SpanRuns randomRuns(std::mt19937& rng)
{
    // Rows cover the whole window height. Each row gets 0 to 4 runs of length 1..14 and coverage
    // 1..255, starting 0..12 pixels in and separated by gaps of 0..12. Runs can therefore touch
    // but never overlap.
    std::uniform_int_distribution<int> row(kY0, kY0 + kH - 1), runs(0, 4), gap(0, 12), len(1, 14), cov(1, 255);
    int y0 = row(rng), y1 = row(rng);
    // The rows run from y0 to y1 inclusive, so there is at least one row.
    if (y0 > y1) std::swap(y0, y1);
    std::vector<Span> spans;
    for (int y = y0; y <= y1; ++y) {
        int x = kX0 + gap(rng);
        const int n = runs(rng);
        for (int i = 0; i < n; ++i) {
            const int l = len(rng);
            // A run that would pass the window's right edge at x 88 ends the row, which keeps
            // every pixel inside the Mask.
            if (x + l > kX0 + kW) break;
            spans.push_back(Span{int16_t(x), int16_t(y), uint16_t(l), uint8_t(cov(rng))});
            x += l + gap(rng);
        }
    }
    return runsOf(spans);
}

TEST(SpanRunsBasics, EmptyOperandsShareTheOtherStore)
{
    // With one empty operand, unite, exclusiveOr and subtracting the empty set hand back the other
    // operand's own storage, while intersections and subtracting from the empty set give nothing.
    const SpanRuns empty;
    const SpanRuns a = rectRuns(Rect(0, 0, 4, 2));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.boundingBox(), Rect());
    EXPECT_TRUE(SpanRuns::intersect(a, empty).isEmpty());
    EXPECT_TRUE(SpanRuns::intersect(empty, a).isEmpty());
    EXPECT_TRUE(SpanRuns::subtract(a, empty).sharesStorageWith(a));
    EXPECT_TRUE(SpanRuns::subtract(empty, a).isEmpty());
    EXPECT_TRUE(SpanRuns::unite(a, empty).sharesStorageWith(a));
    EXPECT_TRUE(SpanRuns::unite(empty, a).sharesStorageWith(a));
    EXPECT_TRUE(SpanRuns::exclusiveOr(empty, a).sharesStorageWith(a));
    EXPECT_TRUE(SpanRuns::rectIntersect(Rect(0, 0, 4, 2), empty).isEmpty());
    // A rectangle with left = right, or top = bottom, is empty, so intersecting with it or
    // subtracting from it gives nothing.
    EXPECT_TRUE(SpanRuns::rectIntersect(Rect::fromEdges(3, 0, 3, 2), a).isEmpty());
    EXPECT_TRUE(SpanRuns::rectSubtract(Rect::fromEdges(0, 5, 4, 5), a).isEmpty());
    // Subtracting nothing from a full-coverage rectangle gives the same runs as a, which was built
    // from that rectangle.
    EXPECT_TRUE(sameSpans(spansOf(SpanRuns::rectSubtract(Rect(0, 0, 4, 2), empty)), spansOf(a)));

    SpanRuns assigned = a;
    // Only the assigned copy changes; a, whose storage it shared, keeps its runs.
    assigned.intersectAssign(empty);
    EXPECT_TRUE(assigned.isEmpty());
    EXPECT_FALSE(a.isEmpty());
}

TEST(SpanRunsBasics, CopiesAreIndependentAfterMutation)
{
    SpanRuns a = rectRuns(Rect(0, 0, 4, 2));
    SpanRuns b = a;
    EXPECT_TRUE(b.sharesStorageWith(a));
    // A copy that shares storage gets its own storage before it changes, so a keeps coverage 255.
    b.multiplyCoverage(128);
    EXPECT_FALSE(b.sharesStorageWith(a));
    EXPECT_EQ(a.data()[0].coverage, 255);
    EXPECT_EQ(b.data()[0].coverage, 128);

    SpanRuns c;
    // clone copies the spans into separate storage immediately, unlike assignment.
    c.clone(a);
    EXPECT_FALSE(c.sharesStorageWith(a));
    EXPECT_TRUE(sameSpans(spansOf(c), spansOf(a)));
    EXPECT_EQ(c.boundingBox(), a.boundingBox());

    c.reset();
    EXPECT_TRUE(c.isEmpty());
    // a still has one run for each of its two rows.
    EXPECT_EQ(a.size(), 2);
}

TEST(SpanRunsBasics, BoundingBoxFollowsSpans)
{
    // The box runs from the smallest x and row to the largest run end and last row plus one: x
    // 1..11 (from 7 + 4), y 2..7.
    SpanRuns r = runsOf({{5, 2, 3, 255}, {1, 3, 2, 9}, {7, 6, 4, 1}});
    EXPECT_EQ(r.boundingBox(), Rect::fromEdges(1, 2, 11, 7));
    // A box that is set explicitly replaces the computed one. Adding spans afterwards recomputes
    // the box from all spans, so the result is x 0..11, y 2..9 rather than the set edges.
    r.setBoundingBox(Rect::fromEdges(0, 0, 20, 20));
    EXPECT_EQ(r.boundingBox(), Rect::fromEdges(0, 0, 20, 20));
    const Span more{0, 8, 1, 3};
    r.addSpans(&more, 1);
    EXPECT_EQ(r.boundingBox(), Rect::fromEdges(0, 2, 11, 9));
}

TEST(SpanRunsBasics, AddRectStaysInsideSpanCoordinates)
{
    // A rectangle without width adds nothing rather than runs of a wrapped length.
    EXPECT_TRUE(rectRuns(Rect::fromEdges(10, 0, 5, 3)).isEmpty());

    // A rectangle reaching past the 16-bit range is limited to it.
    const SpanRuns huge = rectRuns(Rect::fromEdges(-100000, 0, 100000, 2));
    // The run is clamped to start at INT16_MIN and end at INT16_MAX, so its length is 65535, which
    // still fits the 16-bit unsigned length.
    ASSERT_EQ(huge.size(), 2);
    EXPECT_EQ(huge.data()[0].x, INT16_MIN);
    EXPECT_EQ(huge.data()[0].x + huge.data()[0].len, INT16_MAX);
    EXPECT_EQ(huge.boundingBox(), Rect::fromEdges(INT16_MIN, 0, INT16_MAX, 2));
}

TEST(SpanRunsCoverage, MultiplyCoverageByExtremes)
{
    SpanRuns r = runsOf({{0, 0, 2, 200}, {0, 1, 2, 1}});
    SpanRuns full = r;
    // Scaling by 255 leaves every coverage unchanged.
    full.multiplyCoverage(255);
    EXPECT_TRUE(sameSpans(spansOf(full), spansOf(r)));
    SpanRuns low = r;
    low.multiplyCoverage(256); // only the low 8 bits count
    // Coverage 0 still leaves both spans in place.
    EXPECT_EQ(low.size(), 2);
    EXPECT_EQ(low.data()[0].coverage, 0);
    EXPECT_EQ(low.data()[1].coverage, 0);
    SpanRuns half = r;
    half.multiplyCoverage(128);
    // 200 x 128 / 255 = 100.4, which rounds to 100.
    EXPECT_EQ(half.data()[0].coverage, 100);
}

TEST(SpanRunsCoverage, IntersectionMultipliesCoverages)
{
    struct Case {
        uint8_t a, b, expected;
    };
    // The runs 0..4 and 2..6 overlap at x 2..4. For example, 128 x 128 / 255 = 64.25 gives 64, and
    // 1 x 1 / 255 rounds to 0.
    for (const Case c : {Case{255, 128, 128}, Case{128, 128, 64}, Case{255, 255, 255}, Case{1, 1, 0}}) {
        const SpanRuns r = SpanRuns::intersect(runsOf({{0, 0, 4, c.a}}), runsOf({{2, 0, 4, c.b}}));
        if (c.expected == 0) {
            // A product that rounds to nothing still leaves the span (with coverage 0).
            ASSERT_EQ(r.size(), 1);
            EXPECT_EQ(r.data()[0].coverage, 0);
            continue;
        }
        ASSERT_EQ(r.size(), 1) << int(c.a) << " x " << int(c.b);
        EXPECT_EQ(r.data()[0].x, 2);
        EXPECT_EQ(r.data()[0].len, 2);
        EXPECT_EQ(r.data()[0].coverage, c.expected) << int(c.a) << " x " << int(c.b);
    }
}

TEST(SpanRunsCoverage, TouchingRunsDoNotIntersect)
{
    // A run ending at x 5 and one starting at x 5 share no pixel, in either operand order.
    EXPECT_TRUE(SpanRuns::intersect(runsOf({{0, 0, 5, 255}}), runsOf({{5, 0, 5, 255}})).isEmpty());
    EXPECT_TRUE(SpanRuns::intersect(runsOf({{5, 0, 5, 255}}), runsOf({{0, 0, 5, 255}})).isEmpty());
}

TEST(SpanRunsCoverage, UnionOfHalfCoveredRowsAddsInTheOverlap)
{
    const SpanRuns r = SpanRuns::unite(runsOf({{0, 0, 10, 128}}), runsOf({{5, 0, 10, 128}}));
    // In the overlap at x 5..10 the coverage is s + d x (255 - s) / 255 = 128 + 64 = 192, the same
    // formula as addOp below.
    EXPECT_TRUE(sameSpans(spansOf(r), {{0, 0, 5, 128}, {5, 0, 5, 192}, {10, 0, 5, 128}}));
}

TEST(SpanRunsCoverage, SubtractingTheMiddleLeavesTheOuterPieces)
{
    const SpanRuns r = SpanRuns::subtract(runsOf({{0, 0, 10, 255}}), runsOf({{3, 0, 4, 255}}));
    EXPECT_TRUE(sameSpans(spansOf(r), {{0, 0, 3, 255}, {7, 0, 3, 255}}));
}

TEST(SpanRunsCoverage, RowsOfAnyWidthAndRunCountMerge)
{
    // A row spanning 30000 pixels once merged (an inverted mask on a large
    // render) and a row of 600 separate runs both merge like narrow rows.
    const SpanRuns wideA = runsOf({{0, 0, 10, 100}, {0, 1, 10, 100}});
    // In row 1 the runs overlap at x 5..10. The union gives 100 + 100 x 155 / 255, about 100 + 61
    // = 161. The subtraction leaves 100 x 155 / 255, about 61. Row 0's runs are 30000 pixels apart
    // and stay separate.
    const SpanRuns wideB = runsOf({{30000, 0, 10, 100}, {5, 1, 10, 100}});
    EXPECT_TRUE(sameSpans(spansOf(SpanRuns::unite(wideA, wideB)),
                          {{0, 0, 10, 100}, {30000, 0, 10, 100}, {0, 1, 5, 100}, {5, 1, 5, 161}, {10, 1, 5, 100}}));
    EXPECT_TRUE(sameSpans(spansOf(SpanRuns::subtract(wideA, wideB)), {{0, 0, 10, 100}, {0, 1, 5, 100}, {5, 1, 5, 61}}));

    std::vector<Span> comb;
    // 600 runs, each 2 pixels wide and placed every 4 pixels, cover half of 0..2400. Subtracting
    // them from a full run leaves gaps at 2, 6, 10 and so on, and uniting the gaps back merges
    // everything into one run of 2400.
    for (int16_t i = 0; i < 600; ++i) comb.push_back(Span{int16_t(i * 4), 0, 2, 255});
    const SpanRuns full = runsOf({{0, 0, 2400, 255}});
    const SpanRuns gaps = SpanRuns::subtract(full, runsOf(comb));
    ASSERT_EQ(gaps.size(), 600);
    for (int32_t i = 0; i < gaps.size(); ++i) {
        EXPECT_EQ(gaps.data()[i].x, i * 4 + 2);
        EXPECT_EQ(gaps.data()[i].len, 2);
    }
    EXPECT_TRUE(sameSpans(spansOf(SpanRuns::unite(gaps, runsOf(comb))), {{0, 0, 2400, 255}}));
}

// Records every callback batch: all spans in order, the size of each batch, and the first batch's
// pointer, so a test can tell whether the stored array itself was handed over.
struct Collected {
    std::vector<Span> spans;
    std::vector<int32_t> batchSizes;
    const Span* firstBatch = nullptr;
};

void collect(int32_t count, const Span* spans, void* user)
{
    auto* c = static_cast<Collected*>(user);
    // Only the first batch's pointer is kept.
    if (c->batchSizes.empty()) c->firstBatch = spans;
    c->batchSizes.push_back(count);
    c->spans.insert(c->spans.end(), spans, spans + count);
}

TEST(SpanRunsClip, ContainingClipHandsOverTheStoredArray)
{
    const SpanRuns r = rectRuns(Rect(0, 0, 10, 300));
    Collected c;
    // A clip that holds every span delivers all 300 in one batch directly from data().
    r.clipToRect(Rect(0, 0, 10, 300), collect, &c);
    ASSERT_EQ(c.batchSizes.size(), 1u);
    EXPECT_EQ(c.batchSizes[0], 300);
    EXPECT_EQ(c.firstBatch, r.data());
}

TEST(SpanRunsClip, PartialClipShortensAndBatches)
{
    const SpanRuns r = rectRuns(Rect(-5, 0, 20, 600));
    Collected c;
    r.clipToRect(Rect::fromEdges(0, 10, 8, 530), collect, &c);
    // Rows 10..529 make 520 spans, delivered in batches of at most 256: 256 + 256 + 8. Each span,
    // x -5..15, is cut to 0..8.
    EXPECT_EQ(c.batchSizes, (std::vector<int32_t>{256, 256, 8}));
    ASSERT_EQ(c.spans.size(), 520u);
    EXPECT_EQ(c.spans.front().y, 10);
    EXPECT_EQ(c.spans.back().y, 529);
    for (const Span& s : c.spans) {
        EXPECT_EQ(s.x, 0);
        EXPECT_EQ(s.len, 8);
    }

    // A span starting inside and reaching past the right edge ends at it.
    Collected right;
    // The run 4..14 is cut at the clip's right edge 9, leaving length 5; the run at 20 lies past
    // that edge and is dropped.
    runsOf({{4, 0, 10, 7}, {20, 0, 3, 7}}).clipToRect(Rect(0, 0, 9, 1), collect, &right);
    EXPECT_TRUE(sameSpans(right.spans, {{4, 0, 5, 7}}));

    // A clip entirely outside delivers nothing, not an empty batch.
    Collected none;
    // The clip x 100..105 misses the runs at x -5..15.
    r.clipToRect(Rect(100, 0, 5, 5), collect, &none);
    EXPECT_TRUE(none.batchSizes.empty());
}

TEST(SpanRunsClip, ClipEdgesFarOutsideSpanRangeDoNotWrap)
{
    const SpanRuns r = runsOf({{-30000, 0, 60000, 255}, {10, 1, 5, 255}});
    Collected c;
    // Clip edges at the int32 limits leave the 60000-wide run whole, and the clip's rows 0..1 keep
    // only row 0.
    r.clipToRect(Rect::fromEdges(INT32_MIN, 0, INT32_MAX, 1), collect, &c);
    EXPECT_TRUE(sameSpans(c.spans, {{-30000, 0, 60000, 255}}));
}

// Every operation against the dense reference, over a table of random sets.
TEST(SpanRunsSetOps, MatchDenseReferenceOnRandomShapes)
{
    std::mt19937 rng(1234);
    // The reference formulas take d from a and s from b. Union adds s to the part of d that s
    // leaves uncovered, xor weighs each value by the other's complement, and subtract keeps d
    // scaled by the complement of s.
    auto addOp = [](int d, int s) { return int(s + div255(uint32_t(d) * (255 - s))); };
    auto xorOp = [](int d, int s) { return int(div255(uint32_t(s) * (255 - d) + uint32_t(255 - s) * d)); };
    auto subOp = [](int d, int s) { return int(div255(uint32_t(d) * (255 - s))); };
    for (int trial = 0; trial < 300; ++trial) {
        const SpanRuns a = randomRuns(rng), b = randomRuns(rng);
        const Mask ma = maskOf(a), mb = maskOf(b);
        Mask inter, uni, eor, sub;
        for (int y = kY0; y < kY0 + kH; ++y) {
            for (int x = kX0; x < kX0 + kW; ++x) {
                const int d = ma.at(x, y), s = mb.at(x, y);
                inter.at(x, y) = uint8_t(div255(uint32_t(d) * s));
                // Where b has no coverage, each result keeps a's value directly.
                uni.at(x, y) = uint8_t(s ? addOp(d, s) : d);
                eor.at(x, y) = uint8_t(s ? xorOp(d, s) : d);
                sub.at(x, y) = uint8_t(s ? subOp(d, s) : d);
            }
        }
        struct Result {
            const char* name;
            SpanRuns runs;
            const Mask& expected;
        };
        // intersectAssign is applied to a copy, so a stays unchanged for the other operations.
        SpanRuns assigned = a;
        assigned.intersectAssign(b);
        const Result results[] = {
            {"intersect", SpanRuns::intersect(a, b), inter}, {"intersectAssign", assigned, inter},
            {"unite", SpanRuns::unite(a, b), uni},           {"exclusiveOr", SpanRuns::exclusiveOr(a, b), eor},
            {"subtract", SpanRuns::subtract(a, b), sub},
        };
        for (const Result& r : results) {
            SCOPED_TRACE(testing::Message() << r.name << " trial " << trial);
            EXPECT_TRUE(wellOrdered(r.runs.data(), r.runs.size()));
            EXPECT_EQ(maskOf(r.runs).px, r.expected.px);
        }

        Collected streamed;
        // The streamed intersection can arrive in several batches; only the painted result is
        // compared.
        a.intersectWith(b, collect, &streamed);
        EXPECT_EQ(maskOf(streamed.spans).px, inter.px) << "intersectWith trial " << trial;

        // The rectangle forms against a rectangle of full coverage.
        const Rect rc =
            Rect::fromEdges(kX0 + trial % 30, kY0 + trial % 9, kX0 + 40 + trial % 50, kY0 + 20 + trial % 17);
        // Outside rc both expected masks stay 0. Inside, rectIntersect takes b's coverage as if
        // multiplied by 255, and rectSubtract takes 255 scaled by the complement of b.
        Mask rectInter, rectSub;
        for (int y = rc.top; y < rc.bottom; ++y) {
            for (int x = rc.left; x < rc.right; ++x) {
                rectInter.at(x, y) = mb.at(x, y);
                rectSub.at(x, y) = uint8_t(subOp(255, mb.at(x, y)));
            }
        }
        EXPECT_EQ(maskOf(SpanRuns::rectIntersect(rc, b)).px, rectInter.px) << "rectIntersect trial " << trial;
        EXPECT_EQ(maskOf(SpanRuns::rectSubtract(rc, b)).px, rectSub.px) << "rectSubtract trial " << trial;
    }
}

// Sets whose boxes miss each other can still share rows; their union must
// stay in row order so that a further merge reads each row's runs in order.
TEST(SpanRunsSetOps, DisjointBoxesSharingARowUniteInOrder)
{
    const SpanRuns a = rectRuns(Rect(50, 0, 10, 11)); // x 50-60, rows 0-10
    const SpanRuns b = rectRuns(Rect(0, 10, 10, 6));  // x 0-10, rows 10-15
    const SpanRuns c = rectRuns(Rect(20, 0, 50, 16)); // x 20-70, rows 0-15
    // a and b share row 10, where b's run lies left of a's; the union must place x 0..10 before
    // 50..60 in that row.
    const SpanRuns ab = SpanRuns::unite(a, b);
    EXPECT_TRUE(wellOrdered(ab.data(), ab.size()));
    for (const SpanRuns& abc : {SpanRuns::unite(ab, c), SpanRuns::exclusiveOr(ab, c), SpanRuns::subtract(ab, c)}) {
        EXPECT_TRUE(wellOrdered(abc.data(), abc.size()));
    }
    const Mask m = maskOf(SpanRuns::unite(ab, c));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 80; ++x) {
            const bool in = (x >= 50 && x < 60 && y <= 10) || (x < 10 && y >= 10) || (x >= 20 && x < 70);
            ASSERT_EQ(m.at(x, y), in ? 255 : 0) << x << "," << y;
        }
    }
}

// A set whose row is out of x order (as a caller could build with addSpans)
// is combined without writing outside the row buffer.
TEST(SpanRunsSetOps, UnorderedRowIsCombinedSafely)
{
    // Row 0 lists x 50..60 before x 0..10. Only the output's order and run lengths are checked,
    // not its coverage.
    const SpanRuns a = runsOf({{50, 0, 10, 255}, {0, 0, 10, 255}});
    const SpanRuns c = runsOf({{20, 0, 50, 255}});
    for (const SpanRuns& r : {SpanRuns::unite(a, c), SpanRuns::exclusiveOr(a, c), SpanRuns::subtract(a, c),
                              SpanRuns::unite(c, a), SpanRuns::subtract(c, a)}) {
        EXPECT_TRUE(wellOrdered(r.data(), r.size()));
    }
}

TEST(SpanRunsCover, BoxesFullyCoveredOnlyWithoutGapsOrPartialCoverage)
{
    // Rows 0 ... 3: a full run over 0 ... 20, except row 2, split in two
    // touching full runs (0 ... 8, 8 ... 20); row 3 has a partial pixel at 12.
    const SpanRuns r = runsOf({{0, 0, 20, 255},
                               {0, 1, 20, 255},
                               {0, 2, 8, 255},
                               {8, 2, 12, 255},
                               {0, 3, 12, 255},
                               {12, 3, 1, 128},
                               {13, 3, 7, 255},
                               {0, 5, 20, 255}});
    // A box counts as covered only if each of its rows has runs of coverage 255 reaching from its
    // left edge to its right edge with no gap. Row 4 has no runs, so any box over it fails.
    const struct {
        const char* what;
        Rect box;
        bool covered;
    } cases[] = {
        {"inside one run per row", Rect::fromEdges(2, 0, 18, 2), true},
        {"across touching runs", Rect::fromEdges(2, 1, 18, 3), true},
        {"past the runs' end", Rect::fromEdges(2, 0, 21, 2), false},
        {"left of the runs", Rect::fromEdges(-1, 0, 5, 1), false},
        {"over a partial pixel", Rect::fromEdges(2, 2, 18, 4), false},
        {"beside the partial pixel", Rect::fromEdges(13, 3, 20, 4), true},
        {"over a missing row", Rect::fromEdges(2, 3, 10, 6), false},
        {"above every row", Rect::fromEdges(2, -2, 10, 1), false},
        {"empty box", Rect(), true},
    };
    // An empty box counts as covered.
    for (const auto& c : cases) EXPECT_EQ(r.coversFully(c.box), c.covered) << c.what;
}

TEST(SpanRunsCover, IntersectingWithACoveringSetKeepsTheSpans)
{
    // The covering set is fully covered over x 0..30 in rows 0..2, with row 1 made of two touching
    // runs. inside lies wholly within it, while partly has a run in row 3, outside it.
    const SpanRuns covering = runsOf({{0, 0, 30, 255}, {0, 1, 10, 255}, {10, 1, 20, 255}, {0, 2, 30, 255}});
    const SpanRuns inside = runsOf({{3, 0, 4, 90}, {9, 1, 1, 255}, {10, 1, 5, 17}, {2, 2, 20, 255}});
    const SpanRuns partly = runsOf({{3, 0, 4, 90}, {25, 3, 2, 200}});
    for (const SpanRuns* a : {&inside, &partly}) {
        Collected streamed;
        a->intersectWith(covering, collect, &streamed);
        EXPECT_TRUE(wellOrdered(streamed.spans.data(), int32_t(streamed.spans.size())));
        EXPECT_EQ(maskOf(streamed.spans).px, maskOf(SpanRuns::intersect(*a, covering)).px);
    }
    Collected whole;
    inside.intersectWith(covering, collect, &whole);
    // Intersecting with full coverage multiplies by 255, so the spans of inside come back
    // unchanged.
    EXPECT_EQ(maskOf(whole.spans).px, maskOf(inside).px);
}

} // namespace
} // namespace brix
