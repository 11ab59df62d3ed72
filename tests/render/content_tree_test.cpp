/*
 * Checks how the content tree links paints to outlines, spends its budget and builds geometry,
 * using the ContentScene fixture: models are added to a layer or group, s.build turns them into
 * items, and s.render evaluates one frame and returns its drawables in drawing order. Items are
 * built from the document's last item to its first, so both the root's children and the budget's
 * spending run in reverse document order. ContentBudget is also driven on its own, opening and
 * closing layers over frame ranges, to show units and points charged to single frames and to a
 * total for the whole tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "content_fixture.h"
#include "render/content_geometry.h"
#include "render/paint_item.h"

namespace brix::test {
namespace {

constexpr ColorF kRed{1, 0, 0};
constexpr ColorF kBlue{0, 0, 1};

// Searches only the group's direct children for the paint whose drawable is d, so it returns
// nullptr for a paint nested in a subgroup or absent.
PaintItem* paintOf(const Drawable* d, ContentGroupItem& group)
{
    for (ContentItem* c : group.children) {
        if (c->contentType() == ContentType::Paint && &static_cast<PaintItem*>(c)->drawable == d)
            return static_cast<PaintItem*>(c);
    }
    return nullptr;
}

TEST(ContentLinking, FillBeforeOutlineDrawsNothingAndFillAfterItDrawsIt)
{
    ContentScene s;
    FillModel* f1 = s.fill(s.layer, kRed);
    s.rect(s.layer, {20, 20}, {10, 10});
    FillModel* f2 = s.fill(s.layer, kBlue);
    s.build(s.layer);

    ASSERT_EQ(s.root->children.size(), 3u);
    auto* second = static_cast<FillItem*>(s.root->children[0]); // the document's last item first
    auto* first = static_cast<FillItem*>(s.root->children[2]);
    ASSERT_EQ(second->model, f2);
    ASSERT_EQ(first->model, f1);
    // F2 comes after the rect and links it, while F1 precedes every outline and links none, so its
    // spans stay empty after rendering.
    EXPECT_EQ(second->shapeCount(), 1u);
    EXPECT_EQ(first->shapeCount(), 0u);

    s.render(0);
    EXPECT_EQ(coverageAt(second->drawable.spans(), 20, 20), 255);
    EXPECT_TRUE(first->drawable.spans().isEmpty());
}

TEST(ContentLinking, PaintsReachIntoEarlierGroupsButNotOutOfTheirOwn)
{
    // rect R, group { ellipse E, fill Fi }, fill Fo
    ContentScene s;
    s.rect(s.layer, {10, 10}, {10, 10});
    GroupModel* g = s.group(s.layer);
    s.ellipse(g->items, {40, 40}, {20, 20});
    FillModel* inner = s.fill(g->items, kRed);
    FillModel* outer = s.fill(s.layer, kBlue);
    s.build(s.layer);

    // In reverse order Fo is first, then the subgroup, and inside the subgroup Fi comes before the
    // ellipse.
    auto* fo = static_cast<FillItem*>(s.root->children[0]);
    auto* sub = static_cast<ContentGroupItem*>(s.root->children[1]);
    auto* fi = static_cast<FillItem*>(sub->children[0]);
    ASSERT_EQ(fo->model, outer);
    ASSERT_EQ(fi->model, inner);
    // Fo reaches the rect and also the ellipse inside the earlier group; Fi links only the ellipse
    // in its own group and never the outer rect.
    EXPECT_EQ(fo->shapeCount(), 2u);
    ASSERT_EQ(fi->shapeCount(), 1u);
    EXPECT_EQ(fi->shape(0)->contentType(), ContentType::Shape);
    EXPECT_EQ(fi->shape(0)->parent, sub);

    s.render(0);
    EXPECT_EQ(coverageAt(fi->drawable.spans(), 40, 40), 255);
    EXPECT_EQ(coverageAt(fi->drawable.spans(), 10, 10), 0);
    EXPECT_EQ(coverageAt(fo->drawable.spans(), 10, 10), 255);
    EXPECT_EQ(coverageAt(fo->drawable.spans(), 40, 40), 255);
}

TEST(ContentLinking, FirstPaintOfTheDocumentIsDrawnLast)
{
    ContentScene s;
    s.rect(s.layer, {20, 20}, {10, 10});
    FillModel* fill = s.fill(s.layer, kRed);
    StrokeModel* stroke = s.stroke(s.layer, kBlue, 2);
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 2u);
    // The stroke comes later in the document but is drawn first, which leaves the fill, the
    // document's first paint, on top.
    EXPECT_EQ(static_cast<StrokeItem*>(paintOf(list[0], *s.root))->model, stroke);
    EXPECT_EQ(static_cast<FillItem*>(paintOf(list[1], *s.root))->model, fill);
}

TEST(ContentBudget, SixteenThousandRectanglesKeepTheDocumentsLastFifteenThousand)
{
    ContentScene s;
    std::vector<RectModel*> rects;
    // Each rectangle costs one unit, and only 15000 fit.
    for (int i = 0; i < 16000; ++i) rects.push_back(s.rect(s.layer, {float(i % 100), 0}, {1, 1}));
    s.build(s.layer);
    ASSERT_EQ(s.root->children.size(), 15000u);
    // Building starts from the last rectangle, so the first 1000 in the document are the ones
    // dropped.
    EXPECT_EQ(static_cast<RectItem*>(s.root->children.front())->model, rects.back());
    EXPECT_EQ(static_cast<RectItem*>(s.root->children.back())->model, rects[1000]);
    EXPECT_EQ(s.budget.units, 0);
}

struct PolystarCost {
    const char* name;
    float points;
    bool animated;
    int32_t cost;
};

class PolystarBudget : public ::testing::TestWithParam<PolystarCost> {};

TEST_P(PolystarBudget, StarsCostTheirPointCountWithinLimits)
{
    const PolystarCost& c = GetParam();
    ContentScene s;
    PolystarModel* star = s.add<PolystarModel>(s.layer);
    star->points.staticValue = c.points;
    if (c.animated) holdThenJump(star->points, 3.0f, 5.0f, 10);
    s.build(s.layer);
    EXPECT_EQ(ContentBudget::kPoints - s.budget.points, c.cost) << c.name;
    EXPECT_EQ(ContentBudget::kUnits - s.budget.units, 1) << c.name;
    EXPECT_EQ(s.root->children.size(), 1u);
}

// A count of 0.5 charges 1 point and 5.5 charges 5, so counts are rounded down with a minimum of
// 1. The huge, NaN, infinite and animated counts are charged the 1024 ceiling, and every case also
// costs one unit.
INSTANTIATE_TEST_SUITE_P(
    Costs, PolystarBudget,
    ::testing::Values(PolystarCost{"half", 0.5f, false, 1}, PolystarCost{"five and a half", 5.5f, false, 5},
                      PolystarCost{"huge", 5000.0f, false, 1024},
                      PolystarCost{"nan", std::numeric_limits<float>::quiet_NaN(), false, 1024},
                      PolystarCost{"infinite", std::numeric_limits<float>::infinity(), false, 1024},
                      PolystarCost{"animated", 3.0f, true, 1024}),
    [](const ::testing::TestParamInfo<PolystarCost>& testInfo) {
        // gtest parameter names may hold only letters, digits and underscores, so spaces are
        // replaced with underscores.
        std::string n = testInfo.param.name;
        for (char& ch : n)
            if (ch == ' ') ch = '_';
        return n;
    });

TEST(ContentBudget, PathsCostAUnitAndTheirPointsAndAnimatedPathsTheMaximum)
{
    ContentScene s;
    s.polyline(s.layer, {{0, 0}, {10, 0}, {10, 10}}); // 7 points
    // Animated: keyframes of 4 and then 13 points cost the larger.
    PathModel* animated = s.add<PathModel>(s.layer);
    animated->shape.isStatic = false;
    for (uint32_t count : {4u, 13u}) {
        Keyframe<BezierPathValue>* k = animated->shape.keyframes.pushDefault();
        ASSERT_TRUE(k);
        for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(k->endValue.points.push(PointF(float(i), 0)));
    }
    s.add<PathModel>(s.layer); // no points: still one unit
    s.build(s.layer);
    // 7 points for the polyline plus 13 for the larger keyframe; the pointless path adds no points
    // but still counts among the three units.
    EXPECT_EQ(ContentBudget::kPoints - s.budget.points, 7 + 13);
    EXPECT_EQ(ContentBudget::kUnits - s.budget.units, 3);
}

TEST(ContentBudget, LayersShowingAtOtherMomentsDoNotShareTheirUnits)
{
    // One slice a frame: each step opens a layer showing between two root
    // frames, checks what it may spend, and spends some of it.
    struct Step {
        double from, to;
        int32_t affordable;
        int32_t spend;
    };
    const int32_t k = ContentBudget::kUnits;
    // The tree total minus every spend made before the step that never shows.
    const int32_t treeLeft = ContentBudget::kTreeUnits - (10000 + 5000 + (k - 1000) + k);
    const Step steps[] = {
        {0, 9, k, 10000},           // frames 0..9
        {5, 20, k - 10000, 5000},   // overlaps 5..9: what is left there
        {10, 20, k - 5000, 0},      // overlaps only the second
        {30, 40, k, k - 1000},      // nothing else shows then
        {9, 30, 0, 0},              // frame 9 is full
        {50, 63, k, k},             // alone again
        {1, 0, treeLeft, treeLeft}, // never shows: only the tree's total counts
        {45, 48, 0, 0},             // the tree is spent
    };
    ContentBudget budget;
    // Frames 0..63, each with its own slice of units and points.
    budget.setFrames(0, 63);
    for (const Step& s : steps) {
        budget.openLayer(s.from, s.to);
        // A layer may spend what is left in the most spent frame it covers, capped by what remains
        // of the tree total: after the first two steps frames 5..9 have spent 10000 + 5000, so the
        // 9..30 layer gets 0.
        EXPECT_EQ(budget.units, s.affordable) << s.from << ".." << s.to;
        budget.units -= s.spend;
        // The spend is charged to every frame in the layer's range as well as to the tree total.
        budget.closeLayer();
    }
}

TEST(ContentBudget, PointsAreChargedToTheMomentsLikeUnits)
{
    const int32_t p = ContentBudget::kPoints;
    ContentBudget budget;
    budget.setFrames(0, 63);
    budget.openLayer(0, 9);
    // Leaves 100 points in frames 0..9: the 9..12 layer shares frame 9 and gets those 100 points
    // with its units untouched, while 10..12 overlaps nothing and gets the full total.
    budget.points -= p - 100;
    budget.closeLayer();
    budget.openLayer(9, 12); // shares frame 9
    EXPECT_EQ(budget.points, 100);
    EXPECT_EQ(budget.units, ContentBudget::kUnits);
    budget.closeLayer();
    budget.openLayer(10, 12);
    EXPECT_EQ(budget.points, p);
    budget.closeLayer();
}

TEST(ContentBudget, AnItemTheBudgetCannotAffordIsSkippedWithoutSpending)
{
    struct Case {
        const char* name;
        int32_t units, points;
        size_t built;
        int32_t unitsLeft, pointsLeft;
    };
    // Built from the last: two stars of 1024 points each, then a rectangle
    // (a unit, no points).
    const Case cases[] = {
        // The second star cannot be afforded; the rectangle still fits.
        {"points short", 100, 1030, 2, 98, 6},
        // Both stars take the two units; nothing is left for the rectangle.
        {"units short", 2, 5000, 2, 0, 5000 - 2048},
    };
    for (const Case& c : cases) {
        ContentScene s;
        // The budget is cut before build to force the shortage in each case.
        s.budget.units = c.units;
        s.budget.points = c.points;
        s.rect(s.layer, {0, 0}, {1, 1});
        // Each star's 2000 points is charged at the 1024 ceiling. In the points-short case the
        // first star built takes the budget from 1030 to 6 points, the second star is skipped, and
        // the rect costs one unit, leaving 100 - 2 = 98 units.
        for (int i = 0; i < 2; ++i) s.add<PolystarModel>(s.layer)->points.staticValue = 2000;
        s.build(s.layer);
        EXPECT_EQ(s.root->children.size(), c.built) << c.name;
        EXPECT_EQ(s.budget.units, c.unitsLeft) << c.name;
        EXPECT_EQ(s.budget.points, c.pointsLeft) << c.name;
    }
}

TEST(ContentGeometry, RectangleDirectionThreeRunsCounterClockwise)
{
    struct Case {
        int32_t direction;
        PointF secondPoint;
    };
    // A 20 x 10 rectangle centred on (50, 50) starts at its top-right corner.
    for (const Case& c : {Case{2, {60, 55}}, Case{1, {60, 55}}, Case{3, {40, 45}}}) {
        ContentScene s;
        s.rect(s.layer, {50, 50}, {20, 10})->direction = c.direction;
        s.build(s.layer);
        s.render(0);
        const Path& p = static_cast<PathItem*>(s.root->children[0])->localPath;
        ASSERT_GE(p.pointCount(), 2u);
        EXPECT_EQ(p.points()[0], PointF(60, 45)) << c.direction;
        // With y growing downward, directions 1 and 2 both run down the right side to (60, 55);
        // only 3 runs left along the top to (40, 45).
        EXPECT_EQ(p.points()[1], c.secondPoint) << c.direction;
    }
}

TEST(ContentGeometry, StarRotationTurnsItsFirstPointAboutItsPosition)
{
    ContentScene s;
    PolystarModel* star = s.add<PolystarModel>(s.layer);
    star->starType = PolystarType::Star;
    star->points.staticValue = 5;
    star->outerRadius.staticValue = 40;
    star->innerRadius.staticValue = 20;
    star->rotation.staticValue = 45;
    star->position.staticValue = {100, 100};
    s.build(s.layer);
    s.render(0);
    const Path& p = static_cast<PathItem*>(s.root->children[0])->localPath;
    ASSERT_GT(p.pointCount(), 0u);
    // Unrotated the first point is straight up; 45 degrees clockwise on screen.
    const float d = 40 * std::sqrt(0.5f);
    EXPECT_NEAR(p.points()[0].x, 100 + d, 1e-3);
    EXPECT_NEAR(p.points()[0].y, 100 - d, 1e-3);
}

TEST(ContentGeometry, StaticOutlineIsBuiltOnceAndMovingLayerMarksItChanged)
{
    ContentScene s;
    s.rect(s.layer, {20, 20}, {10, 10});
    s.fill(s.layer, kRed);
    s.build(s.layer);
    // The fill was built first, so the rect is children[1].
    auto* rect = static_cast<PathItem*>(s.root->children[1]);

    s.render(0);
    EXPECT_TRUE(rect->pathChanged);
    const Path built = rect->localPath;

    Matrix moved;
    moved.translate(5, 0);
    // A changed layer matrix marks the path changed again, but the outline reuses the storage
    // built at frame 0.
    s.render(1, moved, LayerDirty::MatrixChanged);
    EXPECT_TRUE(rect->pathChanged);
    EXPECT_TRUE(rect->localPath.sharesStorageWith(built));

    // With nothing dirty and a static outline, the path is neither marked changed nor rebuilt.
    s.render(2, moved, LayerDirty::None);
    EXPECT_FALSE(rect->pathChanged);
    EXPECT_TRUE(rect->localPath.sharesStorageWith(built));
}

TEST(ContentGeometry, AnimatedOutlineRebuildsOnlyWhileItsKeyframesCanMove)
{
    ContentScene s;
    RectModel* r = s.rect(s.layer, {20, 20}, {10, 10});
    // The square centred on (20, 20) grows from x 15..25 to x 5..35 at frame 5, so x 32 is covered
    // only from then on.
    holdThenJump(r->size, PointF(10, 10), PointF(30, 30), 5);
    r->isStatic = false;
    s.fill(s.layer, kRed);
    s.build(s.layer);
    auto* rect = static_cast<PathItem*>(s.root->children[1]);
    auto* fill = static_cast<FillItem*>(s.root->children[0]);

    s.render(0, Matrix(), LayerDirty::None);
    EXPECT_EQ(coverageAt(fill->drawable.spans(), 32, 20), 0);
    s.render(2, Matrix(), LayerDirty::None); // before the keyframes: nothing to rebuild
    EXPECT_FALSE(rect->pathChanged);
    s.render(5, Matrix(), LayerDirty::None);
    EXPECT_TRUE(rect->pathChanged);
    EXPECT_EQ(coverageAt(fill->drawable.spans(), 32, 20), 255);
    s.render(9, Matrix(), LayerDirty::None); // from the last keyframe's end: may still move
    EXPECT_TRUE(rect->pathChanged);
    s.render(12, Matrix(), LayerDirty::None); // both frames past it
    EXPECT_FALSE(rect->pathChanged);
}

TEST(ContentGroups, GroupTransformAppliesBeforeTheLayerMatrix)
{
    ContentScene s;
    GroupModel* g = s.group(s.layer);
    s.rect(g->items, {5, 5}, {10, 10});
    s.fill(g->items, kRed);
    Matrix scale;
    scale.scale(2, 2);
    s.transform(*g, scale);
    s.build(s.layer);
    Matrix layer;
    layer.translate(100, 0);
    // Worked: the rect's x 0..10 becomes 0..20 under the group scale and then 100..120 under the
    // layer shift, so (119, 19) is inside and x 121 and 99 are outside. Applying the shift first
    // would instead put it at 200..220.
    const auto& list = s.render(0, layer);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(coverageAt(list[0]->spans(), 119, 19), 255);
    EXPECT_EQ(coverageAt(list[0]->spans(), 121, 10), 0);
    EXPECT_EQ(coverageAt(list[0]->spans(), 99, 10), 0);
}

TEST(ContentGroups, HalfOpaqueGroupHalvesItsPaintsAlpha)
{
    ContentScene s;
    GroupModel* g = s.group(s.layer);
    s.rect(g->items, {5, 5}, {10, 10});
    FillItem* fill = nullptr;
    s.fill(g->items, kRed);
    // A group opacity of 0.5 gives the fill's brush 255 x 0.5 = 127.5, which is checked as 127.
    s.transform(*g, Matrix(), 0.5f);
    s.build(s.layer);
    fill = static_cast<FillItem*>(static_cast<ContentGroupItem*>(s.root->children[0])->children[0]);
    s.render(0);
    EXPECT_EQ(fill->drawable.brush.color.a, 127);
}

} // namespace
} // namespace brix::test
