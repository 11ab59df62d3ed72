// Composition and layer items, checked through whole renders.
#include "render_fixture.h"

#include <algorithm>

#include "render/content_item.h"

namespace brix::testing {
namespace {

constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;

TEST(LayerRender, SolidLayerDrawsItsColourAtItsPosition)
{
    Rendered doc(document(100, 100, solid("#ff0000", 40, 20, transform(10, 30))));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(10, 30), kRed);
    EXPECT_EQ(f.at(49, 49), kRed);
    EXPECT_EQ(f.at(50, 35), 0u);
    EXPECT_EQ(f.at(15, 50), 0u);
    EXPECT_EQ(f.at(9, 35), 0u);
}

TEST(LayerRender, RenderClearsPixelsNothingCovers)
{
    Rendered doc(document(100, 100, solid("#00ff00", 10, 10, transform(0, 0))));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100, 0xDEADBEEF);
    EXPECT_EQ(f.at(5, 5), kGreen);
    EXPECT_EQ(f.at(99, 99), 0u);
    EXPECT_EQ(f.at(50, 0), 0u);
}

TEST(LayerRender, CompositionIsScaledToFitAndCentred)
{
    // 100 x 50 into 200 x 200: scale 2, moved down by 50.
    Rendered doc(document(100, 50, solid("#ff0000", 100, 50, transform(0, 0))));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 200, 200);
    EXPECT_EQ(f.at(100, 49), 0u);
    EXPECT_EQ(f.at(100, 50), kRed);
    EXPECT_EQ(f.at(199, 149), kRed);
    EXPECT_EQ(f.at(100, 150), 0u);
}

TEST(LayerRender, LayerShowsOnlyBetweenItsInAndOutPoints)
{
    const std::string layer =
        R"({"ty":1,"ip":10,"op":20,"sc":"#ff0000","sw":100,"sh":100,"ks":)" + transform(0, 0) + "}";
    Rendered doc(document(100, 100, layer));
    ASSERT_TRUE(doc.loaded());
    const struct {
        uint32_t frame;
        bool drawn;
    } cases[] = {{9, false}, {10, true}, {20, true}, {21, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(doc.render(c.frame, 20, 20).at(10, 10), c.drawn ? kRed : 0u) << "frame " << c.frame;
    }
}

TEST(LayerRender, TransparentLayerIsNotDrawn)
{
    Rendered doc(document(100, 100, solid("#ff0000", 100, 100, transform(0, 0, 100, 0))));
    ASSERT_TRUE(doc.loaded());
    EXPECT_EQ(doc.render(0, 20, 20).at(10, 10), 0u);
}

TEST(LayerRender, SolidOpacityScalesItsAlpha)
{
    Rendered doc(document(100, 100, solid("#ffffff", 100, 100, transform(0, 0, 100, 50))));
    ASSERT_TRUE(doc.loaded());
    const uint32_t p = doc.render(0, 20, 20).at(10, 10);
    EXPECT_EQ(alphaOf(p), 127u);
    EXPECT_EQ(redOf(p), 127u);
}

TEST(LayerRender, FirstLayerOfTheDocumentIsDrawnOnTop)
{
    Rendered doc(document(
        100, 100, solid("#00ff00", 50, 50, transform(0, 0)) + "," + solid("#ff0000", 100, 100, transform(0, 0))));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(10, 10), kGreen);
    EXPECT_EQ(f.at(80, 80), kRed);
}

TEST(LayerRender, ChildFollowsItsParentsTransform)
{
    const std::string parent = R"({"ty":3,"ind":1,"ip":0,"op":60,"ks":)" + transform(50, 20) + "}";
    const std::string child = solid("#ff0000", 10, 10, transform(5, 5), R"(,"ind":2,"parent":1)");
    Rendered doc(document(100, 100, child + "," + parent));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(55, 25), kRed);
    EXPECT_EQ(f.at(64, 34), kRed);
    EXPECT_EQ(f.at(5, 5), 0u);
}

TEST(LayerRender, ParentIdSharedBySiblingsResolvesToTheLaterLayerInTheDocument)
{
    const std::string first = R"({"ty":3,"ind":1,"ip":0,"op":60,"ks":)" + transform(50, 0) + "}";
    const std::string later = R"({"ty":3,"ind":1,"ip":0,"op":60,"ks":)" + transform(0, 50) + "}";
    const std::string child = solid("#ff0000", 10, 10, transform(0, 0), R"(,"ind":2,"parent":1)");
    Rendered doc(document(100, 100, child + "," + first + "," + later));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(5, 55), kRed);
    EXPECT_EQ(f.at(55, 5), 0u);
}

TEST(LayerRender, ParentCycleAndUnknownParentStillDraw)
{
    // Two layers naming each other: the chain is cut after a bounded depth.
    const std::string a = solid("#ff0000", 10, 10, transform(0, 0), R"(,"ind":1,"parent":2)");
    const std::string b = R"({"ty":3,"ind":2,"parent":1,"ip":0,"op":60,"ks":)" + transform(0, 0) + "}";
    const std::string orphan = solid("#00ff00", 10, 10, transform(50, 50), R"(,"ind":3,"parent":99)");
    Rendered doc(document(100, 100, a + "," + b + "," + orphan));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(5, 5), kRed);
    EXPECT_EQ(f.at(55, 55), kGreen);
}

// A precomposition asset "c" holding one solid that shows only at
// `childFrame` (its in and out points).
std::string precompAsset(int childFrame, int w = 100, int h = 100)
{
    return R"({"id":"c","layers":[{"ty":1,"ip":)" + std::to_string(childFrame) + R"(,"op":)" +
           std::to_string(childFrame) + R"(,"sc":"#ff0000","sw":)" + std::to_string(w) + R"(,"sh":)" +
           std::to_string(h) + R"(,"ks":)" + transform(0, 0) + "}]}";
}

TEST(PrecompRender, StartTimeAndStretchMapTheChildFrame)
{
    // Frame f shows the child time (f - 5) / 2; the child shows only at 2.
    const std::string layer =
        R"({"ty":0,"refId":"c","ip":0,"op":60,"st":5,"sr":2,"w":100,"h":100,"ks":)" + transform(0, 0) + "}";
    Rendered doc(document(100, 100, layer, precompAsset(2)));
    ASSERT_TRUE(doc.loaded());
    const struct {
        uint32_t frame;
        bool drawn;
    } cases[] = {{8, false}, {9, true}, {10, false}, {11, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(doc.render(c.frame, 20, 20).at(10, 10), c.drawn ? kRed : 0u) << "frame " << c.frame;
    }
}

TEST(PrecompRender, AnimatedTimeRemapPicksTheChildFrame)
{
    // 0.5 s of a 60-frame composition at 30 frames per second is frame 15.
    // The remap already says the composition's time: a stretch of the layer
    // does not divide it again.
    const std::string remap =
        R"("tm":{"a":1,"k":[{"t":0,"s":[0.5],"e":[0.5],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":60}]})";
    for (const char* stretch : {"1", "2", "0.5"}) {
        const std::string layer = R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,"sr":)" + std::string(stretch) +
                                  "," + remap + R"(,"ks":)" + transform(0, 0) + "}";
        Rendered doc(document(100, 100, layer, precompAsset(15)));
        ASSERT_TRUE(doc.loaded());
        EXPECT_EQ(doc.render(0, 20, 20).at(10, 10), kRed) << "stretch " << stretch;
        EXPECT_EQ(doc.render(40, 20, 20).at(10, 10), kRed) << "stretch " << stretch;
    }
}

TEST(PrecompRender, WholeStretchQuotientsLandOnTheirFrame)
{
    // The child shows only at frame 5. Stretches that are not exact as floats
    // must still map root frame 5 x stretch to child frame 5, not next to it.
    const struct {
        const char* stretch;
        uint32_t frame;
        bool drawn;
    } cases[] = {
        {"1.2", 5, false},  {"1.2", 6, true},  {"1.2", 7, false}, {"0.6", 2, false}, {"0.6", 3, true},
        {"2.4", 11, false}, {"2.4", 12, true}, {"2", 9, false},   {"2", 10, true},   {"2", 11, false},
    };
    for (const auto& c : cases) {
        const std::string layer = R"({"ty":0,"refId":"c","ip":0,"op":60,"sr":)" + std::string(c.stretch) +
                                  R"(,"w":100,"h":100,"ks":)" + transform(0, 0) + "}";
        Rendered doc(document(100, 100, layer, precompAsset(5)));
        ASSERT_TRUE(doc.loaded());
        EXPECT_EQ(doc.render(c.frame, 20, 20).at(10, 10), c.drawn ? kRed : 0u)
            << "stretch " << c.stretch << " frame " << c.frame;
    }
}

TEST(PrecompRender, TimeRemapRunsPastTheCompositionsEnd)
{
    // A 2 s composition (frames 0-60 at 30 per second) whose remap goes from
    // 0 s to 4 s over its 60 frames: frame 45 is at 3 s, child frame 90.
    const std::string remap =
        R"("tm":{"a":1,"k":[{"t":0,"s":[0],"e":[4],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":60}]})";
    const std::string layer =
        R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,)" + remap + R"(,"ks":)" + transform(0, 0) + "}";
    Rendered doc(document(100, 100, layer, precompAsset(90)));
    ASSERT_TRUE(doc.loaded());
    EXPECT_EQ(doc.render(45, 20, 20).at(10, 10), kRed);
    EXPECT_EQ(doc.render(30, 20, 20).at(10, 10), 0u);
    EXPECT_EQ(doc.render(60, 20, 20).at(10, 10), 0u);
}

TEST(PrecompRender, ChildTimeBetweenFramesIsEvaluatedThere)
{
    // Root frame 1 shows child time 0.5, by a remap running from 0 s to 1/30 s
    // (child frame 1) over root frames 0 to 2, or by a stretch of 2. The child
    // fades in linearly over its frames 0 to 1: halfway at 0.5, not rounded to
    // either end.
    const std::string remap =
        R"("tm":{"a":1,"k":[{"t":0,"s":[0],"e":[0.0333333333],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":2}]})";
    const std::string fade =
        R"({"o":{"a":1,"k":[{"t":0,"s":[0],"e":[100],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":1}]},)"
        R"("r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}})";
    const std::string asset =
        R"({"id":"c","layers":[{"ty":1,"ip":0,"op":60,"sc":"#ffffff","sw":100,"sh":100,"ks":)" + fade + "}]}";
    for (const std::string& timing : {remap, std::string(R"("sr":2)")}) {
        const std::string layer =
            R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,)" + timing + R"(,"ks":)" + transform(0, 0) + "}";
        Rendered doc(document(100, 100, layer, asset));
        ASSERT_TRUE(doc.loaded());
        const struct {
            uint32_t frame;
            uint32_t alpha;
        } cases[] = {{0, 0}, {1, 127}, {2, 255}};
        for (const auto& c : cases)
            EXPECT_EQ(alphaOf(doc.render(c.frame, 20, 20).at(10, 10)), c.alpha) << timing << " frame " << c.frame;
    }
}

TEST(PrecompRender, StaticTimeRemapFreezesTheChildFrame)
{
    // A remap written as a plain value holds 0.5 s (frame 15) at every frame.
    const std::string layer =
        R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,"tm":{"a":0,"k":0.5},"ks":)" + transform(0, 0) + "}";
    Rendered doc(document(100, 100, layer, precompAsset(15)));
    ASSERT_TRUE(doc.loaded());
    for (uint32_t frame : {0u, 15u, 40u}) EXPECT_EQ(doc.render(frame, 20, 20).at(10, 10), kRed) << frame;
}

TEST(PrecompRender, ClipFollowsTheLayerScale)
{
    // A 10 x 10 precomposition scaled by 2 cuts its 50 x 50 child at 20 x 20.
    const std::string layer = R"({"ty":0,"refId":"c","ip":0,"op":60,"w":10,"h":10,"ks":)" + transform(0, 0, 200) + "}";
    const std::string asset = R"({"id":"c","layers":[)" + solid("#ff0000", 50, 50, transform(0, 0)) + "]}";
    Rendered doc(document(100, 100, layer, asset));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(19, 19), kRed);
    EXPECT_EQ(f.at(20, 5), 0u);
    EXPECT_EQ(f.at(5, 20), 0u);
}

TEST(PrecompRender, PartialOpacityOfSeveralChildrenIsAppliedOnce)
{
    // Two overlapping opaque children in a 50 % precomposition: one uniform
    // half-transparent area, no darker overlap.
    const std::string layer =
        R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,"ks":)" + transform(0, 0, 100, 50) + "}";
    const std::string asset = R"({"id":"c","layers":[)" + solid("#ff0000", 60, 60, transform(0, 0)) + "," +
                              solid("#ff0000", 60, 60, transform(40, 40)) + "]}";
    Rendered doc(document(100, 100, layer, asset));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(50, 50), f.at(10, 10));
    EXPECT_EQ(f.at(90, 90), f.at(10, 10));
    EXPECT_NEAR(double(alphaOf(f.at(50, 50))), 127.0, 2.0);
}

TEST(PrecompRender, HostileTimeMappingDrawsWithoutFault)
{
    // A zero stretch, a remap over a zero-length composition and a zero frame
    // rate divide by zero; none may crash or hang.
    const std::string remap =
        R"("tm":{"a":1,"k":[{"t":0,"s":[0.5],"e":[2],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":1}]})";
    const std::string zeroStretch =
        R"({"ty":0,"refId":"c","ip":0,"op":0,"sr":0,"st":-2147483648,"ks":)" + transform(0, 0) + "}";
    const std::string remapped = R"({"ty":0,"refId":"c","ip":0,"op":0,)" + remap + R"(,"ks":)" + transform(0, 0) + "}";
    for (const char* rate : {"30", "0"}) {
        const std::string doc = R"({"v":"5.7.0","fr":)" + std::string(rate) +
                                R"(,"ip":0,"op":0,"w":100,"h":100,"assets":[)" + precompAsset(0) + R"(],"layers":[)" +
                                zeroStretch + "," + remapped + "]}";
        Rendered r(doc);
        ASSERT_TRUE(r.loaded()) << rate;
        // The frame is drawn (the marker the buffer starts with is cleared)
        // and holds premultiplied colours only.
        const Frame f = r.render(0, 20, 20);
        for (uint32_t p : f.pixels) {
            ASSERT_NE(p, 0xDEADBEEFu) << rate;
            EXPECT_LE(std::max({redOf(p), greenOf(p), blueOf(p)}), alphaOf(p)) << rate;
        }
    }
}

// A closed 4 x 4 square at (x, 0) whose top edge is cut into `vertices`
// points: the outline holds three points a vertex, and one more.
std::string manyPointSquare(int x, int vertices)
{
    std::string v, t;
    for (int i = 0; i < vertices; ++i) {
        const double px = i < vertices - 2 ? x + 4.0 * i / (vertices - 2) : (i == vertices - 2 ? x + 4 : x);
        const double py = i < vertices - 2 ? 0 : 4;
        v += (i ? "," : "") + ("[" + number(px) + "," + number(py) + "]");
        t += (i ? "," : "") + std::string("[0,0]");
    }
    return R"({"ty":"sh","ks":{"a":0,"k":{"c":true,"v":[)" + v + R"(],"i":[)" + t + R"(],"o":[)" + t +
           R"(]}}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}})";
}

TEST(PrecompRender, SharedPrecompositionDrawsEveryUseWhenItsLayersTakeTurns)
{
    // Six layers of 2000-vertex squares, layer k at x = 5k: taking turns
    // (frames 10k to 10k + 8) a moment draws one of them per use; showing
    // together, all six. Used three times, one above another, the
    // precomposition holds more points than one moment may draw.
    struct Case {
        const char* name;
        bool takingTurns;
    };
    for (const Case& c : {Case{"taking turns", true}, Case{"showing together", false}}) {
        std::string layers;
        for (int k = 0; k < 6; ++k) {
            const int in = c.takingTurns ? 10 * k : 0, out = c.takingTurns ? 10 * k + 8 : 60;
            layers += (k ? "," : "") + shapeLayer(manyPointSquare(5 * k, 2000),
                                                  R"("ip":)" + std::to_string(in) + R"(,"op":)" + std::to_string(out));
        }
        const std::string asset = R"({"id":"p","layers":[)" + layers + "]}";
        std::string uses;
        for (int i = 0; i < 3; ++i)
            uses += (i ? "," : "") +
                    (R"({"ty":0,"refId":"p","ip":0,"op":60,"w":40,"h":10,"ks":)" + transform(0, float(10 * i)) + "}");
        Rendered doc(document(40, 40, uses, asset));
        ASSERT_TRUE(doc.loaded()) << c.name;
        int drawnTogether = 0;
        for (int k = 0; k < 6; ++k) {
            const Frame f = doc.render(uint32_t(10 * k + 5), 40, 40);
            for (int i = 0; i < 3; ++i) {
                const bool drawn = f.at(5 * k + 2, 10 * i + 2) == kRed;
                if (c.takingTurns) {
                    EXPECT_TRUE(drawn) << "use " << i << " layer " << k;
                }
                drawnTogether += drawn;
            }
        }
        // Together, the eighteen squares (6001 points each) are more than
        // one moment affords: some are left out, never all.
        if (!c.takingTurns) {
            EXPECT_GT(drawnTogether, 0);
            EXPECT_LE(drawnTogether, ContentBudget::kPoints / 6001);
        }
    }
}

TEST(PrecompRender, DeepNestingIsCutWithoutFault)
{
    // Forty assets, each holding a layer of the next: the tree stops at its
    // nesting limit and the innermost solid is not reached.
    std::string assets;
    for (int i = 0; i < 40; ++i) {
        if (i) assets += ",";
        assets += R"({"id":"a)" + std::to_string(i) + R"(","layers":[)";
        if (i + 1 < 40) {
            assets +=
                R"({"ty":0,"refId":"a)" + std::to_string(i + 1) + R"(","ip":0,"op":60,"ks":)" + transform(0, 0) + "}";
        } else {
            assets += solid("#ff0000", 100, 100, transform(0, 0));
        }
        assets += "]}";
    }
    const std::string layers = solid("#00ff00", 10, 10, transform(0, 0)) +
                               R"(,{"ty":0,"refId":"a0","ip":0,"op":60,"ks":)" + transform(0, 0) + "}";
    Rendered doc(document(100, 100, layers, assets));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(5, 5), kGreen);
    EXPECT_EQ(f.at(50, 50), 0u);
}

} // namespace
} // namespace brix::testing
