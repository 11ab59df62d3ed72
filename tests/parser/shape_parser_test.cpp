/*
 * Checks the shape-list parser end to end. Each test wraps a comma-separated run of shape objects
 * in a one-layer document through the fixture helpers, parses it, and inspects the resulting
 * models. parseShapes returns null when the parser rejects the text, and item<T> reads the i-th
 * top-level shape as a given model type. The tests cover the type-code mapping, key order, skipped
 * items, how groups take their transform, static flags, the nesting limit, field decoding,
 * rejection of wrongly typed keys, and how trim, repeater and rounded-corner items affect their
 * neighbours.
 */
#include <gtest/gtest.h>

#include <string>

#include "parse_fixture.h"

namespace brix {
namespace {

using testing::document;
using testing::parseText;
using testing::shapeLayer;
using testing::shapesOf;

// A property whose "k" is a keyframe array, going from 0 to 100 between t 0 and t 10. Splicing it
// in as any property's value makes that property animated, which the tests use to turn isStatic
// flags off.
const std::string kAnimated =
    R"({"k":[{"t":0,"s":[0],"e":[100],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":10}]})";

// The text must be shape objects without the enclosing brackets. A falsy result means the whole
// document was rejected, which is what RejectsWronglyTypedShapeKeys relies on.
RefPtr<CompositionModel> parseShapes(const std::string& shapes) { return parseText(document(shapeLayer(shapes))); }

template <class T>
const T* item(const RefPtr<CompositionModel>& comp, uint32_t i)
{
    // Returns null when the layer has no shape list or i is past its end. The cast is unchecked,
    // so the caller must already know which model sits at index i.
    const List<ModelObject*>* items = shapesOf(comp);
    if (!items || i >= items->size()) return nullptr;
    return static_cast<const T*>((*items)[i]);
}

TEST(ShapeParser, CreatesOneRecordPerKnownType)
{
    // Pairs each two-letter "ty" code with the ObjectType it must produce.
    struct Case {
        const char* ty;
        ObjectType type;
    } cases[] = {
        {"gr", ObjectType::Group},          {"rc", ObjectType::Rect},     {"rd", ObjectType::RoundedCorners},
        {"el", ObjectType::Ellipse},        {"sr", ObjectType::Polystar}, {"sh", ObjectType::Path},
        {"fl", ObjectType::Fill},           {"st", ObjectType::Stroke},   {"gf", ObjectType::GradientFill},
        {"gs", ObjectType::GradientStroke}, {"tm", ObjectType::Trim},     {"rp", ObjectType::Repeater},
        {"tr", ObjectType::Transform},
    };
    for (const Case& c : cases) {
        // The tested item comes first and is followed by an ellipse. A count of 2 then shows the
        // tested item stands as its own record beside the item after it.
        auto comp = parseShapes(std::string(R"({"ty":")") + c.ty + R"(","nm":"x"},{"ty":"el"})");
        ASSERT_TRUE(comp) << c.ty;
        ASSERT_EQ(shapesOf(comp)->size(), 2u) << c.ty;
        const ModelObject* first = (*shapesOf(comp))[0];
        // A repeater sits first with the items before it moved inside.
        EXPECT_EQ(first->objectType, c.type) << c.ty;
        EXPECT_STREQ(first->name.c_str(), "x") << c.ty;
    }
}

TEST(ShapeParser, KeysBeforeTypeAreReadAndUnknownTypesSkipped)
{
    // Key order does not matter: a hidden item written with "hd" first is
    // dropped, names and values before "ty" are kept; unknown types and
    // objects without a type give nothing.
    auto comp = parseShapes(R"({"nm":"gone","hd":true,"ty":"el"},{"ty":"tw","a":{"k":[1]},"x":{"k":[1]}},)"
                            R"({"nm":"kept","p":{"a":0,"k":[3,4]},"ty":"el"},{"x":1},{"ty":"fl","hd":true},)"
                            R"({"ty":"gr","hd":true,"nm":"g"})");
    ASSERT_TRUE(comp);
    const auto& items = *shapesOf(comp);
    // Of the six objects only "kept" and the group survive: "gone" and the fill are hidden, "tw"
    // is an unknown type, and {"x":1} has no type.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_STREQ(items[0]->name.c_str(), "kept");
    // "p" appeared before "ty", yet its x of 3 was still applied to the ellipse.
    EXPECT_EQ(item<EllipseModel>(comp, 0)->position.staticValue.x, 3.0f);
    EXPECT_EQ(items[1]->objectType, ObjectType::Group); // groups are never hidden
    EXPECT_STREQ(items[1]->name.c_str(), "g");
}

TEST(ShapeParser, AlphabeticallyOrderedKeysReadLikeAnyOther)
{
    // A whole group written with sorted keys: "it" and every value come
    // before the "ty" of their object.
    auto comp = parseShapes(
        R"({"it":[{"ks":{"a":0,"k":{"c":true,"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]],"v":[[0,0],[9,0],[9,9]]}},"ty":"sh"},)"
        R"({"c":{"a":0,"k":[1,0,0]},"o":{"a":0,"k":50},"ty":"fl"},)"
        R"({"a":{"a":0,"k":[0,0]},"o":{"a":0,"k":100},"p":{"a":0,"k":[5,6]},"r":{"a":0,"k":0},"s":{"a":0,"k":[100,100]},"ty":"tr"}],"nm":"sorted","ty":"gr"})");
    ASSERT_TRUE(comp);
    const auto* group = item<GroupModel>(comp, 0);
    ASSERT_TRUE(group && group->objectType == ObjectType::Group);
    EXPECT_STREQ(group->name.c_str(), "sorted");
    // Three objects are listed but only two items remain, because the closing "tr" becomes
    // group->transform rather than an item.
    ASSERT_EQ(group->items.size(), 2u);
    ASSERT_TRUE(group->transform);
    const auto* path = static_cast<const PathModel*>(group->items[0]);
    EXPECT_EQ(path->shape.staticValue.points.size(), 10u);
    const auto* fill = static_cast<const FillModel*>(group->items[1]);
    EXPECT_EQ(fill->opacity.staticValue, 50.0f);
    // The colour [1,0,0] gives a green component of 0.
    EXPECT_EQ(fill->color.staticValue.g, 0.0f);
}

TEST(ShapeParser, DirectionWrittenBeforeTypeIsKept)
{
    // Exporters write "d" first; a "d" after "ty" wins; a stroke's dash array
    // before "ty" is skipped without upsetting the reader.
    auto comp = parseShapes(R"({"d":3,"ty":"el"},{"d":3,"ty":"rc"},{"d":3,"ty":"sr"},{"d":3,"ty":"sh"},)"
                            R"({"d":3,"ty":"el","d":2},{"ty":"el"},{"d":[{"n":"d","v":{"k":1}}],"ty":"st"})");
    ASSERT_TRUE(comp);
    ASSERT_EQ(shapesOf(comp)->size(), 7u);
    EXPECT_EQ(item<EllipseModel>(comp, 0)->direction, 3);
    EXPECT_EQ(item<RectModel>(comp, 1)->direction, 3);
    EXPECT_EQ(item<PolystarModel>(comp, 2)->direction, 3);
    EXPECT_EQ(item<PathModel>(comp, 3)->direction, 3);
    // This ellipse has "d":3 and then "d":2, so the later value, 2, wins.
    EXPECT_EQ(item<EllipseModel>(comp, 4)->direction, 2);
    // With no "d" key, the direction defaults to 1.
    EXPECT_EQ(item<EllipseModel>(comp, 5)->direction, 1);
    // The stroke's "d" is a dash array rather than a direction, and reading it before "ty" still
    // yields a stroke.
    EXPECT_EQ(item<StrokeModel>(comp, 6)->objectType, ObjectType::Stroke);
}

TEST(ShapeParser, TypeNamesOutsideAsciiAreUnknownTypes)
{
    // Bytes above 127 in a two-letter type name are skipped like any unknown type.
    auto comp = parseShapes("{\"ty\":\"\xC3\xA9\"},{\"ty\":\"\xFFl\"},{\"ty\":\"el\"}");
    ASSERT_TRUE(comp);
    // Both non-ASCII codes are dropped, leaving only the ellipse.
    ASSERT_EQ(shapesOf(comp)->size(), 1u);
    EXPECT_EQ((*shapesOf(comp))[0]->objectType, ObjectType::Ellipse);
}

TEST(ShapeParser, GroupTakesOnlyAClosingTransform)
{
    // The first group ends with a transform, the second starts with one, and the third has no "it"
    // at all.
    auto comp = parseShapes(R"({"ty":"gr","it":[{"ty":"el"},{"ty":"tr","p":{"k":[5,6]}}]},)"
                            R"({"ty":"gr","it":[{"ty":"tr"},{"ty":"el"}]},{"ty":"gr"})");
    ASSERT_TRUE(comp);
    const auto* closed = item<GroupModel>(comp, 0);
    ASSERT_NE(closed->transform, nullptr);
    // The closing "tr" was taken out of items, so only the ellipse is left.
    EXPECT_EQ(closed->items.size(), 1u);
    // Mapping the origin through the static matrix gives x = 5, taken from the transform's "p" of
    // [5,6].
    EXPECT_FLOAT_EQ(closed->transform->staticMatrix.map(PointF()).x, 5);
    const auto* open = item<GroupModel>(comp, 1);
    // A "tr" that is not last stays an ordinary item, so the group gets no transform and keeps
    // both items.
    EXPECT_EQ(open->transform, nullptr);
    EXPECT_EQ(open->items.size(), 2u);
    const auto* empty = item<GroupModel>(comp, 2);
    EXPECT_EQ(empty->transform, nullptr);
    EXPECT_TRUE(empty->items.empty());
}

TEST(ShapeParser, GroupStaticFlagFollowsItemsAndTransform)
{
    struct Case {
        std::string group;
        bool isStatic;
    } cases[] = {
        {R"({"ty":"gr","it":[{"ty":"el"},{"ty":"tr"}]})", true},
        {R"({"ty":"gr","it":[{"ty":"el","s":)" + kAnimated + "}]}", false},
        {R"({"ty":"gr","it":[{"ty":"el"},{"ty":"tr","r":)" + kAnimated + "}]}", false},
        {R"({"ty":"gr","it":[{"ty":"gr","it":[{"ty":"fl","o":)" + kAnimated + "}]}]}", false},
    };
    for (const Case& c : cases) {
        auto comp = parseShapes(c.group);
        ASSERT_TRUE(comp) << c.group;
        EXPECT_EQ(item<GroupModel>(comp, 0)->isStatic, c.isStatic) << c.group;
    }
}

TEST(ShapeParser, GroupsNestAtMostThirtyTwoDeep)
{
    // Items at nesting depth 32 are read; those of a 33rd group are not.
    std::string shapes = R"({"ty":"el","nm":"leaf"})";
    // After 33 wraps the leaf sits inside the 33rd group. Walking down from the outer group
    // reaches that 33rd group at depth 32, and its items come back empty.
    for (int i = 0; i < 33; ++i) shapes = R"({"ty":"gr","it":[)" + shapes + "]}";
    auto comp = parseShapes(shapes + R"(,{"ty":"el","nm":"after"})");
    ASSERT_TRUE(comp);
    const ModelObject* node = (*shapesOf(comp))[0];
    int depth = 0;
    while (node->objectType == ObjectType::Group && !static_cast<const GroupModel*>(node)->items.empty()) {
        node = static_cast<const GroupModel*>(node)->items[0];
        ++depth;
    }
    EXPECT_EQ(depth, 32);
    EXPECT_EQ(node->objectType, ObjectType::Group);
    // The item after the over-deep group is still read, so the parser passes over the content it
    // drops and carries on.
    EXPECT_STREQ((*shapesOf(comp))[1]->name.c_str(), "after");
}

TEST(ShapeParser, ReadsGeometry)
{
    auto comp = parseShapes(
        R"({"ty":"rc","p":{"k":[1,2]},"s":{"k":[3,4]},"r":{"k":5},"d":3},)"
        R"({"ty":"el","p":{"k":[6,7]},"s":{"k":[8,9]}},)"
        R"({"ty":"sr","sy":1,"pt":{"k":5},"ir":{"k":1},"is":{"k":2},"or":{"k":3},"os":{"k":4},"r":{"k":6},"p":{"k":[1,1]}},)"
        R"({"ty":"sr","sy":7},)"
        R"({"ty":"sh","ks":{"k":{"i":[[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0]],"v":[[0,0],[1,0],[1,1]],"c":true}}})");
    ASSERT_TRUE(comp);
    const auto* rect = item<RectModel>(comp, 0);
    EXPECT_EQ(rect->position.staticValue, PointF(1, 2));
    EXPECT_EQ(rect->size.staticValue, PointF(3, 4));
    EXPECT_FLOAT_EQ(rect->roundness.staticValue, 5);
    EXPECT_EQ(rect->direction, 3);
    const auto* ellipse = item<EllipseModel>(comp, 1);
    EXPECT_EQ(ellipse->size.staticValue, PointF(8, 9));
    EXPECT_EQ(ellipse->direction, 1);
    const auto* star = item<PolystarModel>(comp, 2);
    // An "sy" of 1 gives Star, and the later "sy" of 7 gives Polygon.
    EXPECT_EQ(star->starType, PolystarType::Star);
    EXPECT_FLOAT_EQ(star->points.staticValue, 5);
    EXPECT_FLOAT_EQ(star->innerRoundness.staticValue, 2);
    EXPECT_FLOAT_EQ(star->outerRoundness.staticValue, 4);
    EXPECT_FLOAT_EQ(star->rotation.staticValue, 6);
    EXPECT_EQ(item<PolystarModel>(comp, 3)->starType, PolystarType::Polygon);
    // The closed three-vertex path yields the same 10 points as in
    // AlphabeticallyOrderedKeysReadLikeAnyOther.
    EXPECT_EQ(item<PathModel>(comp, 4)->shape.staticValue.points.size(), 10u);
}

TEST(ShapeParser, ReadsPaints)
{
    auto comp = parseShapes(
        R"({"ty":"fl","c":{"k":[1,0,0,1]},"o":{"k":50},"r":2,"fillEnabled":true},)"
        R"({"ty":"st","c":{"k":[0,1,0]},"w":{"k":3},"lc":3,"lj":0,"ml":4.5},)"
        R"({"ty":"st"},)"
        R"({"ty":"st","lc":2,"lj":2,"d":[{"n":"d","v":{"k":1}},{"n":"g","nm":"x","v":{"k":2}},{"n":"o","v":{"k":3}}]},)"
        R"({"ty":"gf","t":2,"s":{"k":[1,2]},"e":{"k":[3,4]},"h":{"k":10},"a":{"k":20},"r":1,)"
        R"("g":{"p":2,"k":{"k":[0,1,0,0,1,0,0,1]},"x":0}},)"
        R"({"ty":"gs","t":1,"w":{"k":2},"lc":1,"lj":1,"ml":2,"o":{"k":70},"hd":false,"g":{"k":{"k":[0,1,1,1]}}})");
    ASSERT_TRUE(comp);
    const auto* fill = item<FillModel>(comp, 0);
    EXPECT_EQ(fill->color.staticValue, ColorF(1, 0, 0));
    EXPECT_FLOAT_EQ(fill->opacity.staticValue, 50);
    // A fill's "r" of 2 maps to EvenOdd, and the gradient fill's "r" of 1 maps to Winding.
    EXPECT_EQ(fill->fillRule, FillRule::EvenOdd);
    const auto* stroke = item<StrokeModel>(comp, 1);
    EXPECT_FLOAT_EQ(stroke->width.staticValue, 3);
    // The expected styles here are lc 3 → Square and lj 0 → Bevel; below they are lc 2 / lj 2 →
    // Round and lc 1 → Flat.
    EXPECT_EQ(stroke->capStyle, CapStyle::Square);
    EXPECT_EQ(stroke->joinStyle, JoinStyle::Bevel);
    EXPECT_FLOAT_EQ(stroke->miterLimit, 4.5f);
    const auto* plain = item<StrokeModel>(comp, 2);
    // A stroke with no style keys gets Flat caps, Miter joins and a miter limit of 0.
    EXPECT_EQ(plain->capStyle, CapStyle::Flat);
    EXPECT_EQ(plain->joinStyle, JoinStyle::Miter);
    EXPECT_FLOAT_EQ(plain->miterLimit, 0);
    const auto* dashed = item<StrokeModel>(comp, 3);
    EXPECT_EQ(dashed->capStyle, CapStyle::Round);
    EXPECT_EQ(dashed->joinStyle, JoinStyle::Round);
    // Dash entries named d, g and o each add one value in their listed order; the extra "nm" on
    // the gap entry does not disturb this.
    ASSERT_EQ(dashed->dashes.size(), 3u);
    EXPECT_FLOAT_EQ(dashed->dashes[0].staticValue, 1);
    EXPECT_FLOAT_EQ(dashed->dashes[1].staticValue, 2);
    EXPECT_FLOAT_EQ(dashed->dashes[2].staticValue, 3);
    const auto* gf = item<GradientFillModel>(comp, 4);
    // "t":2 gives a radial gradient and "t":1 gives a linear one.
    EXPECT_TRUE(gf->isRadial());
    EXPECT_EQ(gf->startPoint.staticValue, PointF(1, 2));
    EXPECT_EQ(gf->endPoint.staticValue, PointF(3, 4));
    EXPECT_FLOAT_EQ(gf->highlightLength.staticValue, 10);
    EXPECT_FLOAT_EQ(gf->highlightAngle.staticValue, 20);
    EXPECT_EQ(gf->fillRule, FillRule::Winding);
    // The stop count comes from "g.p", while all 8 numbers of the stop array are kept as written.
    EXPECT_EQ(gf->colorStopCount, 2);
    EXPECT_EQ(gf->stops.staticValue.size(), 8u);
    const auto* gs = item<GradientStrokeModel>(comp, 5);
    EXPECT_FALSE(gs->isRadial());
    EXPECT_FLOAT_EQ(gs->width.staticValue, 2);
    EXPECT_EQ(gs->capStyle, CapStyle::Flat);
    EXPECT_FLOAT_EQ(gs->opacity.staticValue, 70);
    // Without "p" in "g", the stop count is -1.
    EXPECT_EQ(gs->colorStopCount, -1);
    EXPECT_TRUE(gs->isStatic);
}

TEST(ShapeParser, AnimatedDashMakesStrokeAnimated)
{
    // The first stroke's dash is animated. The second stroke's dash entry has no "n" yet still
    // parses, and it stays static.
    auto comp = parseShapes(R"({"ty":"st","d":[{"n":"d","v":)" + kAnimated + R"(}]},{"ty":"st","d":[{"v":{"k":1}}]})");
    ASSERT_TRUE(comp);
    EXPECT_FALSE(item<StrokeModel>(comp, 0)->isStatic);
    EXPECT_TRUE(item<StrokeModel>(comp, 1)->isStatic);
}

TEST(ShapeParser, RejectsWronglyTypedShapeKeys)
{
    // Rejected cases: a numeric "ty", a non-bool fillEnabled or hd, a string ml, trim modes 3 and
    // 0, "d" as an object or with numeric entries, "g" or a repeater "tr" as arrays, "it" as an
    // object, a bare array as a shape, and a numeric "nm". Each one makes the whole parse fail.
    for (const char* shapes : {R"({"ty":5})", R"({"ty":"fl","fillEnabled":1})", R"({"ty":"st","ml":"4"})",
                               R"({"ty":"tm","m":3})", R"({"ty":"tm","m":0})", R"({"ty":"el","hd":0})",
                               R"({"ty":"st","d":{}})", R"({"ty":"st","d":[1]})", R"({"ty":"gf","g":[]})",
                               R"({"ty":"rp","tr":[]})", R"({"ty":"gr","it":{}})", R"([])", R"({"ty":"el","nm":1})"})
        EXPECT_FALSE(parseShapes(shapes)) << shapes;
}

TEST(ShapeParser, TrimMarksItsLayer)
{
    // The trim sits inside a group, yet it still marks the layer.
    auto comp = parseShapes(R"({"ty":"gr","it":[{"ty":"tm","m":2,"s":{"k":10},"e":{"k":90},"o":{"k":45}}]})");
    ASSERT_TRUE(comp);
    EXPECT_TRUE(testing::layerAt(comp, 0)->hasTrim);
    const auto* trim = static_cast<const TrimModel*>(item<GroupModel>(comp, 0)->items[0]);
    // Mode 2 maps to Individual, and the absence of any trim leaves hasTrim false.
    EXPECT_EQ(trim->trimType, TrimType::Individual);
    EXPECT_FLOAT_EQ(trim->end.staticValue, 90);

    comp = parseShapes(R"({"ty":"el"})");
    EXPECT_FALSE(testing::layerAt(comp, 0)->hasTrim);
}

TEST(ShapeParser, RepeaterCopiesBoundIsTheLargestValue)
{
    // The keyframe values are 2→5 and then 5→3. The largest of them, 5, becomes the first
    // repeater's maxCopies, whatever the current frame.
    const std::string animated = R"({"k":[{"t":0,"s":[2],"e":[5],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},)"
                                 R"({"t":5,"s":[5],"e":[3],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},{"t":9}]})";
    auto comp = parseShapes(
        R"({"ty":"rp","c":)" + animated +
        R"(},{"ty":"rp","c":{"k":3},"o":{"k":1},)"
        R"("tr":{"r":{"k":10},"s":{"k":[50,50]},"p":{"k":[1,2]},"a":{"k":[3,4]},"so":{"k":20},"eo":{"k":80}}})");
    ASSERT_TRUE(comp);
    // The second repeater took the first one into its content.
    const auto* second = item<RepeaterModel>(comp, 0);
    // A static count of 3 gives a bound of 3.
    EXPECT_FLOAT_EQ(second->maxCopies, 3);
    EXPECT_TRUE(second->isStatic);
    EXPECT_EQ(second->scale.staticValue, PointF(50, 50));
    EXPECT_EQ(second->anchor.staticValue, PointF(3, 4));
    EXPECT_FLOAT_EQ(second->startOpacity.staticValue, 20);
    EXPECT_FLOAT_EQ(second->endOpacity.staticValue, 80);
    ASSERT_EQ(second->content->items.size(), 1u);
    const auto* first = static_cast<const RepeaterModel*>(second->content->items[0]);
    EXPECT_FLOAT_EQ(first->maxCopies, 5);
    EXPECT_FALSE(first->isStatic);
}

TEST(ShapeParser, RoundedCornersReachRectanglesBeforeThem)
{
    // The rounded-corners items are at index 2 and at the end. Both reach the rects listed before
    // them, including r2 inside an earlier group. The later, animated one replaces the first for
    // all three rects.
    auto comp = parseShapes(R"({"ty":"rc","nm":"r1","r":{"k":1}},{"ty":"gr","it":[{"ty":"rc","nm":"r2"}]},)"
                            R"({"ty":"rd","r":{"k":8}},{"ty":"rc","nm":"r3","r":{"k":2}},{"ty":"rd","nm":"late","r":)" +
                            kAnimated + "}");
    ASSERT_TRUE(comp);
    const auto& items = *shapesOf(comp);
    ASSERT_EQ(items.size(), 5u);
    const auto* first = static_cast<const RoundedCornersModel*>(items[2]);
    const auto* late = static_cast<const RoundedCornersModel*>(items[4]);
    // The later item overrides the earlier one for everything it reaches.
    const auto* r1 = static_cast<const RectModel*>(items[0]);
    const auto* group = static_cast<const GroupModel*>(items[1]);
    const auto* r2 = static_cast<const RectModel*>(group->items[0]);
    const auto* r3 = static_cast<const RectModel*>(items[3]);
    EXPECT_EQ(r1->roundedCorners, late);
    EXPECT_EQ(r2->roundedCorners, late);
    EXPECT_EQ(r3->roundedCorners, late);
    // Because the linked corners are animated, the rect, its group and the layer all become
    // non-static.
    EXPECT_FALSE(r1->isStatic);
    EXPECT_FALSE(group->isStatic);
    EXPECT_FALSE(testing::layerAt(comp, 0)->isStatic);

    comp = parseShapes(R"({"ty":"rc"},{"ty":"gr","it":[{"ty":"rc"}]},{"ty":"rd","r":{"k":8}},{"ty":"rc"})");
    ASSERT_TRUE(comp);
    const auto& still = *shapesOf(comp);
    first = static_cast<const RoundedCornersModel*>(still[2]);
    EXPECT_EQ(static_cast<const RectModel*>(still[0])->roundedCorners, first);
    EXPECT_EQ(static_cast<const RectModel*>(static_cast<const GroupModel*>(still[1])->items[0])->roundedCorners, first);
    // A rect listed after every rounded-corners item gets none.
    EXPECT_EQ(static_cast<const RectModel*>(still[3])->roundedCorners, nullptr);
    EXPECT_TRUE(still[0]->isStatic);
    // A static corner item leaves the rects and the layer static.
    EXPECT_TRUE(testing::layerAt(comp, 0)->isStatic);

    // Polystars and free paths take them too; ellipses have no corners.
    comp = parseShapes(R"({"ty":"sr"},{"ty":"sh"},{"ty":"el"},{"ty":"rd","r":{"k":8}})");
    ASSERT_TRUE(comp);
    const auto& shapes = *shapesOf(comp);
    const auto* corners = static_cast<const RoundedCornersModel*>(shapes[3]);
    // Polystars and paths take the corners just as rects do.
    EXPECT_EQ(static_cast<const PolystarModel*>(shapes[0])->roundedCorners, corners);
    EXPECT_EQ(static_cast<const PathModel*>(shapes[1])->roundedCorners, corners);
}

TEST(ShapeParser, ShapeNamesKeepTheirText)
{
    auto comp = parseShapes(R"({"ty":"el","nm":"thirteen byte"},{"ty":"el","nm":"fourteen bytes"})");
    ASSERT_TRUE(comp);
    // The 13-byte name is stored inline and the 14-byte one is not, so the text is checked through
    // both storage paths.
    EXPECT_STREQ((*shapesOf(comp))[0]->name.c_str(), "thirteen byte");
    EXPECT_TRUE((*shapesOf(comp))[0]->name.isInline());
    EXPECT_STREQ((*shapesOf(comp))[1]->name.c_str(), "fourteen bytes");
    EXPECT_FALSE((*shapesOf(comp))[1]->name.isInline());
}

} // namespace
} // namespace brix
