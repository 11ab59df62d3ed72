/*
 * Exercises the paint items of shape-layer content built through ContentScene. It covers how fill
 * and stroke opacity and colour become brush bytes, how fill rules, stroke widths and dash
 * patterns follow the layer matrix, when a drawable rasterises again or keeps its spans, and how
 * radial and linear gradient geometry is derived. Each test builds a scene once from model
 * records, renders one or more frames, then inspects either the root's first content item or the
 * coverage of the rasterised spans. Reuse of rasterised spans is detected through rasterCount and
 * sharesStorageWith across renders with LayerDirty::None.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "content_fixture.h"
#include "render/paint_item.h"

namespace brix::test {
namespace {

// Colour channels are on a 0 to 1 scale.
constexpr ColorF kRed{1, 0, 0};
constexpr ColorF kGreen{0, 1, 0};

// The cast is unchecked, so the caller must know the type of the root's first child. In these
// scenes that child is the paint, even though the shape record is pushed before it.
template <class Item>
Item* firstChild(ContentScene& s)
{
    return static_cast<Item*>(s.root->children[0]);
}

// Opacity is a percentage scaled to 255 and truncated. For example, 50 gives 127.5, which becomes
// 127, and 0.2 gives 0.51, which becomes 0 and is not drawn at all.
TEST(FillPaint, OpacityBecomesATruncatedAlphaByte)
{
    struct Case {
        float opacity;
        int alpha;
        bool drawn;
    };
    // Values beyond the scale saturate: 101 % is opaque, not 1/255.
    for (const Case& c : {Case{100, 255, true}, Case{50, 127, true}, Case{0.2f, 0, false}, Case{0, 0, false},
                          Case{101, 255, true}, Case{150, 255, true}}) {
        ContentScene s;
        s.rect(s.layer, {10, 10}, {10, 10});
        s.fill(s.layer, kRed, c.opacity);
        s.build(s.layer);
        const auto& list = s.render(0);
        // The brush is checked even when nothing is drawn: it is still evaluated for a fully
        // transparent fill.
        auto* fill = firstChild<FillItem>(s);
        EXPECT_EQ(fill->drawable.brush.color.a, c.alpha) << c.opacity;
        EXPECT_EQ(fill->drawable.brush.color.r, 255) << c.opacity;
        EXPECT_EQ(list.size(), c.drawn ? 1u : 0u) << c.opacity;
    }
}

TEST(FillPaint, StillColourFollowsTheOpacityAboveItFromFrameToFrame)
{
    // The opacity of the groups above changes while the fill's own colour
    // and opacity stay: its brush must follow at every frame.
    struct Step {
        float alpha;
        int expected;
    };
    // The brush alpha is 255 × alpha, truncated. For example, 0.25 gives 63.75, which becomes 63.
    const Step steps[] = {{1, 255}, {0.5f, 127}, {0.5f, 127}, {1, 255}, {0, 0}, {0.25f, 63}, {1, 255}};
    ContentScene s;
    s.rect(s.layer, {10, 10}, {10, 10});
    s.fill(s.layer, kRed);
    s.build(s.layer);
    auto* fill = firstChild<FillItem>(s);
    int32_t frame = 0;
    for (const Step& step : steps) {
        // Calls update directly with each step's inherited opacity, on a new frame each time,
        // without collecting or rasterising.
        s.root->update(frame++, Matrix(), step.alpha, LayerDirty::All);
        EXPECT_EQ(fill->drawable.brush.color.a, step.expected) << step.alpha;
        EXPECT_EQ(fill->drawable.brush.color.r, 255) << step.alpha;
    }
}

TEST(FillPaint, ColourChannelsOutsideTheScaleSaturate)
{
    ContentScene s;
    s.rect(s.layer, {10, 10}, {10, 10});
    s.fill(s.layer, ColorF{1.5f, -0.5f, 0.5f});
    s.build(s.layer);
    s.render(0);
    const Color c = firstChild<FillItem>(s)->drawable.brush.color;
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.b, 127);
}

// The squares cover [10, 30] and [20, 40]. Pixel (15, 15) lies only in the first, (25, 25) in both
// and (35, 35) only in the second.
TEST(FillPaint, EvenOddRuleLeavesTheOverlapOfTwoOutlinesEmpty)
{
    ContentScene s;
    s.rect(s.layer, {20, 20}, {20, 20});
    s.rect(s.layer, {30, 30}, {20, 20});
    s.fill(s.layer, kRed)->fillRule = FillRule::EvenOdd;
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(coverageAt(list[0]->spans(), 15, 15), 255);
    EXPECT_EQ(coverageAt(list[0]->spans(), 25, 25), 0);
    EXPECT_EQ(coverageAt(list[0]->spans(), 35, 35), 255);
}

// Under a uniform scale the stroke is drawn in target coordinates at the
// scaled width; under a non-uniform one it is drawn in the group's space at
// the largest stretch and its outline squeezed along the other axis.
TEST(StrokePaint, WidthFollowsTheScaleOfTheMatrix)
{
    struct Case {
        float sx, sy, width;
        bool transformed;
        float squeezeX, squeezeY; // diagonal of the map to the target
    };
    // For example, at scale (2, 1) the width 4 becomes 4 × 2 = 8, and the map to the target
    // squeezes y by 1 / 2. At scale (1, 3) the width becomes 12 and x is squeezed by 1 / 3.
    for (const Case& c : {Case{1, 1, 4, false, 1, 1}, Case{2, 2, 8, false, 1, 1}, Case{2, 1, 8, true, 1, 0.5f},
                          Case{1, 3, 12, true, 1.0f / 3, 1}}) {
        ContentScene s;
        s.rect(s.layer, {20, 20}, {10, 10});
        s.stroke(s.layer, kRed, 4);
        s.build(s.layer);
        Matrix m;
        m.scale(c.sx, c.sy);
        s.render(0, m);
        const StrokeInfo& info = firstChild<StrokeItem>(s)->drawable.strokeInfo();
        SCOPED_TRACE(std::to_string(c.sx) + "," + std::to_string(c.sy));
        EXPECT_NEAR(info.width, c.width, 1e-3);
        EXPECT_EQ(info.transformed, c.transformed);
        if (c.transformed) {
            EXPECT_NEAR(info.toDevice.m11, c.squeezeX, 1e-6);
            EXPECT_NEAR(info.toDevice.m22, c.squeezeY, 1e-6);
        }
    }
}

TEST(StrokePaint, DashPatternIsCompletedAndScaled)
{
    ContentScene s;
    // The scale of 2 puts this line at y = 20 with a stroke 4 pixels wide, which is why coverage
    // is sampled on row 20.
    s.polyline(s.layer, {{0, 10}, {100, 10}});
    StrokeModel* stroke = s.stroke(s.layer, kRed, 2);
    stroke->dashes.pushDefault()->staticValue = 4;
    stroke->dashes.pushDefault()->staticValue = 2;
    s.build(s.layer);
    Matrix m;
    m.scale(2, 2);
    const auto& list = s.render(0, m);
    auto* item = firstChild<StrokeItem>(s);
    // A stroke with dashes gets its own drawable type.
    ASSERT_EQ(item->drawable.drawableType(), DrawableType::DashedStroke);
    // [dash, gap] gains the missing offset: [4, 4, 2], scaled by 2.
    const std::vector<float> expected{8, 8, 4};
    ASSERT_EQ(item->drawable.strokeInfo().dashes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(item->drawable.strokeInfo().dashes[i], expected[i], 1e-4);
    // Offset 4 starts the line in the middle of the first dash: 4 on, 8 off.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_GT(coverageAt(list[0]->spans(), 2, 20), 0);
    EXPECT_EQ(coverageAt(list[0]->spans(), 8, 20), 0);
    EXPECT_GT(coverageAt(list[0]->spans(), 14, 20), 0);
}

TEST(StrokePaint, OnlyWidthChangesCauseRasterisation)
{
    ContentScene s;
    s.rect(s.layer, {20, 20}, {10, 10});
    StrokeModel* stroke = s.stroke(s.layer, kRed, 2);
    // The colour jumps at frame 2, and the width goes from 2 to 2.5 over frames 3 to 4. Rendering
    // with LayerDirty::None leaves only the stroke's own animation as a cause of change.
    holdThenJump(stroke->color, kRed, kGreen, 2);
    stroke->width.isStatic = false;
    {
        auto* k = stroke->width.keyframes.pushDefault();
        k->startFrame = 3;
        k->endFrame = 4;
        k->startValue = 2;
        k->endValue = 2.5f;
    }
    stroke->isStatic = false;
    s.build(s.layer);
    auto* item = firstChild<StrokeItem>(s);

    // The first render rasterises even though the layer reports nothing dirty, because no spans
    // exist yet.
    s.render(0, Matrix(), LayerDirty::None);
    EXPECT_EQ(item->drawable.rasterCount(), 1u);
    s.render(2, Matrix(), LayerDirty::None); // colour only
    EXPECT_EQ(item->drawable.brush.color.g, 255);
    EXPECT_EQ(item->drawable.rasterCount(), 1u);
    s.render(4, Matrix(), LayerDirty::None); // width + 0.5
    EXPECT_EQ(item->drawable.rasterCount(), 2u);
    EXPECT_FALSE(item->drawable.spans().isEmpty());
}

TEST(PaintCollection, UnchangedFrameRasterisesNothing)
{
    ContentScene s;
    GroupModel* g = s.group(s.layer);
    s.rect(g->items, {20, 20}, {10, 10});
    s.fill(g->items, kRed);
    s.ellipse(s.layer, {60, 60}, {20, 20});
    s.stroke(s.layer, kRed, 3);
    s.fill(s.layer, kGreen);
    s.build(s.layer);

    // A copy is taken because render refills the scene's own vector on every call. The copy keeps
    // the frame-0 drawables for comparison.
    const std::vector<Drawable*> list = s.render(0);
    ASSERT_EQ(list.size(), 3u);
    std::vector<SpanRuns> first;
    for (Drawable* d : list) {
        EXPECT_EQ(d->rasterCount(), 1u);
        // The kept SpanRuns let sharesStorageWith show later that the spans are the same storage,
        // not an equal rebuild.
        first.push_back(d->spans());
    }
    for (int32_t frame = 1; frame < 4; ++frame) s.render(frame, Matrix(), LayerDirty::None);
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i]->rasterCount(), 1u);
        EXPECT_TRUE(list[i]->spans().sharesStorageWith(first[i]));
    }
}

TEST(PaintCollection, MovedLayerReplacesTheOutline)
{
    ContentScene s;
    s.rect(s.layer, {10, 10}, {10, 10});
    s.fill(s.layer, kRed);
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(coverageAt(list[0]->spans(), 10, 10), 255);
    Matrix m;
    m.translate(50, 0);
    // The rectangle covering [5, 15] moves by 50 to [55, 65]. list still refers to the scene's
    // vector, which this render refilled.
    s.render(1, m, LayerDirty::MatrixChanged);
    EXPECT_EQ(coverageAt(list[0]->spans(), 10, 10), 0);
    EXPECT_EQ(coverageAt(list[0]->spans(), 60, 10), 255);
}

// The spans of the one drawable a scene draws at `m`, rendered afresh.
std::vector<Span> freshSpans(const Matrix& m)
{
    // A new scene on every call gives spans with no history from earlier frames. list.at(0) throws
    // if nothing was drawn.
    ContentScene s;
    GroupModel* g = s.group(s.layer);
    s.ellipse(g->items, {10, 10}, {16, 12});
    s.fill(g->items, kRed);
    s.build(s.layer);
    const auto& list = s.render(0, m);
    const SpanRuns spans = list.at(0)->spans();
    return std::vector<Span>(spans.data(), spans.data() + spans.size());
}

// One scene is moved through every step with MatrixChanged. Its spans must match, span by span,
// those of a fresh scene built at the same matrix.
TEST(PaintCollection, FillsLeavingTheClipAndComingBackDrawAsIfDrawnAfresh)
{
    // The scene's clip is 256 x 256: an outline wholly outside it is not
    // gathered, and one coming back is gathered again.
    struct Step {
        const char* name;
        float dx, dy;
    };
    const Step steps[] = {
        {"inside", 20, 30},
        {"far right", 400, 30},
        {"back inside", 100, 100},
        {"far above", 50, -300},
        {"still above", 60, -300},
        {"just left", -27, 40},
        {"touching the left", -20, 40},
        {"far below", 10, 900},
        {"across the corner", 250, 250},
        {"far left", -5000, 10},
        {"inside again", 128, 128},
    };
    ContentScene s;
    GroupModel* g = s.group(s.layer);
    s.ellipse(g->items, {10, 10}, {16, 12});
    s.fill(g->items, kRed);
    s.build(s.layer);
    int32_t frame = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        Matrix m;
        m.translate(step.dx, step.dy).scale(1.5f, 1.5f);
        const auto& list = s.render(frame++, m, LayerDirty::MatrixChanged);
        ASSERT_EQ(list.size(), 1u);
        const SpanRuns spans = list[0]->spans();
        const std::vector<Span> expected = freshSpans(m);
        ASSERT_EQ(size_t(spans.size()), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Span& a = spans.data()[i];
            const Span& b = expected[i];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.len == b.len && a.coverage == b.coverage) << i;
        }
    }
}

// At frame 5 a 40000-point outline joins the fill's input. The fill keeps its earlier spans, and
// its combined outline stays at the rectangle's 5 points.
TEST(PaintCollection, OutlineBeyondTheRasteriserLimitKeepsThePreviousSpans)
{
    ContentScene s;
    RectModel* r = s.rect(s.layer, {10, 10}, {10, 10});
    // A second outline with 40000 points appears at frame 5.
    PathModel* big = s.add<PathModel>(s.layer);
    big->isStatic = false;
    big->shape.isStatic = false;
    {
        auto* k = big->shape.keyframes.pushDefault();
        k->startFrame = 4;
        k->endFrame = 5;
        // The points form a grid 200 wide and 200 rows high.
        for (int i = 0; i < 40000; ++i) k->endValue.points.push(PointF(float(i % 200), float(i / 200)));
    }
    (void)r;
    s.fill(s.layer, kRed);
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    const SpanRuns before = list[0]->spans();
    EXPECT_EQ(coverageAt(before, 10, 10), 255);
    s.render(5, Matrix(), LayerDirty::None);
    EXPECT_TRUE(list[0]->spans().sharesStorageWith(before));
    EXPECT_EQ(static_cast<PaintItem*>(s.root->children[0])->combinedPath.pointCount(), 5u);
}

// Checks that the scene's combined-point total and the points actually held both stay within the
// cap, and that some fills, but not all 1000, got a combined outline.
TEST(PaintCollection, TreeWidePointAllowanceStopsPaintLinkBlowUp)
{
    // 10 outlines of 1000 points each followed by 1000 fills: unbounded this
    // would hold 10 million points in combined outlines.
    ContentScene s;
    for (int i = 0; i < 10; ++i) {
        PathModel* p = s.add<PathModel>(s.layer);
        for (int j = 0; j < 1000; ++j) p->shape.staticValue.points.push(PointF(float(j % 7), float(i)));
    }
    for (int i = 0; i < 1000; ++i) s.fill(s.layer, kRed);
    s.build(s.layer);
    s.render(0);
    EXPECT_LE(s.budget.combinedPoints, ContentBudget::kMaxCombinedPoints);
    int64_t held = 0;
    size_t built = 0;
    // The root also holds the shape items, so only paint items are counted.
    for (ContentItem* c : s.root->children) {
        if (c->contentType() != ContentType::Paint) continue;
        const int64_t n = static_cast<PaintItem*>(c)->combinedPath.pointCount();
        held += n;
        if (n) ++built;
    }
    EXPECT_LE(held, ContentBudget::kMaxCombinedPoints);
    EXPECT_GT(built, 0u);
    EXPECT_LT(built, 1000u);
}

TEST(GradientPaint, RadialRadiusIsTheDistanceToTheEndPointAndTheHighlightLiesAlongIt)
{
    struct Case {
        PointF end;
        float radius;
    };
    // Off the axes as well as on them: the outer circle runs through the end.
    for (const Case& c : {Case{{30, 40}, 50}, Case{{0, -40}, 40}, Case{{-20, 20}, 28.284271f}}) {
        ContentScene s;
        s.rect(s.layer, {10, 10}, {10, 10});
        GradientFillModel* g = s.add<GradientFillModel>(s.layer);
        g->gradientType = GradientType::Radial;
        g->endPoint.staticValue = c.end;
        g->highlightLength.staticValue = 100;
        g->highlightAngle.staticValue = 90;
        s.build(s.layer);
        s.render(0);
        auto* item = firstChild<GradientFillItem>(s);
        // The highlight angle in degrees is added to the end point's direction, then converted to
        // radians. For end (0, -40), atan2 gives -90°, so theta is 0 and the highlight lies at
        // (0.99 × 40, 0) = (39.6, 0).
        const float theta = (90 + std::atan2(c.end.y, c.end.x) * 180.0f / 3.141592f) * 0.017453292f;
        // Type 1 is radial here, and type 0 is linear in the last test.
        EXPECT_EQ(item->paint.gradient.type, 1);
        EXPECT_NEAR(item->paint.gradient.geometry[4], c.radius, 1e-4) << c.end.x << "," << c.end.y;
        EXPECT_NEAR(item->paint.gradient.geometry[2], 0.99f * c.radius * std::cos(theta), 1e-4);
        EXPECT_NEAR(item->paint.gradient.geometry[3], 0.99f * c.radius * std::sin(theta), 1e-4);
        EXPECT_EQ(item->paint.gradient.geometry[5], 0);
    }
}

TEST(GradientPaint, NearlyTransparentGradientDrawsNothing)
{
    struct Case {
        float opacity;
        bool drawn;
    };
    // Document percentages: 0.00001 % is an opacity of 1e-7, 0.001 % one of 1e-5.
    for (const Case& c : {Case{0.00001f, false}, Case{0.001f, true}}) {
        ContentScene s;
        s.rect(s.layer, {10, 10}, {10, 10});
        GradientFillModel* g = s.add<GradientFillModel>(s.layer);
        g->opacity.staticValue = c.opacity;
        g->endPoint.staticValue = {20, 0};
        s.build(s.layer);
        // A drawable count of 0 means the gradient was left out of the render list.
        EXPECT_EQ(s.render(0).size(), c.drawn ? 1u : 0u) << c.opacity;
    }
}

TEST(GradientPaint, LinearGeometryAndMatrixFollowTheGroup)
{
    ContentScene s;
    s.rect(s.layer, {10, 10}, {10, 10});
    GradientStrokeModel* g = s.add<GradientStrokeModel>(s.layer);
    g->startPoint.staticValue = {1, 2};
    g->endPoint.staticValue = {3, 4};
    g->width.staticValue = 2;
    s.build(s.layer);
    Matrix m;
    m.translate(7, 0);
    s.render(0, m);
    // The start and end points stay in the group's own units, and the layer's translation by 7 is
    // carried in the gradient matrix instead. A pure translation leaves the stroke width at 2.
    auto* item = firstChild<GradientStrokeItem>(s);
    EXPECT_EQ(item->paint.gradient.type, 0);
    EXPECT_EQ(item->paint.gradient.geometry[0], 1);
    EXPECT_EQ(item->paint.gradient.geometry[3], 4);
    EXPECT_EQ(item->paint.gradient.matrix.map(PointF(0, 0)), PointF(7, 0));
    EXPECT_NEAR(item->drawable.strokeInfo().width, 2, 1e-4);
}

} // namespace
} // namespace brix::test
