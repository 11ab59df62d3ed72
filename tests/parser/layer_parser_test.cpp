/*
 * Tests how layers in a document become layer models. Each test wraps layer text with the
 * fixture's document helper, parses it with parseText and reads the result through layerAt, by
 * index into the root layer's content. A null composition means the whole document was refused, so
 * a wrongly typed key in any layer fails the parse rather than being skipped. The cases cover
 * which layers are dropped, how type and matte codes map, how fields are read, hex colours, hidden
 * layers, static and animated transforms, masks and what goes into extras.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "parse_fixture.h"

namespace brix {
namespace {

using testing::document;
using testing::layerAt;
using testing::parseText;

// An animated float with one eased keyframe from 0 to 100, closed by a bare keyframe at frame 10.
// Tests splice it wherever they need a part that animates.
const char* const kAnimatedFloat =
    R"({"k":[{"t":0,"s":[0],"e":[100],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":10}]})";

// Each case layer is followed by a layer named "sibling". The root's layer count (2 or 1) shows
// whether the case layer was kept, and the sibling's index (1 or 0) shows that the order is kept.
TEST(LayerParser, DropsLayersWithoutTransformOrParentedToThemselves)
{
    // Only a missing "ks" or a parent equal to the layer's own "ind" drops a layer. A parent that
    // names no layer, or a layer with no ids at all, is kept.
    struct Case {
        const char* name;
        const char* layer;
        bool kept;
    } cases[] = {
        {"plain", R"({"ty":3,"ind":1,"ks":{}})", true},
        {"no transform", R"({"ty":3,"ind":1})", false},
        {"own parent", R"({"ty":3,"ind":4,"parent":4,"ks":{}})", false},
        {"missing parent", R"({"ty":3,"ind":1,"parent":5,"ks":{}})", true},
        {"no ids", R"({"ty":3,"ks":{}})", true},
    };
    for (const Case& c : cases) {
        // The sibling's text is appended after a comma, so the document holds the two layers in
        // order.
        auto comp = parseText(document(std::string(c.layer) + R"(,{"ty":3,"nm":"sibling","ks":{}})"));
        ASSERT_TRUE(comp) << c.name;
        ASSERT_EQ(comp->rootLayer->content.size(), c.kept ? 2u : 1u) << c.name;
        EXPECT_STREQ(layerAt(comp, c.kept ? 1 : 0)->name.c_str(), "sibling") << c.name;
    }
}

TEST(LayerParser, MapsTypeAndMatteCodes)
{
    // Codes outside the known ranges fall back rather than fail: ty 7 and -1 give a Null layer,
    // and tt 5 and -1 give no matte.
    struct Case {
        int ty;
        int tt;
        LayerType layerType;
        MatteType matteType;
    } cases[] = {
        {0, 1, LayerType::Precomp, MatteType::Alpha}, {1, 2, LayerType::Solid, MatteType::AlphaInverted},
        {2, 3, LayerType::Image, MatteType::Luma},    {4, 4, LayerType::Shape, MatteType::LumaInverted},
        {5, 0, LayerType::Text, MatteType::None},     {7, 5, LayerType::Null, MatteType::None},
        {-1, -1, LayerType::Null, MatteType::None},
    };
    for (const Case& c : cases) {
        // std::to_string writes -1 as "-1", which is still a valid JSON number, so the negative
        // cases reach the layer parser.
        auto comp = parseText(
            document(R"({"ty":)" + std::to_string(c.ty) + R"(,"tt":)" + std::to_string(c.tt) + R"(,"ks":{}})"));
        ASSERT_TRUE(comp) << c.ty;
        EXPECT_EQ(layerAt(comp, 0)->layerType, c.layerType) << c.ty;
        EXPECT_EQ(layerAt(comp, 0)->matteType, c.matteType) << c.tt;
    }
}

TEST(LayerParser, ReadsLayerFields)
{
    // Every field is given its expected JSON type. Extra keys such as "bm", "ef" and "t" appear
    // only to show that their presence does not break the parse.
    auto comp = parseText(
        document(R"({"ty":1,"nm":"solid","ind":3,"parent":1,"sr":2,"ip":0.5,"op":-0.5,"st":-2.7,"bm":0,)"
                 R"("sw":40,"sh":30,"sc":"#ff8000","ao":1,"hasMask":true,"ks":{},"ef":[{"x":1}],"t":{"d":{}}})"));
    ASSERT_TRUE(comp);
    const LayerModel& l = *layerAt(comp, 0);
    EXPECT_STREQ(l.name.c_str(), "solid");
    EXPECT_EQ(l.id, 3);
    EXPECT_EQ(l.parentId, 1);
    EXPECT_FLOAT_EQ(l.timeStretch, 2.0f);
    // Frame fields are stored as integers. With these inputs, ip 0.5 and op -0.5 come out as 1 and
    // -1, while st -2.7 comes out as -2.
    EXPECT_EQ(l.inFrame, 1);
    EXPECT_EQ(l.outFrame, -1);
    EXPECT_EQ(l.startTime, -2);
    EXPECT_EQ(l.width, 40);
    EXPECT_EQ(l.height, 30);
    EXPECT_TRUE(l.autoOrient);
    EXPECT_TRUE(l.hasMask);
    // The solid colour and the back pointer live in the layer's extras, so the extras must exist
    // for this layer.
    ASSERT_NE(l.extras, nullptr);
    // "#ff8000" parses per two-digit component: 0xff gives 1.0, 0x80 gives 128/255 and 0x00 gives
    // 0.
    EXPECT_EQ(l.extras->solidColor, ColorF(1.0f, 128 / 255.0f, 0.0f));
    EXPECT_EQ(l.extras->composition, comp.get());
}

TEST(LayerParser, SolidColourNeedsSevenCharacterHexText)
{
    // A missing '#', a length other than seven characters, or a null pointer gives white. A
    // well-formed length with a bad digit reads each component only up to the first non-hex
    // character, so "0z" reads as 0.
    struct Case {
        const char* text;
        ColorF color;
    } cases[] = {
        {"#ff8000", {1.0f, 128 / 255.0f, 0.0f}},
        {"#FFFFFF", {1, 1, 1}},
        {"#000000", {0, 0, 0}},
        {"ff8000", {1, 1, 1}},
        {"#ff800", {1, 1, 1}},
        {"#ff80000", {1, 1, 1}},
        {"#0z8000", {0, 128 / 255.0f, 0}}, // an invalid character ends the number
        {"#-f0000", {0, 0, 0}},            // never a negative component
        {nullptr, {1, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseHexColor(c.text), c.color) << (c.text ? c.text : "null");
}

TEST(LayerParser, RejectsDocumentsWithWronglyTypedLayerKeys)
{
    // Each text puts one key in the wrong JSON type: strings for numbers, null, a list where an
    // object is needed and the reverse, an integer for a bool, 1.5 for an integer, and a bare
    // number as the layer itself. Every one must make the whole document fail.
    for (const char* layer :
         {R"({"ks":{},"nm":5})", R"({"ks":{},"ty":"4"})", R"({"ks":{},"sr":"1"})", R"({"ks":{},"ip":null})",
          R"({"ks":{},"st":[0]})", R"({"ks":{},"hd":1})", R"({"ks":{},"hasMask":1})", R"({"ks":{},"ind":1.5})",
          R"({"ks":[]})", R"({"ks":{},"masksProperties":{}})", R"({"ks":{},"shapes":{}})", R"(5)"})
        EXPECT_FALSE(parseText(document(layer))) << layer;
}

// A hidden layer draws nothing but still parents; a hidden shape layer keeps
// its shapes for scripts to read.
TEST(LayerParser, HiddenLayerBecomesANullLayerThatStillParents)
{
    // The hidden layer is a shape layer with a position and one ellipse. The second layer names it
    // as parent through "ind" 1.
    auto comp = parseText(document(
        R"({"ty":4,"ind":1,"hd":true,"ks":{"p":{"k":[10,20]}},"shapes":[{"ty":"el"}]},{"ty":4,"ind":2,"parent":1,"ks":{}})"));
    ASSERT_TRUE(comp);
    ASSERT_EQ(comp->rootLayer->content.size(), 2u);
    const LayerModel& hidden = *layerAt(comp, 0);
    // Hiding turns the shape layer into a Null layer, yet its single shape stays in content.
    EXPECT_EQ(hidden.layerType, LayerType::Null);
    EXPECT_EQ(hidden.content.size(), 1u);
    EXPECT_TRUE(hidden.hidden);
    // The parent link still points at the hidden layer, because the hidden layer was kept rather
    // than dropped.
    EXPECT_EQ(layerAt(comp, 1)->parentId, 1);
}

TEST(LayerParser, StaticTransformIsPrecomputed)
{
    auto comp = parseText(document(R"({"ty":3,"ks":{"nm":"t","a":{"k":[5,5]},"p":{"k":[15,25]},"s":{"k":[200,100]},)"
                                   R"("r":{"k":0},"sk":{"k":10}}},{"ty":3,"ks":{"o":{"k":50}}})"));
    // The first layer has only static parts, so its transform is folded into one matrix. The
    // second gives only an opacity, to check that value alone.
    ASSERT_TRUE(comp);
    const TransformModel& t = *layerAt(comp, 0)->transform;
    EXPECT_TRUE(t.isStatic);
    // A static transform keeps no animated data.
    EXPECT_EQ(t.data, nullptr);
    // No "o" key means full opacity. The second layer's "o" 50 gives 0.5, so opacity is stored as
    // a fraction of 100.
    EXPECT_FLOAT_EQ(t.staticOpacity, 1.0f);
    // The anchor (5, 5) maps onto the position (15, 25): the anchor is taken off before scaling
    // and the position is added last.
    const PointF p = t.staticMatrix.map(PointF(5, 5));
    EXPECT_FLOAT_EQ(p.x, 15);
    EXPECT_FLOAT_EQ(p.y, 25);
    // One unit right and down of the anchor: scaled to (2, 1), then slanted
    // by the 10-degree skew along the x axis (down moves left).
    const PointF q = t.staticMatrix.map(PointF(6, 6));
    EXPECT_NEAR(q.x, 17 - std::tan(10 * 3.14159265 / 180), 1e-5);
    EXPECT_FLOAT_EQ(q.y, 26);
    EXPECT_FLOAT_EQ(layerAt(comp, 1)->transform->staticOpacity, 0.5f);
}

TEST(LayerParser, AnimatedPartsMakeLayersAnimated)
{
    const std::string anim = kAnimatedFloat;
    // A layer is static only when nothing that draws animates. Mask animation counts only when
    // "hasMask" is true, and a hidden layer stays static even when its content animates.
    struct Case {
        const char* name;
        std::string layer;
        bool isStatic;
    } cases[] = {
        {"still", R"({"ty":4,"ks":{},"shapes":[{"ty":"el"}]})", true},
        {"transform", R"({"ty":4,"ks":{"r":)" + anim + "}}", false},
        {"content", R"({"ty":4,"ks":{},"shapes":[{"ty":"fl","o":)" + anim + "}]}", false},
        {"used mask", R"({"ty":4,"ks":{},"hasMask":true,"masksProperties":[{"o":)" + anim + "}]}", false},
        {"unused mask", R"({"ty":4,"ks":{},"masksProperties":[{"o":)" + anim + "}]}", true},
        {"hidden with animated content", R"({"ty":4,"hd":true,"ks":{},"shapes":[{"ty":"fl","o":)" + anim + "}]}", true},
    };
    for (const Case& c : cases) {
        auto comp = parseText(document(c.layer));
        ASSERT_TRUE(comp) << c.name;
        EXPECT_EQ(layerAt(comp, 0)->isStatic, c.isStatic) << c.name;
    }
}

TEST(LayerParser, SplitPositionNeedsItsFlagFirst)
{
    // The first layer sets "s" before "x" and "y", the second after them, and the third animates
    // "x" after "s".
    auto comp = parseText(document(R"({"ty":3,"ks":{"p":{"s":true,"x":{"k":7},"y":{"k":9}}}},)"
                                   R"({"ty":3,"ks":{"p":{"x":{"k":7},"y":{"k":9},"s":true}}},)"
                                   R"({"ty":3,"ks":{"p":{"s":true,"x":)" +
                                   std::string(kAnimatedFloat) + "}}}"));
    ASSERT_TRUE(comp);
    // Static transforms keep only the matrix: the origin moves by the position.
    EXPECT_FLOAT_EQ(layerAt(comp, 0)->transform->staticMatrix.map(PointF()).x, 7);
    EXPECT_FLOAT_EQ(layerAt(comp, 0)->transform->staticMatrix.map(PointF()).y, 9);
    // Here "s" came after "x" and "y", so they were not read as split parts and the origin stays
    // at x 0.
    EXPECT_FLOAT_EQ(layerAt(comp, 1)->transform->staticMatrix.map(PointF()).x, 0);
    const TransformModel& animated = *layerAt(comp, 2)->transform;
    ASSERT_FALSE(animated.isStatic);
    // An animated split position keeps its flag and its separate x property in the transform's
    // extra3d data.
    ASSERT_NE(animated.data->extra3d, nullptr);
    EXPECT_TRUE(animated.data->extra3d->separatePosition);
    EXPECT_FALSE(animated.data->extra3d->positionX.isStatic);
}

TEST(LayerParser, PositionKeyframeTangentsBecomeAbsolute)
{
    // Three keyframe objects make two segments; the bare last one only closes the second.
    auto comp = parseText(document(
        R"({"ty":3,"ks":{"p":{"k":[)"
        R"({"t":0,"s":[0,0],"e":[100,0],"to":[10,5],"ti":[-10,5],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},)"
        R"({"t":10,"s":[100,0],"e":[100,0],"to":[0,0],"ti":[0,0],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},{"t":20}]}}})"));
    ASSERT_TRUE(comp);
    const TransformModel& t = *layerAt(comp, 0)->transform;
    ASSERT_FALSE(t.isStatic);
    const auto& keys = t.data->position.keyframes;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0].hasSpatialTangents);
    // "to" is relative to the segment start (0, 0), so the out tangent stays (10, 5).
    EXPECT_EQ(keys[0].outTangent, PointF(10, 5));
    // "ti" [-10, 5] is relative to the segment end (100, 0), which gives the in tangent (90, 5).
    EXPECT_EQ(keys[0].inTangent, PointF(90, 5));
    // The tangents bow the curve away from the straight 100-unit move, so the measured length is
    // over 100.
    EXPECT_GT(keys[0].pathLength, 100.0f);
    // Equal start and end with zero tangents: no length, a straight move.
    EXPECT_FALSE(keys[1].hasSpatialTangents);
}

TEST(LayerParser, RotationAboutOtherAxesNeedsAThreeDimensionalLayer)
{
    // The first two cases are accepted: one sets "ddd" before "ks", and the other has a split
    // position with "rx". The rest are refused: "rx" with neither, "ddd" set only after "ks", and
    // "ry" on a shape group's transform.
    struct Case {
        const char* layer;
        bool accepted;
    } cases[] = {
        {R"({"ty":3,"ddd":1,"ks":{"rx":{"k":10},"ry":{"k":0},"rz":{"k":5}}})", true},
        {R"({"ty":3,"ks":{"p":{"s":true,"x":{"k":1},"y":{"k":2}},"rx":{"k":10}}})", true},
        {R"({"ty":3,"ks":{"rx":{"k":10}}})", false},
        {R"({"ty":3,"ks":{"rz":{"k":10}},"ddd":1})", false},
        {R"({"ty":4,"ks":{},"shapes":[{"ty":"gr","it":[{"ty":"tr","ry":{"k":1}}]}]})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(bool(parseText(document(c.layer))), c.accepted) << c.layer;

    // The accepted three-dimensional case, parsed again to check that its static matrix uses the
    // rotations.
    auto comp = parseText(document(cases[0].layer));
    const TransformModel& t = *layerAt(comp, 0)->transform;
    ASSERT_TRUE(t.isStatic);
    // Rotating 5 degrees about z moves (1, 0) off the x axis.
    EXPECT_GT(t.staticMatrix.map(PointF(1, 0)).y, 0.05f);
}

TEST(LayerParser, ReadsMasks)
{
    // The first mask sets every field. The others give only a mode, and the last is empty so that
    // it falls back to defaults.
    auto comp = parseText(document(
        R"({"ty":4,"ks":{},"hasMask":true,"masksProperties":[)"
        R"({"mode":"add","inv":true,"o":{"k":50},"pt":{"k":{"i":[[0,0]],"o":[[0,0]],"v":[[1,2]],"c":false}},"nm":"m"},)"
        R"({"mode":"s"},{"mode":"i"},{"mode":"f"},{"mode":"lighten"},{"mode":"n"},{}]})"));
    ASSERT_TRUE(comp);
    const auto& masks = layerAt(comp, 0)->extras->masks;
    ASSERT_EQ(masks.size(), 7u);
    // "add" maps to Add, "s" to Subtract, "i" to Intersect and "f" to Difference. "lighten" and
    // "n" map to None.
    EXPECT_EQ(masks[0]->mode, MaskMode::Add);
    EXPECT_TRUE(masks[0]->inverted);
    EXPECT_FLOAT_EQ(masks[0]->opacity.staticValue, 50);
    // A path of one vertex has exactly one point, because only joins between vertices add control
    // points.
    EXPECT_EQ(masks[0]->path.staticValue.points.size(), 1u);
    EXPECT_EQ(masks[1]->mode, MaskMode::Subtract);
    EXPECT_EQ(masks[2]->mode, MaskMode::Intersect);
    EXPECT_EQ(masks[3]->mode, MaskMode::Difference);
    EXPECT_EQ(masks[4]->mode, MaskMode::None);
    EXPECT_EQ(masks[5]->mode, MaskMode::None);
    // An empty mask object defaults to full opacity (100) and is not inverted.
    EXPECT_FLOAT_EQ(masks[6]->opacity.staticValue, 100);
    EXPECT_FALSE(masks[6]->inverted);

    // "inv" must be a JSON bool. The integer 1 refuses the document even though "hasMask" is
    // absent.
    EXPECT_FALSE(parseText(document(R"({"ty":4,"ks":{},"masksProperties":[{"inv":1}]})")));
}

TEST(LayerParser, TimeRemapAndReferencesGoToExtras)
{
    // A precomp layer whose "refId" names an asset and whose "tm" time remap animates.
    auto comp = parseText(document(R"({"ty":0,"refId":"x","tm":)" + std::string(kAnimatedFloat) + R"(,"ks":{}})"));
    ASSERT_TRUE(comp);
    const LayerExtras* extras = layerAt(comp, 0)->extras.get();
    ASSERT_NE(extras, nullptr);
    EXPECT_STREQ(extras->refId.c_str(), "x");
    EXPECT_FALSE(extras->timeRemap.isStatic);
    // With no "sc" key, the extras still hold white as the solid colour.
    EXPECT_EQ(extras->solidColor, ColorF::white());
}

} // namespace
} // namespace brix
