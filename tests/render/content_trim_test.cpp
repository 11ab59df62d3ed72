/*
 * Checks trim segments and how trim items cut outlines in a built content scene. The first test
 * feeds percent start and end values and a degree offset to segmentAt and checks the kept fraction
 * of the outline. The other tests build a ContentScene with the local trim helper, render it, and
 * inspect each PathItem's finalPath against its untouched localPath. In those tests the root's
 * children are indexed in reverse of the order they were added, so the first outline added sits at
 * the highest index.
 */
#include <gtest/gtest.h>

#include "content_fixture.h"
#include "render/paint_item.h"
#include "render/trim_item.h"

namespace brix::test {
namespace {

// One trim input in percent and degrees, with the expected segment ends as fractions of the
// outline, wrapped into 0..1.
struct SegmentCase {
    float start, end, offset;
    float expectStart, expectEnd;
};

TEST(TrimSegment, StartEndAndOffsetGiveTheKeptFraction)
{
    // A 90-degree offset shifts both ends by a quarter. For example {80, 100, 90} gives 0.8 + 0.25
    // = 1.05, which wraps to 0.05, and 1.0 + 0.25 = 1.25, which wraps to 0.25. For {10, 30, -90},
    // 0.1 - 0.25 = -0.15 wraps to 0.85.
    const SegmentCase cases[] = {
        {0, 100, 0, 0, 1},           // whole outline
        {20, 20, 0, 0, 0},           // nothing
        {100, 0, 45, 0, 1},          // reversed whole outline
        {80, 100, 90, 0.05f, 0.25f}, // pushed past the end: wraps to the start
        {50, 100, 90, 0.75f, 0.25f}, // straddles the end: wrapped segment
        {60, 20, 0, 0.2f, 0.6f},     // reversed ends are ordered
        {10, 30, -90, 0.85f, 0.05f}, // straddles the start backwards
        {10, 20, -90, 0.85f, 0.95f}, // wholly before the start
        {10, 30, 450, 0.35f, 0.55f}, // offset taken modulo a full turn
    };
    for (const SegmentCase& c : cases) {
        TrimModel model;
        model.start.staticValue = c.start;
        model.end.staticValue = c.end;
        model.offset.staticValue = c.offset;
        // The static values are set, so the time argument does not change the result here.
        const TrimSegment seg = segmentAt(model, 0);
        EXPECT_NEAR(seg.start, c.expectStart, 1e-5) << c.start << " " << c.end << " " << c.offset;
        EXPECT_NEAR(seg.end, c.expectEnd, 1e-5) << c.start << " " << c.end << " " << c.offset;
    }
}

// Adds a trim item with static start and end and the given type to `into`; the offset stays at its
// default.
TrimModel* trim(ContentScene& s, List<ModelObject*>& into, float start, float end, TrimType type)
{
    TrimModel* t = s.add<TrimModel>(into);
    t->start.staticValue = start;
    t->end.staticValue = end;
    t->trimType = type;
    return t;
}

TEST(TrimCut, SimultaneousTrimCutsEveryOutlineAlike)
{
    ContentScene s;
    s.polyline(s.layer, {{0, 10}, {100, 10}});
    s.polyline(s.layer, {{0, 30}, {100, 30}});
    // Each 100-long line keeps its own 25..75, so x = 20 and x = 80 are cut away on both lines
    // while x = 50 stays.
    trim(s, s.layer, 25, 75, TrimType::Simultaneous);
    s.stroke(s.layer, {1, 0, 0}, 2);
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    for (int y : {10, 30}) {
        EXPECT_EQ(coverageAt(list[0]->spans(), 20, y), 0) << y;
        EXPECT_GT(coverageAt(list[0]->spans(), 50, y), 0) << y;
        EXPECT_EQ(coverageAt(list[0]->spans(), 80, y), 0) << y;
    }
}

TEST(TrimCut, EqualEndsEmptyEveryOutline)
{
    ContentScene s;
    // A 10 x 10 square at (20, 20); a trim whose start equals its end keeps none of it, so the
    // fill produces no spans.
    s.rect(s.layer, {20, 20}, {10, 10});
    trim(s, s.layer, 20, 20, TrimType::Simultaneous);
    s.fill(s.layer, {1, 0, 0});
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0]->spans().isEmpty());
}

TEST(TrimCut, IndividualTrimCutsOutlinesAsOneRun)
{
    // Lengths 100 and 300 with the segment (0.5, 1): S = 200, E = 400. The
    // first outline goes, the second keeps its last two thirds.
    ContentScene s;
    s.polyline(s.layer, {{0, 10}, {100, 10}});
    s.polyline(s.layer, {{0, 30}, {300, 30}});
    trim(s, s.layer, 50, 100, TrimType::Individual);
    s.build(s.layer);
    s.render(0);
    auto* first = static_cast<PathItem*>(s.root->children[2]);
    auto* second = static_cast<PathItem*>(s.root->children[1]);
    EXPECT_TRUE(first->finalPath.isEmpty());
    ASSERT_GE(second->finalPath.pointCount(), 2u);
    EXPECT_NEAR(second->finalPath.points()[0].x, 100, 0.5);
    EXPECT_NEAR(second->finalPath.points()[second->finalPath.pointCount() - 1].x, 300, 0.5);
    // The cut lasts one frame: the outline is whole again underneath.
    EXPECT_EQ(second->localPath.pointCount(), 4u);
}

TEST(TrimCut, IndividualTrimKeepsOutlinesWhollyInsideUntouched)
{
    ContentScene s;
    s.polyline(s.layer, {{0, 10}, {100, 10}});
    s.polyline(s.layer, {{0, 30}, {300, 30}});
    // The segment 0..0.5 of the 400-long run covers 0..200. The first line (0..100) lies wholly
    // inside and the second keeps its 0..100.
    trim(s, s.layer, 0, 50, TrimType::Individual);
    s.build(s.layer);
    s.render(0);
    auto* first = static_cast<PathItem*>(s.root->children[2]);
    auto* second = static_cast<PathItem*>(s.root->children[1]);
    // A wholly kept outline is not copied: its finalPath shares storage with localPath.
    EXPECT_TRUE(first->finalPath.sharesStorageWith(first->localPath));
    ASSERT_GE(second->finalPath.pointCount(), 2u);
    EXPECT_NEAR(second->finalPath.points()[second->finalPath.pointCount() - 1].x, 100, 0.5);
}

TEST(TrimCut, UnchangedTrimAndOutlinesCutNothingAgain)
{
    ContentScene s;
    s.polyline(s.layer, {{0, 10}, {100, 10}});
    trim(s, s.layer, 25, 75, TrimType::Simultaneous);
    s.stroke(s.layer, {1, 0, 0}, 2);
    s.build(s.layer);
    auto* line = static_cast<PathItem*>(s.root->children[2]);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(line->pathChanged);
    // With LayerDirty::None and nothing changed, the trim is not applied again and the stroke is
    // not rasterised a second time.
    s.render(1, Matrix(), LayerDirty::None);
    EXPECT_FALSE(line->pathChanged);
    EXPECT_EQ(list[0]->rasterCount(), 1u);
    EXPECT_GT(coverageAt(list[0]->spans(), 50, 10), 0);
}

TEST(TrimCut, TrimReachesOutlinesInEarlierGroupsOnly)
{
    ContentScene s;
    GroupModel* g = s.group(s.layer);
    s.polyline(g->items, {{0, 10}, {100, 10}});
    // The trim follows the group and precedes the last polyline in the layer, so only the grouped
    // line is cut.
    trim(s, s.layer, 0, 50, TrimType::Simultaneous);
    s.polyline(s.layer, {{0, 30}, {100, 30}});
    s.build(s.layer);
    s.render(0);
    auto* inGroup = static_cast<PathItem*>(static_cast<ContentGroupItem*>(s.root->children[2])->children[0]);
    auto* after = static_cast<PathItem*>(s.root->children[0]);
    // Half of a 100-long line ends at x = 50.
    EXPECT_NEAR(inGroup->finalPath.points()[inGroup->finalPath.pointCount() - 1].x, 50, 0.5);
    EXPECT_TRUE(after->finalPath.sharesStorageWith(after->localPath));
}

} // namespace
} // namespace brix::test
