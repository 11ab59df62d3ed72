/*
 * Tests the model layer's containers, the lookups that turn document codes into enumerations, and
 * the records a CompositionModel creates and owns. Each test builds its own objects, so no state
 * is shared between tests. Records come from comp->make and stay alive while any RefPtr to their
 * composition remains. Several tests only pass cleanly under ASan, which reports leaks and double
 * frees when strings, lists and records are copied, moved, reassigned or released. The transform
 * and repeater tests check values that settle and updateMaxCopies compute from the keyframe and
 * static data.
 */
#include "model/model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace brix {
namespace {

TEST(SmallString, ShortNamesStayInlineAndLongOnesAreCopied)
{
    // Each case pairs a text with whether it must fit the inline buffer. The 13- and 14-byte
    // entries mark the boundary: 13 bytes stay inline, and 14 bytes need a separate copy.
    struct Case {
        const char* text;
        bool inlined;
    } cases[] = {
        {"", true},
        {"Layer 1", true},
        {"thirteen byte", true},   // 13 bytes
        {"fourteen bytes", false}, // 14 bytes
        {"a much longer name than any inline buffer", false},
    };
    for (const Case& c : cases) {
        SmallString s;
        ASSERT_TRUE(s.assign(c.text));
        EXPECT_EQ(s.isInline(), c.inlined) << c.text;
        EXPECT_STREQ(s.c_str(), c.text);
        EXPECT_EQ(s.size(), std::strlen(c.text));
        // equals takes an explicit length, so the check passes strlen of the text instead of
        // relying on a terminator.
        EXPECT_TRUE(s.equals(c.text, std::strlen(c.text)));

        // Moving keeps the text and empties the source.
        SmallString moved(std::move(s));
        EXPECT_STREQ(moved.c_str(), c.text);
        // The moved-from string must read as empty and still return a valid "" from c_str, for
        // inline and heap texts alike.
        EXPECT_TRUE(s.empty());
        EXPECT_STREQ(s.c_str(), "");
    }
}

TEST(SmallString, ReassigningReleasesTheEarlierCopy)
{
    SmallString s;
    ASSERT_TRUE(s.assign("a name longer than thirteen bytes"));
    // Going from a heap copy back to a short text must release the earlier copy and switch to the
    // inline buffer, and ASan catches a leak here.
    ASSERT_TRUE(s.assign("short"));
    EXPECT_TRUE(s.isInline());
    EXPECT_STREQ(s.c_str(), "short");
    ASSERT_TRUE(s.assign("another name longer than thirteen"));
    EXPECT_STREQ(s.c_str(), "another name longer than thirteen");

    // Assigning a string's own text (or a part of it) keeps it intact.
    ASSERT_TRUE(s.assign(s.c_str() + 8, 4));
    EXPECT_STREQ(s.c_str(), "name");
    // The text is inline now, so this assigns the inline buffer from itself.
    ASSERT_TRUE(s.assign(s.c_str()));
    EXPECT_STREQ(s.c_str(), "name");
    SmallString heap;
    ASSERT_TRUE(heap.assign("a heap name of more than thirteen bytes"));
    // The same self-assignment for a heap copy, with the full size passed as the length.
    ASSERT_TRUE(heap.assign(heap.c_str(), heap.size()));
    EXPECT_STREQ(heap.c_str(), "a heap name of more than thirteen bytes");
}

TEST(List, KeepsNonTrivialElementsIntactWhileGrowing)
{
    // Growth moves elements that own memory; ASan sees any double free.
    List<BezierPathValue> paths;
    for (int i = 0; i < 50; ++i) {
        // Path i gets i % 7 + 1 points, the last one being (i, i % 7), so the paths own buffers of
        // different sizes.
        BezierPathValue* v = paths.pushDefault();
        ASSERT_NE(v, nullptr);
        for (int k = 0; k <= i % 7; ++k) ASSERT_TRUE(v->points.push(PointF(float(i), float(k))));
    }
    ASSERT_EQ(paths.size(), 50u);
    for (uint32_t i = 0; i < 50; ++i) {
        ASSERT_EQ(paths[i].points.size(), i % 7 + 1);
        EXPECT_EQ(paths[i].points.back(), PointF(float(i), float(i % 7)));
    }
    // eraseFront(48) drops paths 0 to 47 and shifts the rest down. Index 0 then holds path 48,
    // whose last point is (48, 6).
    paths.eraseFront(48);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].points.back(), PointF(48, 48 % 7));

    BezierPathValue copy;
    // assign fills a separate record with the same number of points as paths[1].
    ASSERT_TRUE(copy.assign(paths[1]));
    EXPECT_EQ(copy.points.size(), paths[1].points.size());
}

TEST(StringMap, FindsReplacesAndGrows)
{
    StringMap<int> map;
    // An empty map answers a lookup with null.
    EXPECT_EQ(map.find("missing"), nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(map.set(std::to_string(i).c_str(), i));
    // Setting an existing key replaces its value, so the count stays at 1000.
    ASSERT_TRUE(map.set("7", -7));
    EXPECT_EQ(map.size(), 1000u);
    for (int i = 0; i < 1000; ++i) {
        const int* v = map.find(std::to_string(i).c_str());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(*v, i == 7 ? -7 : i);
    }
    // Keys are compared by length too: "1" is not a prefix match of "10".
    EXPECT_EQ(map.find("1000"), nullptr);
    // The two-argument find reads only the given number of bytes, so find("10", 1) looks up "1"
    // and yields 1.
    EXPECT_NE(map.find("1", 1), nullptr);
    EXPECT_EQ(*map.find("10", 1), 1);

    int visited = 0;
    // forEach calls the visitor once per entry, so it runs 1000 times here.
    map.forEach([&](const char*, size_t, int) { ++visited; });
    EXPECT_EQ(visited, 1000);
}

TEST(DocumentCodes, MapToEnumerations)
{
    struct LayerCase {
        int32_t code;
        LayerType type;
    } layers[] = {{0, LayerType::Precomp}, {1, LayerType::Solid}, {2, LayerType::Image},
                  {3, LayerType::Null},    {4, LayerType::Shape}, {5, LayerType::Text},
                  {6, LayerType::Null},    {7, LayerType::Null},  {-1, LayerType::Null}};
    // Codes 0 to 5 map to the six layer kinds, and 6, 7 and -1 fall back to LayerType::Null.
    for (const LayerCase& c : layers) EXPECT_EQ(layerTypeFromCode(c.code), c.type) << c.code;

    struct MatteCase {
        int32_t code;
        MatteType type;
    } mattes[] = {{0, MatteType::None}, {1, MatteType::Alpha},        {2, MatteType::AlphaInverted},
                  {3, MatteType::Luma}, {4, MatteType::LumaInverted}, {5, MatteType::None},
                  {-3, MatteType::None}};
    // Only codes 1 to 4 select a matte; 0, 5 and -3 give MaskMode-free MatteType::None.
    for (const MatteCase& c : mattes) EXPECT_EQ(matteTypeFromCode(c.code), c.type) << c.code;

    struct MaskCase {
        const char* text;
        MaskMode mode;
    } masks[] = {{"a", MaskMode::Add},       {"add", MaskMode::Add},      {"s", MaskMode::Subtract},
                 {"i", MaskMode::Intersect}, {"f", MaskMode::Difference}, {"n", MaskMode::None},
                 {"d", MaskMode::None},      {"l", MaskMode::None},       {"lighten", MaskMode::None},
                 {"", MaskMode::None},       {nullptr, MaskMode::None}};
    // "add" maps like "a", while "n", "d", "l", "lighten", the empty text and null all give
    // MaskMode::None.
    for (const MaskCase& c : masks) EXPECT_EQ(maskModeFromText(c.text), c.mode) << (c.text ? c.text : "null");

    struct StrokeCase {
        int32_t code;
        CapStyle cap;
        JoinStyle join;
    } strokes[] = {{0, CapStyle::Square, JoinStyle::Bevel},
                   {1, CapStyle::Flat, JoinStyle::Miter},
                   {2, CapStyle::Round, JoinStyle::Round},
                   {3, CapStyle::Square, JoinStyle::Bevel}};
    // Code 1 gives Flat and Miter, and code 2 gives Round for both. Codes 0 and 3 fall back to
    // Square and Bevel.
    for (const StrokeCase& c : strokes) {
        EXPECT_EQ(capStyleFromCode(c.code), c.cap) << c.code;
        EXPECT_EQ(joinStyleFromCode(c.code), c.join) << c.code;
    }
    // Only code 2 selects EvenOdd; 1 and 0 both give Winding.
    EXPECT_EQ(fillRuleFromCode(2), FillRule::EvenOdd);
    EXPECT_EQ(fillRuleFromCode(1), FillRule::Winding);
    EXPECT_EQ(fillRuleFromCode(0), FillRule::Winding);

    GradientFillModel g;
    EXPECT_FALSE(g.isRadial());
    // A default-built gradient is not radial, but each value in this list, including 0 and -1,
    // counts as radial.
    for (int32_t t : {2, 3, 0, -1}) {
        g.gradientType = static_cast<GradientType>(t);
        EXPECT_TRUE(g.isRadial()) << t;
    }
}

TEST(CompositionModel, RecordsDieWithTheLastReference)
{
    RefPtr<CompositionModel> comp = CompositionModel::create();
    ASSERT_TRUE(comp);
    // create hands out the only reference, and a fresh composition runs at 60 frames per second.
    EXPECT_EQ(comp->refCount(), 1);
    EXPECT_EQ(comp->objectType, ObjectType::Composition);
    EXPECT_EQ(comp->frameRate, 60.0f);

    // Records owning heap memory (names, keyframe lists, extras, 3D parts)
    // are released by the arena; ASan reports anything left behind.
    LayerModel* layer = comp->make<LayerModel>();
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->name.assign("a layer name longer than inline"));
    LayerExtras* extras = layer->ensureExtras();
    ASSERT_NE(extras, nullptr);
    // ensureExtras creates the extras once and returns the same record on later calls. New extras
    // start with a white solid colour.
    EXPECT_EQ(layer->ensureExtras(), extras);
    EXPECT_EQ(extras->solidColor, ColorF::white());
    ASSERT_TRUE(extras->refId.assign("precomp_asset_with_long_id"));
    MaskModel* mask = comp->make<MaskModel>();
    ASSERT_NE(mask, nullptr);
    // The mask is made by the composition, and the extras list only holds a pointer to it.
    ASSERT_TRUE(extras->masks.push(mask));
    ASSERT_TRUE(mask->path.staticValue.points.push(PointF(1, 2)));

    TransformModel* transform = comp->make<TransformModel>();
    TransformData* data = comp->make<TransformData>();
    ASSERT_NE(transform, nullptr);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->ensureExtra3d(), nullptr);
    data->rotation.isStatic = false;
    // An animated rotation with one keyframe gives the transform data a keyframe list of its own
    // to release.
    ASSERT_NE(data->rotation.keyframes.pushDefault(), nullptr);
    transform->data = data;
    layer->transform = transform;

    AssetModel* asset = comp->make<AssetModel>();
    ASSERT_NE(asset, nullptr);
    ASSERT_TRUE(asset->id.assign("7"));
    ASSERT_TRUE(comp->assets.set("7", asset));
    // findAsset takes the key and its length and returns null for a key that was never set.
    EXPECT_EQ(comp->findAsset("7", 1), asset);
    EXPECT_EQ(comp->findAsset("8", 1), nullptr);

    RefPtr<CompositionModel> second = comp;
    EXPECT_EQ(comp->refCount(), 2);
    // Dropping the first reference leaves the composition and its records alive through second, so
    // the asset is still found.
    comp.reset();
    EXPECT_EQ(second->refCount(), 1);
    EXPECT_EQ(second->findAsset("7", 1), asset);
}

TEST(TransformModel, SettleKeepsOnlyThePrecomputedFormWhenStatic)
{
    RefPtr<CompositionModel> comp = CompositionModel::create();
    ASSERT_TRUE(comp);
    TransformModel* t = comp->make<TransformModel>();
    TransformData* d = comp->make<TransformData>();
    t->data = d;
    d->position.staticValue = {100, 100};
    d->anchor.staticValue = {50, 50};
    d->opacity.staticValue = 40;
    // With every property static, settle folds position, anchor and opacity into staticMatrix and
    // staticOpacity and clears data. Opacity 40 becomes 0.4, and the anchor (50, 50) lands on the
    // position (100, 100).
    t->settle();
    EXPECT_TRUE(t->isStatic);
    EXPECT_EQ(t->data, nullptr);
    EXPECT_FLOAT_EQ(t->staticOpacity, 0.4f);
    EXPECT_EQ(t->staticMatrix.map({50, 50}), PointF(100, 100));
    // Once static, opacityAt returns the folded value for any frame.
    EXPECT_FLOAT_EQ(t->opacityAt(17), 0.4f);

    // Defaults alone: identity and full opacity.
    TransformModel* plain = comp->make<TransformModel>();
    plain->data = comp->make<TransformData>();
    plain->settle();
    EXPECT_TRUE(plain->isStatic);
    EXPECT_EQ(plain->staticOpacity, 1.0f);
    EXPECT_EQ(plain->staticMatrix.map({3, 4}), PointF(3, 4));

    // One animated 3D property keeps the transform animated.
    TransformModel* animated = comp->make<TransformModel>();
    TransformData* ad = comp->make<TransformData>();
    animated->data = ad;
    ASSERT_NE(ad->ensureExtra3d(), nullptr);
    ad->extra3d->rotationX.isStatic = false;
    // A single animated 3D rotation is enough to keep data and leave isStatic false.
    animated->settle();
    EXPECT_FALSE(animated->isStatic);
    EXPECT_EQ(animated->data, ad);
}

TEST(StaticFlags, FollowEveryPropertyOfTheRecord)
{
    StrokeModel stroke;
    EXPECT_TRUE(stroke.propertiesStatic());
    ASSERT_NE(stroke.dashes.pushDefault(), nullptr);
    ASSERT_NE(stroke.dashes.pushDefault(), nullptr);
    stroke.dashes[1].isStatic = false;
    // One animated dash among several makes the whole stroke non-static.
    EXPECT_FALSE(stroke.propertiesStatic());

    GradientStrokeModel gradientStroke;
    EXPECT_TRUE(gradientStroke.propertiesStatic());
    gradientStroke.stops.isStatic = false;
    EXPECT_FALSE(gradientStroke.propertiesStatic());

    RectModel rect;
    RoundedCornersModel corners;
    // The rect's check follows the roundedCorners pointer, so an animated radius there counts
    // against the rect.
    rect.roundedCorners = &corners;
    EXPECT_TRUE(rect.propertiesStatic());
    corners.radius.isStatic = false;
    EXPECT_FALSE(rect.propertiesStatic());

    RepeaterModel repeater;
    EXPECT_TRUE(repeater.propertiesStatic());
    repeater.endOpacity.isStatic = false;
    EXPECT_FALSE(repeater.propertiesStatic());
}

TEST(RepeaterModel, MaxCopiesIsTheLargestCopyCount)
{
    RepeaterModel r;
    r.copies.staticValue = 3;
    // With a static count, the maximum is simply that value.
    r.updateMaxCopies();
    EXPECT_EQ(r.maxCopies, 3);

    // Animated 2 -> 5 -> 3.
    r.copies.isStatic = false;
    Keyframe<float>* a = r.copies.keyframes.pushDefault();
    a->startValue = 2;
    a->endValue = 5;
    Keyframe<float>* b = r.copies.keyframes.pushDefault();
    b->startValue = 5;
    b->endValue = 3;
    // For animated copies both the start and end values of every keyframe count, so 2, 5, 5 and 3
    // give 5.
    r.updateMaxCopies();
    EXPECT_EQ(r.maxCopies, 5);

    // Never below zero, also for an empty list.
    r.copies.keyframes.clear();
    r.updateMaxCopies();
    EXPECT_EQ(r.maxCopies, 0);
    Keyframe<float>* negative = r.copies.keyframes.pushDefault();
    negative->startValue = -4;
    negative->endValue = -2;
    r.updateMaxCopies();
    // The result is clamped at 0 both for an empty list and for all-negative values such as -4 and
    // -2.
    EXPECT_EQ(r.maxCopies, 0);
}

} // namespace
} // namespace brix
