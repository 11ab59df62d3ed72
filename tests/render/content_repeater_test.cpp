/*
 * Exercises the repeater content item through the ContentScene fixture: models are added to a
 * layer, s.build turns them into an item tree, and s.render evaluates one frame and returns its
 * drawables, which coverageAt then probes. Each copy becomes a ContentGroupItem child of the
 * RepeaterItem, holding that copy's own built items. The tests cover per-copy opacity, copies
 * hidden by an animated count, the cap on built copies and their share of the unit budget,
 * animated properties that every copy must follow, and a paint placed after the repeater.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "content_fixture.h"
#include "render/paint_item.h"
#include "render/repeater_item.h"

namespace brix::test {
namespace {

// A repeater whose content is one 10 x 10 red square at the origin, each copy
// moved 20 pixels to the right of the previous one.
RepeaterModel* squareRepeater(ContentScene& s, float copies)
{
    // The content square is centred on (5, 5), so copy i covers x 20i..20i+10 and y 0..10.
    RepeaterModel* r = s.add<RepeaterModel>(s.layer);
    r->content = s.model->make<GroupModel>();
    s.rect(r->content->items, {5, 5}, {10, 10});
    s.fill(r->content->items, {1, 0, 0});
    r->copies.staticValue = copies;
    r->position.staticValue = {20, 0};
    // Called after copies is set, because build sizes the repeater from maxCopies;
    // CopyCountIsCapped sets maxCopies directly and gets its built counts from it.
    r->updateMaxCopies();
    return r;
}

FillItem* fillOfCopy(RepeaterItem& repeater, size_t i)
{
    // Items are built from the document's last to its first, so the fill, added after the rect, is
    // children[0] of each copy group.
    return static_cast<FillItem*>(static_cast<ContentGroupItem*>(repeater.children[i])->children[0]);
}

TEST(Repeater, CopyAlphasRunFromStartToEndOpacity)
{
    ContentScene s;
    RepeaterModel* model = squareRepeater(s, 4);
    model->endOpacity.staticValue = 0;
    s.build(s.layer);
    auto* repeater = static_cast<RepeaterItem*>(s.root->children[0]);
    ASSERT_EQ(repeater->copyCount(), 4);

    const auto& list = s.render(0);
    // Copy i gets 255 x (1 - i/4) with the fraction dropped: copy 1 gives 191.25, so 191, and copy
    // 3 gives 63.75, so 63.
    const int alphas[] = {255, 191, 127, 63}; // 1, 0.75, 0.5, 0.25
    ASSERT_EQ(list.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fillOfCopy(*repeater, i)->drawable.brush.color.a, alphas[i]) << i;
        EXPECT_EQ(list[i], &fillOfCopy(*repeater, i)->drawable) << "copy 0 is drawn first";
        // The point 20i+5 is inside copy i, and 20i+15 lies in the 10-pixel gap before the next
        // copy.
        EXPECT_EQ(coverageAt(list[i]->spans(), int(20 * i) + 5, 5), 255) << i;
        EXPECT_EQ(coverageAt(list[i]->spans(), int(20 * i) + 15, 5), 0) << i;
    }
}

TEST(Repeater, CopiesBeyondTheCurrentCountStayBuiltButInvisible)
{
    ContentScene s;
    RepeaterModel* model = squareRepeater(s, 3);
    // The count holds at 3 and drops to 1 at frame 5, but three copies are still built from the
    // earlier maximum.
    holdThenJump(model->copies, 3.0f, 1.0f, 5);
    // Without this the repeater would not read its count again at each frame.
    model->isStatic = false;
    model->updateMaxCopies();
    s.build(s.layer);
    auto* repeater = static_cast<RepeaterItem*>(s.root->children[0]);
    ASSERT_EQ(repeater->copyCount(), 3);
    EXPECT_EQ(s.render(0).size(), 3u);
    // At frame 5 only copy 0 is listed, while copies 1 and 2 keep their items and have their fill
    // alpha set to 0.
    EXPECT_EQ(s.render(5).size(), 1u);
    EXPECT_EQ(fillOfCopy(*repeater, 1)->drawable.brush.color.a, 0);
    EXPECT_EQ(fillOfCopy(*repeater, 2)->drawable.brush.color.a, 0);
}

TEST(Repeater, ZeroOrNegativeCountAtAFrame)
{
    struct Case {
        float copies;
        bool hidden;
    };
    // Both counts draw nothing at frame 5, but only the fractional count of 0.5 sets the
    // repeater's hidden flag.
    for (const Case& c : {Case{0.5f, true}, Case{-2, false}}) {
        ContentScene s;
        RepeaterModel* model = squareRepeater(s, 3);
        holdThenJump(model->copies, 3.0f, c.copies, 5);
        model->isStatic = false;
        model->updateMaxCopies();
        s.build(s.layer);
        auto* repeater = static_cast<RepeaterItem*>(s.root->children[0]);
        EXPECT_EQ(s.render(5).size(), 0u) << c.copies;
        EXPECT_EQ(repeater->hidden, c.hidden) << c.copies;
    }
}

TEST(Repeater, CopyCountIsCappedAndBoundByTheBudget)
{
    struct Case {
        float maxCopies;
        int32_t built;
    };
    // Zero, negative, below-one, NaN and infinite maxima build no copies; 2.7 is cut down to 2,
    // and 1e9 is held at kMaxCopies.
    const Case cases[] = {
        {0, 0},
        {-3, 0},
        {0.9f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {2.7f, 2},
        {1e9f, RepeaterItem::kMaxCopies},
    };
    for (const Case& c : cases) {
        ContentScene s;
        RepeaterModel* r = s.add<RepeaterModel>(s.layer);
        r->content = s.model->make<GroupModel>();
        r->maxCopies = c.maxCopies;
        s.build(s.layer);
        EXPECT_EQ(static_cast<RepeaterItem*>(s.root->children[0])->copyCount(), c.built) << c.maxCopies;
    }
    // Each copy of a square and a fill costs three units and the repeater
    // one: the budget runs out before the cap, in a copy only partly built.
    ContentScene s;
    squareRepeater(s, 9000);
    s.build(s.layer);
    auto* repeater = static_cast<RepeaterItem*>(s.root->children[0]);
    // Worked: the repeater's 1 unit plus 4999 full copies at 3 units each is 14998 of the 15000
    // units that the tree tests' rectangle case also uses up. The last 2 units go to copy 4999's
    // group and its children[0].
    ASSERT_EQ(repeater->copyCount(), 5000);
    EXPECT_EQ(static_cast<ContentGroupItem*>(repeater->children[4998])->children.size(), 2u);
    EXPECT_EQ(static_cast<ContentGroupItem*>(repeater->children[4999])->children.size(), 1u);
    EXPECT_EQ(s.budget.units, 0);
}

// Between frames 0 and 5 one property jumps; every copy must follow it,
// whether the repeater itself animates or only the content it repeats.
TEST(Repeater, EveryCopyFollowsAnAnimatedPropertyBetweenFrames)
{
    struct Case {
        const char* name;
        // Sets keyframes either on the repeater model or on the TransformData that drives the
        // square's group transform.
        void (*animate)(RepeaterModel& repeater, TransformData& content);
        // A point copy i covers at frame 5: (20 i + 5, 5) moved by d plus
        // i x perCopy.
        PointF d, perCopy;
    };
    const Case cases[] = {
        {"content anchor",
         [](RepeaterModel&, TransformData& content) {
             // Moving the anchor to (0, -20) shifts the square 20 down, so d is (0, 20).
             holdThenJump(content.anchor, PointF{0, 0}, PointF{0, -20}, 5);
         },
         {0, 20},
         {0, 0}},
        {"content scale",
         [](RepeaterModel&, TransformData& content) {
             // A vertical scale of 300 stretches the square's y range 0..10 to 0..30, so the point
             // at y 25 becomes covered.
             holdThenJump(content.scale, PointF{100, 100}, PointF{100, 300}, 5);
         },
         {0, 20},
         {0, 0}},
        {"repeater offset",
         [](RepeaterModel& repeater, TransformData&) {
             // An offset of 1 moves every copy by one position step, which is 20 in x.
             holdThenJump(repeater.offset, 0.0f, 1.0f, 5);
             repeater.isStatic = false;
         },
         {20, 0},
         {0, 0}},
        {"repeater position",
         [](RepeaterModel& repeater, TransformData&) {
             // Each copy step gains 30 in y, so copy i moves by i x 30: copy 2 goes from (45, 5)
             // to (45, 65), and copy 0 stays put.
             holdThenJump(repeater.position, PointF{20, 0}, PointF{20, 30}, 5);
             repeater.isStatic = false;
         },
         {0, 0},
         {0, 30}},
    };
    for (const Case& c : cases) {
        ContentScene s;
        RepeaterModel* r = s.add<RepeaterModel>(s.layer);
        r->content = s.model->make<GroupModel>();
        GroupModel* square = s.group(r->content->items);
        s.rect(square->items, {5, 5}, {10, 10});
        s.fill(square->items, {1, 0, 0});
        TransformData content;
        TransformModel* t = s.transform(*square, Matrix());
        // The transform reads `content` for the rest of the loop body, so the animate call must
        // set its keyframes before build and the later renders.
        t->data = &content;
        t->isStatic = false;
        r->copies.staticValue = 3;
        r->position.staticValue = {20, 0};
        r->updateMaxCopies();
        c.animate(*r, content);
        s.build(s.layer);

        // Returning to frame 0 after frame 5 checks that every copy goes back to where it started.
        for (int frame : {0, 5, 0}) {
            const auto& list = s.render(frame);
            ASSERT_EQ(list.size(), 3u) << c.name;
            for (int i = 0; i < 3; ++i) {
                const int x = 20 * i + 5, y = 5;
                const int movedX = x + int(c.d.x + c.perCopy.x * float(i));
                const int movedY = y + int(c.d.y + c.perCopy.y * float(i));
                const bool moved = movedX != x || movedY != y;
                const std::string where =
                    std::string(c.name) + ", copy " + std::to_string(i) + ", frame " + std::to_string(frame);
                if (frame == 0) {
                    EXPECT_EQ(coverageAt(list[i]->spans(), x, y), 255) << where;
                    // Cases that move nothing have no moved point to test for emptiness at frame
                    // 0.
                    if (moved) {
                        EXPECT_EQ(coverageAt(list[i]->spans(), movedX, movedY), 0) << where;
                    }
                } else {
                    EXPECT_EQ(coverageAt(list[i]->spans(), movedX, movedY), 255) << where;
                }
            }
        }
    }
}

TEST(Repeater, PaintAfterTheRepeaterDrawsEveryCopy)
{
    ContentScene s;
    RepeaterModel* r = s.add<RepeaterModel>(s.layer);
    r->content = s.model->make<GroupModel>();
    s.rect(r->content->items, {5, 5}, {10, 10});
    r->copies.staticValue = 3;
    r->position.staticValue = {20, 0};
    r->updateMaxCopies();
    // The blue fill sits on the layer after the repeater, so it links the rectangles of all three
    // copies and draws them as one drawable.
    s.fill(s.layer, {0, 0, 1});
    s.build(s.layer);
    const auto& list = s.render(0);
    ASSERT_EQ(list.size(), 1u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(coverageAt(list[0]->spans(), 20 * i + 5, 5), 255) << i;
    // A fourth copy would cover x 60..70, so x 65 must stay empty with three copies.
    EXPECT_EQ(coverageAt(list[0]->spans(), 65, 5), 0);
}

} // namespace
} // namespace brix::test
