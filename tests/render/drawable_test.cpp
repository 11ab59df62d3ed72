/*
 * Checks Drawable, which keeps its path and stroke, dash and fill settings, rasterises them into
 * SpanRuns in preprocess, and reports through needsRaster whether a setting has changed since the
 * last raster. Setters compare each new value with the last rasterised one, so changes within
 * about 1e-6 do not ask for a new raster. preprocess takes the path it rasterises, leaving the
 * member empty. It shares the span storage until something changes, and spans handed out earlier
 * stay valid after a new raster.
 */
#include <gtest/gtest.h>

#include "render/drawable.h"

namespace brix {
namespace {

Path square(float x, float y, float size)
{
    Path p;
    p.addRect(RectF(x, y, size, size));
    return p;
}

Path line(PointF from, PointF to)
{
    Path p;
    p.moveTo(from);
    p.lineTo(to);
    return p;
}

// The clip rectangle passed to every preprocess; all the shapes below lie inside it.
const Rect kClip(0, 0, 200, 200);

// Linear scan of the span runs. It returns the coverage of the run on row y whose range [x, x +
// len) holds x, or 0 if no run covers the pixel.
int coverageAt(const SpanRuns& spans, int x, int y)
{
    const Span* s = spans.data();
    for (int32_t i = 0; i < spans.size(); ++i) {
        if (s[i].y == y && x >= s[i].x && x < s[i].x + s[i].len) return s[i].coverage;
    }
    return 0;
}

TEST(Drawable, StrokeStyleChangesBelowToleranceNeedNoRaster)
{
    struct Case {
        const char* what;
        CapStyle cap;
        JoinStyle join;
        float miter, width;
        bool needsRaster;
    };
    const Case cases[] = {
        {"same", CapStyle::Round, JoinStyle::Miter, 4, 2, false},
        {"width within 1e-6", CapStyle::Round, JoinStyle::Miter, 4, 2 + 4e-7f, false},
        {"width + 0.5", CapStyle::Round, JoinStyle::Miter, 4, 2.5f, true},
        {"miter limit", CapStyle::Round, JoinStyle::Miter, 5, 2, true},
        {"cap", CapStyle::Square, JoinStyle::Miter, 4, 2, true},
        {"join", CapStyle::Round, JoinStyle::Round, 4, 2, true},
    };
    for (const Case& c : cases) {
        Drawable d(DrawableType::Stroke);
        // The baseline style that each case is compared against after one raster.
        d.setStrokeInfo(CapStyle::Round, JoinStyle::Miter, 4, 2);
        d.setPath(line({10, 10}, {50, 10}));
        d.preprocess(kClip);
        // Right after preprocess nothing is pending, so the case alone decides the result.
        ASSERT_FALSE(d.needsRaster());
        d.setStrokeInfo(c.cap, c.join, c.miter, c.width);
        EXPECT_EQ(d.needsRaster(), c.needsRaster) << c.what;
    }
}

TEST(Drawable, DashListChangesBelowToleranceNeedNoRaster)
{
    struct Case {
        const char* what;
        std::vector<float> dashes;
        bool needsRaster;
    };
    const Case cases[] = {
        {"same", {4, 2, 1}, false},
        {"within 1e-6", {4, 2 + 4e-7f, 1}, false},
        {"one entry moved", {4, 3, 1}, true},
        {"longer with equal prefix", {4, 2, 1, 0}, true},
        {"shorter", {4, 2}, true},
    };
    for (const Case& c : cases) {
        Drawable d(DrawableType::DashedStroke);
        d.setStrokeInfo(CapStyle::Flat, JoinStyle::Miter, 4, 2);
        const float initial[] = {4, 2, 1};
        d.setDash(initial, 3);
        d.setPath(line({10, 10}, {50, 10}));
        d.preprocess(kClip);
        d.setDash(c.dashes.data(), c.dashes.size());
        EXPECT_EQ(d.needsRaster(), c.needsRaster) << c.what;
    }
}

TEST(Drawable, RasterisesOnlyAfterAChange)
{
    Drawable d;
    d.setPath(square(10, 10, 20));
    d.preprocess(kClip);
    const SpanRuns first = d.spans();
    EXPECT_EQ(coverageAt(first, 15, 15), 255);
    EXPECT_TRUE(d.path.isEmpty()) << "the rasteriser took the outline";
    // No setter was called since the last preprocess, so the raster count stays at 1 and the same
    // span storage is returned.
    d.preprocess(kClip);
    EXPECT_EQ(d.rasterCount(), 1u);
    EXPECT_TRUE(d.spans().sharesStorageWith(first));

    d.setPath(square(50, 50, 20));
    d.preprocess(kClip);
    EXPECT_EQ(d.rasterCount(), 2u);
    EXPECT_EQ(coverageAt(d.spans(), 15, 15), 0);
    EXPECT_EQ(coverageAt(d.spans(), 55, 55), 255);
    // `first` holds its own reference to the old spans, so the new raster does not overwrite them.
    EXPECT_EQ(coverageAt(first, 15, 15), 255) << "earlier span runs stay valid";
}

TEST(Drawable, FillRuleDecidesOverlaps)
{
    // The squares overlap on 20..30 in both axes. At (25, 25) the winding count is 2, which fills
    // under Winding and leaves a hole under EvenOdd.
    Path twice = square(10, 10, 20);
    twice.addPath(square(20, 20, 20));
    for (FillRule rule : {FillRule::Winding, FillRule::EvenOdd}) {
        Drawable d;
        d.fillRule = rule;
        d.setPath(twice);
        d.preprocess(kClip);
        EXPECT_EQ(coverageAt(d.spans(), 25, 25), rule == FillRule::Winding ? 255 : 0);
    }
}

TEST(Drawable, DashedStrokeWithoutDashesIsAPlainStroke)
{
    Drawable plain(DrawableType::Stroke), dashed(DrawableType::DashedStroke);
    for (Drawable* d : {&plain, &dashed}) {
        d->setStrokeInfo(CapStyle::Flat, JoinStyle::Miter, 4, 4);
        d->setPath(line({10, 20}, {90, 20}));
        d->preprocess(kClip);
    }
    ASSERT_EQ(plain.spans().size(), dashed.spans().size());
    for (int x : {11, 30, 50, 89}) EXPECT_EQ(coverageAt(dashed.spans(), x, 20), coverageAt(plain.spans(), x, 20));
    EXPECT_EQ(coverageAt(dashed.spans(), 50, 20), 255);
}

TEST(Drawable, DashesCutTheStroke)
{
    Drawable d(DrawableType::DashedStroke);
    d.setStrokeInfo(CapStyle::Flat, JoinStyle::Miter, 4, 4);
    // Dashes of 10 on and 10 off along the line give ink at x = 5 and x = 25 and a gap at x = 15.
    const float dashes[] = {10, 10, 0};
    d.setDash(dashes, 3);
    d.setPath(line({0, 20}, {100, 20}));
    d.preprocess(kClip);
    EXPECT_EQ(coverageAt(d.spans(), 5, 20), 255);
    EXPECT_EQ(coverageAt(d.spans(), 15, 20), 0);
    EXPECT_EQ(coverageAt(d.spans(), 25, 20), 255);
}

TEST(Drawable, DashPatternTooFineForTheRasteriserKeepsThePreviousSpans)
{
    Drawable d(DrawableType::DashedStroke);
    d.setStrokeInfo(CapStyle::Flat, JoinStyle::Miter, 4, 4);
    const float coarse[] = {10, 10, 0};
    d.setDash(coarse, 3);
    d.setPath(line({0, 20}, {100, 20}));
    d.preprocess(kClip);
    const SpanRuns before = d.spans();
    ASSERT_FALSE(before.isEmpty());

    // A line a million pixels long in dashes of a thousandth of a pixel
    // would be a billion pieces.
    const float fine[] = {0.001f, 0.001f, 0};
    d.setDash(fine, 3);
    d.setPath(line({0, 20}, {1e6f, 20}));
    d.preprocess(kClip);
    // The refused raster still clears the pending change, and the old spans stay in place.
    EXPECT_FALSE(d.needsRaster());
    EXPECT_TRUE(d.spans().sharesStorageWith(before));
    // The path is taken even though nothing new was drawn.
    EXPECT_TRUE(d.path.isEmpty());
}

} // namespace
} // namespace brix
