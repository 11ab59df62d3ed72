#include <gtest/gtest.h>

#include <vector>

#include "content_fixture.h"
#include "render/modifier_item.h"
#include "render/paint_item.h"
#include "vector/path_modifiers.h"

namespace brix::test {
namespace {

MergeModel* merge(ContentScene& s, List<ModelObject*>& into, MergeMode mode)
{
    MergeModel* m = s.add<MergeModel>(into);
    m->mode = mode;
    return m;
}

// Contours (move-to elements) of the outline a paint draws.
int contourCount(const Path& path)
{
    int n = 0;
    for (size_t i = 0; i < path.elementCount(); ++i) n += path.elements()[i] == PathElement::MoveTo;
    return n;
}

struct MergeCase {
    MergeMode mode;
    int onlyFirst, both, onlySecond; // expected coverage
};

// Two overlapping squares, [10, 50] and [30, 70], merged and filled.
TEST(MergePaths, EveryModeCombinesTheOverlappingSquaresAsItsOperationSays)
{
    const MergeCase cases[] = {
        {MergeMode::Merge, 255, 255, 255},
        {MergeMode::Add, 255, 255, 255},
        {MergeMode::Subtract, 255, 0, 0},
        {MergeMode::Intersect, 0, 255, 0},
        {MergeMode::ExcludeIntersections, 255, 0, 255},
    };
    for (const MergeCase& c : cases) {
        ContentScene s;
        s.rect(s.layer, {30, 30}, {40, 40});
        s.rect(s.layer, {50, 50}, {40, 40});
        merge(s, s.layer, c.mode);
        s.fill(s.layer, {1, 0, 0});
        s.build(s.layer);
        const auto& list = s.render(0);
        ASSERT_EQ(list.size(), 1u);
        const SpanRuns& spans = list[0]->spans();
        EXPECT_EQ(coverageAt(spans, 20, 20), c.onlyFirst) << int(c.mode);
        EXPECT_EQ(coverageAt(spans, 40, 40), c.both) << int(c.mode);
        EXPECT_EQ(coverageAt(spans, 60, 60), c.onlySecond) << int(c.mode);
        EXPECT_EQ(coverageAt(spans, 80, 20), 0) << int(c.mode);
    }
}

TEST(MergePaths, UnionOfTwoSquaresIsOneOutlineWithoutSeam)
{
    ContentScene s;
    s.rect(s.layer, {30, 30}, {40, 40});
    s.rect(s.layer, {70, 30}, {40, 40}); // shares the edge x = 50
    merge(s, s.layer, MergeMode::Add);
    s.fill(s.layer, {1, 0, 0});
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    auto* paint = static_cast<PaintItem*>(s.root->children.front());
    EXPECT_EQ(contourCount(paint->combinedPath), 1);
    for (int y = 12; y < 48; y += 5) {
        EXPECT_EQ(coverageAt(list[0]->spans(), 49, y), 255) << y;
        EXPECT_EQ(coverageAt(list[0]->spans(), 50, y), 255) << y;
    }
}

TEST(MergePaths, IntersectionOfDisjointShapesDrawsNothing)
{
    ContentScene s;
    s.rect(s.layer, {20, 20}, {20, 20});
    s.ellipse(s.layer, {80, 80}, {20, 20});
    merge(s, s.layer, MergeMode::Intersect);
    s.fill(s.layer, {1, 0, 0});
    s.build(s.layer);
    const auto& list = s.render(0);
    for (const Drawable* d : list) EXPECT_EQ(d->spans().size(), 0);
}

// The operands sit in groups with their own transforms: they are combined
// where they are drawn.
TEST(MergePaths, OperandsInTransformedGroupsMeetWhereTheyAreDrawn)
{
    ContentScene s;
    s.rect(s.layer, {30, 30}, {40, 40});
    GroupModel* g = s.group(s.layer);
    s.rect(g->items, {0, 0}, {40, 40});
    Matrix moved;
    moved.translate(50, 50); // the second square's centre
    s.transform(*g, moved);
    merge(s, s.layer, MergeMode::Subtract);
    s.fill(s.layer, {1, 0, 0});
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(coverageAt(list[0]->spans(), 20, 20), 255);
    EXPECT_EQ(coverageAt(list[0]->spans(), 40, 40), 0);
    EXPECT_EQ(coverageAt(list[0]->spans(), 60, 60), 0);
}

struct OffsetCase {
    float amount;
    JoinStyle join;
    int x, y;
    bool covered;
};

// The square [20, 60] offset by an amount with a corner style.
TEST(OffsetPath, GrowsOrShrinksTheOutlineByTheAmountWithItsCorners)
{
    const OffsetCase cases[] = {
        {5, JoinStyle::Miter, 16, 40, true},                                         // grown edge
        {5, JoinStyle::Miter, 13, 40, false},                                        // beyond the grown edge
        {5, JoinStyle::Miter, 16, 16, true},                                         // mitred corner is square
        {5, JoinStyle::Round, 16, 16, false},                                        // rounded corner is cut
        {5, JoinStyle::Round, 17, 40, true},  {-5, JoinStyle::Miter, 22, 40, false}, // shrunk edge
        {-5, JoinStyle::Miter, 27, 40, true}, {0, JoinStyle::Miter, 18, 40, false},  // no amount: untouched
        {0, JoinStyle::Miter, 21, 40, true},
    };
    for (const OffsetCase& c : cases) {
        ContentScene s;
        s.rect(s.layer, {40, 40}, {40, 40});
        OffsetModel* op = s.add<OffsetModel>(s.layer);
        op->amount.staticValue = c.amount;
        op->joinStyle = c.join;
        s.fill(s.layer, {1, 0, 0});
        s.build(s.layer);
        const auto& list = s.render(0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(coverageAt(list[0]->spans(), c.x, c.y) > 128, c.covered)
            << c.amount << " " << int(c.join) << " at " << c.x << "," << c.y;
    }
}

// The amount is in the outline's units: a layer scaled by 2 grows it by
// twice as many pixels.
TEST(OffsetPath, AmountScalesWithTheMatrix)
{
    ContentScene s;
    s.rect(s.layer, {20, 20}, {20, 20}); // [10, 30], drawn at [20, 60]
    OffsetModel* op = s.add<OffsetModel>(s.layer);
    op->amount.staticValue = 5;
    op->joinStyle = JoinStyle::Miter;
    s.fill(s.layer, {1, 0, 0});
    s.build(s.layer);
    Matrix scale;
    scale.scale(2, 2);
    const auto& list = s.render(0, scale);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_GT(coverageAt(list[0]->spans(), 12, 40), 128);
    EXPECT_EQ(coverageAt(list[0]->spans(), 8, 40), 0);
}

struct PuckerCase {
    float amount;
    int x, y;
    bool covered;
};

// The square [10, 50]: bloating pulls the corners in and bulges the edges
// out, puckering pushes the corners out and pulls the edges in.
TEST(PuckerBloat, MovesVerticesAndTangentsOppositeWays)
{
    const PuckerCase cases[] = {
        {50, 12, 12, false},                       // corner pulled in to (20, 20)
        {50, 30, 8, true},                         // top edge bulges out to y = 5
        {50, 30, 30, true},   {-50, 14, 14, true}, // corner pushed out to (0, 0), edges pulled in
        {-50, 30, 12, false},                      // top edge pulled in to y = 15
        {-50, 30, 30, true},
    };
    for (const PuckerCase& c : cases) {
        ContentScene s;
        s.rect(s.layer, {30, 30}, {40, 40});
        PuckerBloatModel* pb = s.add<PuckerBloatModel>(s.layer);
        pb->amount.staticValue = c.amount;
        s.fill(s.layer, {1, 0, 0});
        s.build(s.layer);
        const auto& list = s.render(0);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(coverageAt(list[0]->spans(), c.x, c.y) > 128, c.covered) << c.amount << " at " << c.x << "," << c.y;
    }
}

struct PuckerCentreCase {
    float amount;
    PointF corners[3]; // where the triangle's corners end up
};

// The triangle (10, 10), (90, 10), (10, 90): the mean of its corners is
// (36.7, 36.7), the middle of its bounds (50, 50); corners move along the
// line to the middle of the bounds, by the amount's share of the way.
TEST(PuckerBloat, MovesCornersTowardsTheMiddleOfTheirBounds)
{
    const PuckerCentreCase cases[] = {
        {50, {{30, 30}, {70, 30}, {30, 70}}},
        {-100, {{-30, -30}, {130, -30}, {-30, 130}}},
        {100, {{50, 50}, {50, 50}, {50, 50}}},
    };
    for (const PuckerCentreCase& c : cases) {
        Path triangle;
        triangle.moveTo({10, 10});
        triangle.lineTo({90, 10});
        triangle.lineTo({10, 90});
        triangle.close();
        const Path out = puckerBloat(triangle, c.amount);
        std::vector<PointF> corners;
        for (size_t i = 0, p = 0; i < out.elementCount(); ++i) {
            const PathElement e = out.elements()[i];
            if (e == PathElement::MoveTo) corners.push_back(out.points()[p++]);
            if (e == PathElement::CubicTo) corners.push_back(out.points()[(p += 3) - 1]);
            if (e == PathElement::LineTo) corners.push_back(out.points()[p++]);
        }
        ASSERT_GE(corners.size(), 3u) << c.amount;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(corners[k].x, c.corners[k].x, 1e-3) << c.amount << " corner " << k;
            EXPECT_NEAR(corners[k].y, c.corners[k].y, 1e-3) << c.amount << " corner " << k;
        }
    }
}

// The square [20, 60] with one ridge per side: corners go in by the size
// along their bisector, edge middles go out.
TEST(ZigZag, AlternatesPointsInwardsAndOutwardsFromTheCorners)
{
    for (float pointType : {1.0f, 2.0f}) {
        ContentScene s;
        s.rect(s.layer, {40, 40}, {40, 40});
        ZigZagModel* zz = s.add<ZigZagModel>(s.layer);
        zz->ridges.staticValue = 1;
        zz->size.staticValue = 6;
        zz->pointType.staticValue = pointType;
        s.fill(s.layer, {1, 0, 0});
        s.build(s.layer);
        const auto& list = s.render(0);
        ASSERT_EQ(list.size(), 1u);
        const SpanRuns& spans = list[0]->spans();
        EXPECT_EQ(coverageAt(spans, 21, 21), 0) << pointType;   // corner in to (24.2, 24.2)
        EXPECT_GT(coverageAt(spans, 40, 16), 128) << pointType; // middle of the top out to y = 14
        EXPECT_GT(coverageAt(spans, 40, 30), 128) << pointType;
    }
}

TEST(ZigZag, ManyRidgesStayWithinThePointBudget)
{
    ContentScene s;
    s.ellipse(s.layer, {40, 40}, {40, 40});
    ZigZagModel* zz = s.add<ZigZagModel>(s.layer);
    zz->ridges.staticValue = 1e9f;
    zz->size.staticValue = 1;
    s.fill(s.layer, {1, 0, 0});
    s.build(s.layer);
    s.render(0);
    auto* paint = static_cast<PaintItem*>(s.root->children.front());
    EXPECT_LE(paint->combinedPath.pointCount(), kMaxZigZagPoints + 8);
    EXPECT_GT(paint->combinedPath.pointCount(), 1000u);
}

} // namespace
} // namespace brix::test
