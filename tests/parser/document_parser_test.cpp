/*
 * Tests the document parser through parseText and parseFront, using JSON built by fixture helpers
 * and by the small builders below. The tests cover composition validation, deeply nested input,
 * saturation of huge numbers, asset lookup and precomposition resolution including cycles, lazily
 * decoded embedded images, repeater regrouping, version-dependent colour scaling, and reading
 * documents out of ZIP archives. outline and repeaterDepth walk the resulting model so tests can
 * compare its structure as short strings. In every call here, findAsset takes the id and the id's
 * character count.
 */
#include "parser/document_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parse_fixture.h"
#include "support/zip_builder.h"

namespace brix {
namespace {

using testing::document;
using testing::layerAt;
using testing::parseText;
using testing::shapeLayer;

// The cases pin down these rules: the version must be a non-empty string; "layers" must be an
// array; width must be written as an integer; start may equal end but not pass it; frame and rate
// must be numbers; the root must be an object with nothing after it; unknown keys are skipped
// however deeply nested; and every marker must be an object with a numeric "tm".
TEST(DocumentParser, AcceptsOnlyWellFormedCompositions)
{
    struct Case {
        const char* name;
        std::string json;
        bool accepted;
    } cases[] = {
        {"minimal", R"({"v":"5","layers":[]})", true},
        {"missing version", R"({"layers":[]})", false},
        {"empty version", R"({"v":"","layers":[]})", false},
        {"numeric version", R"({"v":5,"layers":[]})", false},
        {"missing layers", R"({"v":"5"})", false},
        {"layers not an array", R"({"v":"5","layers":{}})", false},
        {"width written as a fraction", R"({"v":"5","w":512.0,"layers":[]})", false},
        {"end before start", R"({"v":"5","ip":10,"op":9,"layers":[]})", false},
        {"equal start and end", R"({"v":"5","ip":10,"op":10,"layers":[]})", true},
        {"frame as text", R"({"v":"5","ip":"0","layers":[]})", false},
        {"rate as text", R"({"v":"5","fr":"30","layers":[]})", false},
        {"root is an array", R"([{"v":"5","layers":[]}])", false},
        {"trailing garbage", R"({"v":"5","layers":[]} x)", false},
        {"empty text", "", false},
        {"unknown keys skipped", R"({"v":"5","meta":{"a":[1,{"b":null}]},"layers":[],"x":true})", true},
        {"well-formed markers", R"({"v":"5","layers":[],"markers":[{"cm":"a","tm":1,"dr":2.5,"x":[1]}]})", true},
        {"marker time as text", R"({"v":"5","layers":[],"markers":[{"tm":"1"}]})", false},
        {"marker not an object", R"({"v":"5","layers":[],"markers":[1]})", false},
        {"markers not an array", R"({"v":"5","layers":[],"markers":{}})", false},
        {"assets not an array", R"({"v":"5","layers":[],"assets":{}})", false},
    };
    for (const Case& c : cases) EXPECT_EQ(bool(parseText(c.json)), c.accepted) << c.name;
}

// Nesting reaches 20000 levels inside skipped values and 5000 levels of shape groups, and each
// document must still parse.
TEST(DocumentParser, DeepNestingLoadsWithoutDeepRecursion)
{
    const int depth = 20000;
    const std::string deepArray = std::string(depth, '[') + std::string(depth, ']');
    std::string deepObject;
    for (int i = 0; i < depth; ++i) deepObject += R"({"a":)";
    deepObject += "1" + std::string(depth, '}');
    std::string groups;
    for (int i = 0; i < 5000; ++i) groups += R"({"ty":"gr","it":[)";
    groups += R"({"ty":"el"})";
    for (int i = 0; i < 5000; ++i) groups += "]}";

    // Deep arrays and objects are placed under unknown keys at four places: the root, a layer's
    // "ef", the shape group list, and an asset.
    EXPECT_TRUE(parseText(document("", "\"extra\":" + deepArray)));
    EXPECT_TRUE(parseText(document(R"({"ty":3,"ks":{},"ef":)" + deepObject + "}")));
    EXPECT_TRUE(parseText(document(shapeLayer(groups))));
    EXPECT_TRUE(parseText(document("", R"("assets":[{"id":"a","x":)" + deepArray + "}]")));
    // Deep values where a property is expected are wrong types.
    EXPECT_FALSE(parseText(document(R"({"ty":3,"ks":{"o":{"k":)" + deepArray + "}}}")));
}

TEST(DocumentParser, ReadsCompositionHeader)
{
    // The frames are rounded before they are compared: -0.5 becomes -1 and 10.5 becomes 11, so
    // with ip = 10.5 and op = -0.5 the start lies after the end and the document is rejected.
    auto comp = parseText(R"({"v":"5.7.1","w":512,"h":256,"ip":10.5,"op":-0.5,"layers":[]})");
    EXPECT_FALSE(comp); // 11 > -1

    comp = parseText(R"({"v":"5.7.1","w":512,"h":256,"ip":-0.5,"op":10.5,"fr":29.97,"layers":[]})");
    ASSERT_TRUE(comp);
    EXPECT_STREQ(comp->version.c_str(), "5.7.1");
    EXPECT_EQ(comp->width, 512);
    EXPECT_EQ(comp->height, 256);
    EXPECT_EQ(comp->startFrame, -1);
    EXPECT_EQ(comp->endFrame, 11);
    EXPECT_FLOAT_EQ(comp->frameRate, 29.97f);
    // The parser builds the root itself: a precomp layer named "__" with id -1, spanning the
    // composition's frames.
    ASSERT_NE(comp->rootLayer, nullptr);
    EXPECT_TRUE(comp->rootLayer->content.empty());
    EXPECT_EQ(comp->rootLayer->layerType, LayerType::Precomp);
    EXPECT_STREQ(comp->rootLayer->name.c_str(), "__");
    EXPECT_EQ(comp->rootLayer->id, -1);
    EXPECT_EQ(comp->rootLayer->inFrame, -1);
    EXPECT_EQ(comp->rootLayer->outFrame, 11);
    EXPECT_TRUE(comp->isStatic);

    // Omitted header values give a frame rate of 60, a width of 0 and a start frame of 0.
    comp = parseText(R"({"v":"5","layers":[]})");
    ASSERT_TRUE(comp);
    EXPECT_FLOAT_EQ(comp->frameRate, 60.0f);
    EXPECT_EQ(comp->width, 0);
    EXPECT_EQ(comp->startFrame, 0);
}

TEST(DocumentParser, HugeNumbersSaturateInsteadOfOverflowing)
{
    // Run under UBSan: every conversion of these to an integer is defined.
    auto comp = parseText(R"({"v":"5","ip":-1e300,"op":1e300,"fr":1e300,"layers":[)"
                          R"({"ty":4,"ind":1,"ip":1e300,"op":-1e300,"st":1e300,"sr":0,"ks":{"o":{"k":1e300}},)"
                          R"("shapes":[{"ty":"rp","c":{"k":1e300}},{"ty":"fl","c":{"k":[1e300,0,-1e300]}}]},)"
                          R"({"ty":1,"ind":2,"st":-1e300,"ks":{},"sw":0,"sh":0,"sc":"#000000"}]})");
    ASSERT_TRUE(comp);
    // Values beyond the int32 range clamp to INT32_MIN or INT32_MAX.
    EXPECT_EQ(comp->startFrame, INT32_MIN);
    EXPECT_EQ(comp->endFrame, INT32_MAX);
    // Unlike the composition header, a layer whose saturated in frame ends up after its out frame
    // is still accepted.
    EXPECT_EQ(layerAt(comp, 0)->inFrame, INT32_MAX);
    EXPECT_EQ(layerAt(comp, 0)->outFrame, INT32_MIN);
    EXPECT_EQ(layerAt(comp, 0)->startTime, INT32_MAX);
    EXPECT_EQ(layerAt(comp, 1)->startTime, INT32_MIN);
}

TEST(DocumentParser, HugeAndZeroValuesInKeyframesLoad)
{
    // Infinite spatial tangents and frames, zero sizes and rates: the parse
    // ends and every derived number stays defined (run under UBSan).
    const std::string key = R"("i":{"x":0,"y":0},"o":{"x":0,"y":0})";
    auto comp = parseText(
        R"({"v":"5","w":0,"h":0,"fr":0,"ip":0,"op":0,"layers":[{"ty":4,"sr":0,"ks":{"p":{"k":[)"
        R"({"t":1e300,"s":[1e300,0],"e":[0,-1e300],"to":[1e300,1e300],"ti":[0,0],)" +
        key +
        R"(},{"t":-1e300}]},)"
        R"("s":{"k":[{"t":0,"s":[0,0],"e":[1e300,1e300],)" +
        key +
        R"(},{"t":0}]}},)"
        R"("shapes":[{"ty":"rp","c":{"k":[{"t":0,"s":[1e300],"e":[0],)" +
        key +
        R"(},{"t":0}]}},)"
        R"({"ty":"sr","pt":{"k":1e300},"or":{"k":-1e300}},{"ty":"gf","g":{"p":0,"k":{"k":[1e300,0,0,0]}}}]}]})");
    ASSERT_TRUE(comp);
    const LayerModel* layer = layerAt(comp, 0);
    // A keyframed position makes the layer non-static, even though its keyframe values are
    // degenerate.
    EXPECT_FALSE(layer->isStatic);
    EXPECT_EQ(comp->width, 0);
    EXPECT_FLOAT_EQ(comp->frameRate, 0.0f);
}

TEST(DocumentParser, LaterLayersArrayReplacesEarlierRoot)
{
    auto comp = parseText(R"({"v":"5","layers":[{"ty":3,"ks":{}}],"layers":[]})");
    ASSERT_TRUE(comp);
    // A second "layers" key replaces the root built from the first, so the earlier layer is
    // dropped.
    EXPECT_TRUE(comp->rootLayer->content.empty());
}

TEST(DocumentParser, RootIsStaticOnlyWhenEveryTopLevelLayerIs)
{
    const std::string animated =
        R"({"ty":3,"ks":{"o":{"k":[{"t":0,"s":[0],"e":[100],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},{"t":10}]}}})";
    const std::string still = R"({"ty":3,"ks":{}})";
    auto comp = parseText(document(still + "," + still));
    ASSERT_TRUE(comp);
    EXPECT_TRUE(comp->isStatic);
    comp = parseText(document(still + "," + animated));
    ASSERT_TRUE(comp);
    EXPECT_FALSE(comp->isStatic);
    EXPECT_FALSE(comp->rootLayer->isStatic);
}

// ---- assets and reference resolution ----

std::string precompLayer(const std::string& ref, int ind = 1)
{
    // Builds a precomp layer, type 0, referring to an asset id. The index defaults to 1.
    return R"({"ty":0,"ind":)" + std::to_string(ind) + R"(,"refId":")" + ref + R"(","ks":{}})";
}

std::string precompAsset(const std::string& id, const std::string& layers)
{
    return R"({"id":")" + id + R"(","layers":[)" + layers + "]}";
}

TEST(DocumentParser, ResolvesPrecompositionsWhereverAssetsAreListed)
{
    const std::string assets = R"("assets":[)" + precompAsset("a", R"({"ty":3,"ks":{}})") + "]";
    // The reference is resolved both when the assets come before the layers and when they come
    // after them.
    for (bool assetsFirst : {true, false}) {
        const std::string json = assetsFirst ? R"({"v":"5",)" + assets + R"(,"layers":[)" + precompLayer("a") + "]}"
                                             : document(precompLayer("a"), assets);
        auto comp = parseText(json);
        ASSERT_TRUE(comp) << assetsFirst;
        LayerModel* layer = layerAt(comp, 0);
        ASSERT_EQ(layer->content.size(), 1u) << assetsFirst;
        // The layer shares the asset's layer objects: this is a pointer comparison.
        EXPECT_EQ(layer->content[0], comp->findAsset("a", 1)->layers[0]);
    }
}

TEST(DocumentParser, AssetIdsAndKinds)
{
    // A numeric id is found by its decimal text; the later of two equal ids
    // wins; "p" and "layers" decide the kind by order.
    const std::string assets = R"("assets":[{"id":7,"layers":[{"ty":3,"ks":{}}]},)"
                               R"({"id":"dup","layers":[]},{"id":"dup","layers":[{"ty":3,"ks":{}},{"ty":3,"ks":{}}]},)"
                               R"({"id":"img","layers":[],"p":"x.png"},{"id":"pre","p":"x.png","layers":[]}])";
    auto comp = parseText(document(precompLayer("7", 1) + "," + precompLayer("dup", 2), assets));
    ASSERT_TRUE(comp);
    // The numeric id 7 is found as "7". The second "dup" asset, with two layers, is the one used.
    EXPECT_EQ(layerAt(comp, 0)->content.size(), 1u);
    EXPECT_EQ(layerAt(comp, 1)->content.size(), 2u);
    ASSERT_NE(comp->findAsset("7", 1), nullptr);
    // "img" lists "layers" before "p" and is an image; "pre" lists them the other way round and is
    // not. The later key decides the kind.
    EXPECT_TRUE(comp->findAsset("img", 3)->isImage);
    EXPECT_FALSE(comp->findAsset("pre", 3)->isImage);
    // There are four assets because the duplicate id is stored once.
    EXPECT_EQ(comp->assets.size(), 4u);

    // A fractional or null id rejects the whole document.
    EXPECT_FALSE(parseText(document("", R"("assets":[{"id":1.5}])")));
    EXPECT_FALSE(parseText(document("", R"("assets":[{"id":null}])")));
}

TEST(DocumentParser, CyclicPrecompositionsStayEmpty)
{
    // a and b refer to each other; c refers to a; d refers to itself; e is a
    // plain asset used by c as well.
    const std::string assets = std::string(R"("assets":[)") + precompAsset("a", precompLayer("b")) + "," +
                               precompAsset("b", precompLayer("a")) + "," +
                               precompAsset("c", precompLayer("a", 1) + "," + precompLayer("e", 2)) + "," +
                               precompAsset("d", precompLayer("d")) + "," + precompAsset("e", R"({"ty":3,"ks":{}})") +
                               "]";
    // The top-level layers refer to a and b (a cycle), c (not cyclic), d (self-referring) and an
    // id that no asset has.
    auto comp = parseText(document(precompLayer("a", 1) + "," + precompLayer("b", 2) + "," + precompLayer("c", 3) +
                                       "," + precompLayer("d", 4) + "," + precompLayer("missing", 5),
                                   assets));
    ASSERT_TRUE(comp);
    EXPECT_TRUE(layerAt(comp, 0)->content.empty());
    EXPECT_TRUE(layerAt(comp, 1)->content.empty());
    EXPECT_EQ(layerAt(comp, 2)->content.size(), 2u); // c itself is not cyclic
    EXPECT_TRUE(layerAt(comp, 3)->content.empty());
    EXPECT_TRUE(layerAt(comp, 4)->content.empty());
    // Inside c: its layer referring to a stays empty, the one referring to e
    // is resolved.
    AssetModel* c = comp->findAsset("c", 1);
    EXPECT_TRUE(c->layers[0]->content.empty());
    EXPECT_EQ(c->layers[1]->content.size(), 1u);
}

TEST(DocumentParser, LongReferenceChainsResolveInOnePass)
{
    // 50000 assets each referring to the next, the last back to the first:
    // all cyclic. Without the closing reference none is.
    const int count = 50000;
    for (bool closed : {false, true}) {
        std::string assets = R"("assets":[)";
        for (int i = 0; i < count; ++i) {
            if (i) assets += ',';
            // In the open chain, -1 marks the last asset, which holds a plain layer instead of a
            // reference.
            const int next = i + 1 < count ? i + 1 : (closed ? 0 : -1);
            assets += R"({"id":)" + std::to_string(i) + R"(,"layers":[)" +
                      (next >= 0 ? precompLayer(std::to_string(next)) : std::string(R"({"ty":3,"ks":{}})")) + "]}";
        }
        assets += ']';
        auto comp = parseText(document(precompLayer("0"), assets));
        ASSERT_TRUE(comp);
        EXPECT_EQ(layerAt(comp, 0)->content.empty(), closed);
        // An asset near the far end is checked, so the result shows how far along the chain cycle
        // marking reaches.
        EXPECT_EQ(comp->findAsset("49998", 5)->layers[0]->content.empty(), closed);
    }
}

TEST(DocumentParser, ImageLayersGetTheirAsset)
{
    // The second image layer names an id that no asset has.
    auto comp = parseText(document(R"({"ty":2,"refId":"i","ks":{}},{"ty":2,"refId":"none","ks":{}})",
                                   R"("assets":[{"id":"i","w":2,"h":1,"p":"x.png"}])"));
    ASSERT_TRUE(comp);
    ASSERT_NE(layerAt(comp, 0)->extras, nullptr);
    EXPECT_EQ(layerAt(comp, 0)->extras->asset, comp->findAsset("i", 1));
    // An unresolved image layer still has extras, with a null asset.
    EXPECT_EQ(layerAt(comp, 1)->extras->asset, nullptr);
    EXPECT_EQ(comp->findAsset("i", 1)->width, 2);
}

TEST(DocumentParser, PrecompositionIsStaticOnlyWithAStaticAsset)
{
    const std::string animated =
        R"({"ty":3,"ks":{"r":{"k":[{"t":0,"s":[0],"e":[9],"i":{"x":1,"y":1},"o":{"x":0,"y":0}},{"t":9}]}}})";
    auto comp = parseText(
        document(precompLayer("s", 1) + "," + precompLayer("m", 2),
                 "\"assets\":[" + precompAsset("s", R"({"ty":3,"ks":{}})") + "," + precompAsset("m", animated) + "]"));
    ASSERT_TRUE(comp);
    // A precomp layer's static flag follows the asset it uses.
    EXPECT_TRUE(layerAt(comp, 0)->isStatic);
    EXPECT_FALSE(layerAt(comp, 1)->isStatic);
    EXPECT_FALSE(comp->findAsset("m", 1)->isStatic);
}

// ---- embedded images ----

// A 2×1 PNG: opaque red, then blue at alpha 128.
const char* const kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAADklEQVR4nGP4z8AAQg0AD3oDfnfpf5cAAAAASUVORK5CYII=";
// The header of a PNG claiming 16000×16000 pixels.
const char* const kHugePng =
    "iVBORw0KGgoAAAANSUhEUgAAPoAAAD6ACAYAAABBft/eAAAAC0lEQVR4nGNggAEAAAoAAX+AdF4AAAAASUVORK5CYII=";

// Decoding needs all of these: "e" set to 1, a "data:" prefix, a comma before the payload, a
// payload that decodes as an image, and image dimensions within the accepted size. An asset given
// as a directory "u" and a file name "p" is not decoded.
TEST(DocumentParser, DecodesEmbeddedImagesOnly)
{
    struct Case {
        const char* name;
        std::string asset;
        bool decoded;
    } cases[] = {
        {"embedded png", std::string(R"("e":1,"p":"data:image/png;base64,)") + kPng + "\"", true},
        {"not marked embedded", std::string(R"("p":"data:image/png;base64,)") + kPng + "\"", false},
        {"no data prefix", std::string(R"("e":1,"p":")") + kPng + "\"", false},
        {"no comma", R"("e":1,"p":"data:image/png;base64")", false},
        {"not an image", R"("e":1,"p":"data:image/png;base64,aGVsbG8=")", false},
        {"huge header", std::string(R"("e":1,"p":"data:image/png;base64,)") + kHugePng + "\"", false},
        {"file name", R"("u":"/etc/","p":"passwd")", false},
    };
    for (const Case& c : cases) {
        auto comp = parseText(document("", R"("assets":[{"id":"i",)" + c.asset + "}]"));
        ASSERT_TRUE(comp) << c.name;
        const AssetModel* asset = comp->findAsset("i", 1);
        ASSERT_NE(asset, nullptr) << c.name;
        EXPECT_TRUE(asset->isImage) << c.name;
        // Decoding waits for the first draw.
        EXPECT_FALSE(asset->image.decoded()) << c.name;
        const Bitmap& image = asset->image.bitmap();
        EXPECT_EQ(image.valid(), c.decoded) << c.name;
        if (c.decoded) {
            EXPECT_EQ(image.width(), 2u);
            EXPECT_EQ(image.height(), 1u);
            const auto* px = reinterpret_cast<const uint32_t*>(image.data());
            // The first pixel is opaque red. Only the alpha of the second pixel is checked.
            EXPECT_EQ(px[0], 0xffff0000u);
            EXPECT_EQ(px[1] >> 24, 128u);
        }
    }
}

// ---- repeater regrouping ----

// Item names of a container, with repeater content in parentheses.
std::string outline(const List<ModelObject*>& items)
{
    // Produces strings such as "R2(R1(a b) c) d": repeater content in parentheses, group items in
    // brackets.
    std::string s;
    for (const ModelObject* item : items) {
        if (!s.empty()) s += ' ';
        s += item->name.c_str();
        if (item->objectType == ObjectType::Repeater) {
            const auto* r = static_cast<const RepeaterModel*>(item);
            s += '(' + outline(r->content->items) + ')';
        } else if (item->objectType == ObjectType::Group) {
            s += '[' + outline(static_cast<const GroupModel*>(item)->items) + ']';
        }
    }
    return s;
}

std::string named(const char* type, const char* name)
{
    return std::string(R"({"ty":")") + type + R"(","nm":")" + name + "\"}";
}

TEST(DocumentParser, RepeatersTakeTheItemsBeforeThem)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> items;
        const char* outline;
    } cases[] = {
        {{{"el", "a"}, {"el", "b"}, {"rp", "R1"}, {"el", "c"}, {"rp", "R2"}, {"el", "d"}}, "R2(R1(a b) c) d"},
        {{{"rp", "R"}, {"el", "a"}}, "R() a"},
        {{{"el", "a"}, {"rp", "R"}}, "R(a)"},
        {{{"el", "a"}, {"gr", "g"}, {"rp", "R"}, {"fl", "f"}}, "R(a g[]) f"},
    };
    for (const Case& c : cases) {
        std::string shapes;
        for (const auto& [type, name] : c.items) shapes += (shapes.empty() ? "" : ",") + named(type, name);
        auto comp = parseText(document(shapeLayer(shapes)));
        ASSERT_TRUE(comp);
        EXPECT_EQ(outline(*testing::shapesOf(comp)), c.outline);
    }
    // Inside groups too.
    auto comp = parseText(
        document(shapeLayer(R"({"ty":"gr","nm":"g","it":[)" + named("el", "a") + "," + named("rp", "R") + "]}")));
    ASSERT_TRUE(comp);
    EXPECT_EQ(outline(*testing::shapesOf(comp)), "g[R(a)]");
}

// Depth of repeater content nesting below a container.
int repeaterDepth(const List<ModelObject*>& items)
{
    // Counts the longest chain of repeaters nested inside repeater content. A container with no
    // repeater gives 0.
    int deepest = 0;
    for (const ModelObject* item : items) {
        if (item->objectType == ObjectType::Repeater) {
            const int d = 1 + repeaterDepth(static_cast<const RepeaterModel*>(item)->content->items);
            if (d > deepest) deepest = d;
        }
    }
    return deepest;
}

TEST(DocumentParser, RepeaterNestingIsBounded)
{
    std::string shapes;
    // Ten thousand repeaters in a row would otherwise nest ten thousand deep. The parser keeps the
    // depth to kMaxGroupDepth or less, but still nests more than 20.
    for (int i = 0; i < 10000; ++i) shapes += (i ? "," : "") + named("rp", "R");
    auto comp = parseText(document(shapeLayer(shapes)));
    ASSERT_TRUE(comp);
    const int depth = repeaterDepth(*testing::shapesOf(comp));
    EXPECT_GT(depth, 20);
    EXPECT_LE(depth, DocumentParser::kMaxGroupDepth);
}

TEST(DocumentParser, SharedPrecompositionsAreRegroupedOnce)
{
    // Ten layers per asset referring to the next asset, ten assets deep: the
    // walk must not follow every one of the 10^10 paths. The innermost asset
    // holds a repeater, which must be regrouped.
    std::string assets = R"("assets":[)";
    for (int level = 0; level < 10; ++level) {
        std::string layers;
        for (int k = 0; k < 10; ++k) layers += (k ? "," : "") + precompLayer("l" + std::to_string(level + 1), k + 1);
        assets += precompAsset("l" + std::to_string(level), layers) + ",";
    }
    // The innermost asset holds a shape layer with an ellipse followed by a repeater.
    assets += precompAsset("l10", shapeLayer(named("el", "a") + "," + named("rp", "R"))) + "]";
    auto comp = parseText(document(precompLayer("l0"), assets));
    ASSERT_TRUE(comp);
    const LayerModel* inner = comp->findAsset("l10", 3)->layers[0];
    // The repeater took the ellipse in, and the repeater itself is not wrapped again.
    EXPECT_EQ(outline(inner->content), "R(a)");
}

TEST(DocumentParser, ExportsBefore419HaveFillAndStrokeColoursOnTheByteScale)
{
    // A fill in a group, a keyframed stroke, and a fill in a shared asset
    // (used twice, scaled once).
    const std::string shapes =
        R"({"ty":"gr","it":[{"ty":"fl","c":{"k":[255,51,0,255]}}]},)"
        R"({"ty":"st","c":{"a":1,"k":[{"t":0,"s":[255,0,0,255],"e":[0,0,255,255],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":10}]}})";
    const std::string assets =
        R"("assets":[{"id":"a","layers":[)" + shapeLayer(R"({"ty":"fl","c":{"k":[0,102,255,255]}})") + "]}]";
    const std::string layers = shapeLayer(shapes) + R"(,{"ty":0,"refId":"a","ks":{}},{"ty":0,"refId":"a","ks":{}})";
    const struct {
        const char* version;
        float scale;
    } cases[] = {{"4.0.0", 1 / 255.0f}, {"3.1.6", 1 / 255.0f}, {"4.1.8", 1 / 255.0f},
                 {"4.1.9", 1},          {"4.4.26", 1},         {"5.7.1", 1}};
    for (const auto& c : cases) {
        std::string text = document(layers, assets);
        // The fixture document carries "5.7.1" as its version, and each case swaps in its own
        // version.
        text.replace(text.find("5.7.1"), 5, c.version);
        auto comp = parseText(text);
        ASSERT_TRUE(comp) << c.version;
        const auto& items = layerAt(comp, 0)->content;
        ASSERT_EQ(items.size(), 2u) << c.version;
        const auto* fill = static_cast<const FillModel*>(static_cast<const GroupModel*>(items[0])->items[0]);
        EXPECT_FLOAT_EQ(fill->color.staticValue.r, 255 * c.scale) << c.version;
        EXPECT_FLOAT_EQ(fill->color.staticValue.g, 51 * c.scale) << c.version;
        const auto* stroke = static_cast<const StrokeModel*>(items[1]);
        ASSERT_FALSE(stroke->color.keyframes.empty()) << c.version;
        EXPECT_FLOAT_EQ(stroke->color.keyframes[0].endValue.b, 255 * c.scale) << c.version;
        const AssetModel* asset = comp->findAsset("a", 1);
        ASSERT_TRUE(asset && asset->layers.size() == 1 && asset->layers[0]->content.size() == 1) << c.version;
        const auto* shared = static_cast<const FillModel*>(asset->layers[0]->content[0]);
        // The shared asset is used by two layers but scaled only once: 102 becomes 0.4, not
        // 0.4/255.
        EXPECT_FLOAT_EQ(shared->color.staticValue.g, 102 * c.scale) << c.version;
    }
}

// ---- archives ----

TEST(DocumentParser, ArchivesWithoutAManifestHoldTheDocumentInTheSecondEntryOrAnotherJsonEntry)
{
    const std::string doc = R"({"v":"5","w":64,"h":32,"layers":[]})";
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool accepted;
    } cases[] = {
        {"document second", testing::makeZip({{"manifest.json", "{}"}, {"animations/a.json", doc}}), true},
        {"document first", testing::makeZip({{"animations/a.json", doc}, {"manifest.json", "{}"}}), true},
        {"single entry", testing::makeZip({{"animations/a.json", doc}}), true},
        {"second entry without extension", testing::makeZip({{"readme.txt", "hi"}, {"data", doc}}), true},
        {"no entry is a document",
         testing::makeZip({{"a.json", "[1]"}, {"b.txt", "hello"}, {"c.json", "{"}, {"d.txt", doc}}), false},
        {"signature only", {'P', 'K', 3, 4, 'x', 'y'}, false},
    };
    for (Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        const size_t length = bytes.size();
        // parseFront gets a NUL-terminated copy, with a length that excludes the terminator.
        bytes.push_back(0);
        auto comp = parseFront(reinterpret_cast<char*>(bytes.data()), length, "");
        EXPECT_EQ(bool(comp), c.accepted) << c.name;
        if (comp) {
            EXPECT_EQ(comp->width, 64);
        }
    }
    // Truncated and corrupt archives fail.
    std::vector<uint8_t> zip = testing::makeZip({{"m", "{}"}, {"d", doc}});
    // The archive is cut one byte short, cut in half, and cut down to its bare signature.
    for (size_t cut : {zip.size() - 1, zip.size() / 2, size_t(4)}) {
        std::vector<uint8_t> part(zip.begin(), zip.begin() + cut);
        part.push_back(0);
        EXPECT_FALSE(parseFront(reinterpret_cast<char*>(part.data()), cut, "")) << cut;
    }
    // Shorter than a signature: read as text.
    char pk[] = {'P', 'K', 3, 0};
    // A length of 3 is below the four-byte signature, so the bytes are parsed as text, which is
    // not valid JSON.
    EXPECT_FALSE(parseFront(pk, 3, ""));
}

} // namespace
} // namespace brix
