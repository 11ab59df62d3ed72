// Masks and track mattes, checked through whole renders.
#include <cstdlib>

#include "render_fixture.h"

namespace brix::testing {
namespace {

constexpr uint32_t kRed = 0xFFFF0000;

// A closed rectangle outline from x0 to x1 over the full height of a
// 100 x 100 composition.
std::string band(int x0, int x1)
{
    const std::string a = std::to_string(x0), b = std::to_string(x1);
    return R"({"c":true,"v":[[)" + a + ",-10],[" + b + ",-10],[" + b + ",110],[" + a +
           R"(,110]],"i":[[0,0],[0,0],[0,0],[0,0]],"o":[[0,0],[0,0],[0,0],[0,0]]})";
}

std::string mask(const std::string& mode, int x0, int x1, bool inverted = false, int opacity = 100)
{
    return R"({"mode":")" + mode + R"(","inv":)" + (inverted ? "true" : "false") + R"(,"pt":{"a":0,"k":)" +
           band(x0, x1) + R"(},"o":{"a":0,"k":)" + std::to_string(opacity) + "}}";
}

std::string maskedSolid(const std::string& masks, bool hasMask = true)
{
    return solid(
        "#ff0000", 100, 100, transform(0, 0),
        std::string(R"(,"hasMask":)") + (hasMask ? "true" : "false") + R"(,"masksProperties":[)" + masks + "]");
}

TEST(MaskRender, MasksCombineByModeAndInversion)
{
    // Alpha of a full red solid at x = 20, 50 and 80 under each set of masks.
    const struct {
        const char* name;
        std::string masks;
        uint32_t at20, at50, at80;
    } cases[] = {
        {"add", mask("a", 0, 40), 255, 0, 0},
        {"inverted add", mask("a", 0, 40, true), 0, 255, 255},
        {"first subtract removes from everything", mask("s", 0, 40), 0, 255, 255},
        {"first intersect keeps only its area", mask("i", 60, 100), 0, 0, 255},
        {"add then subtract", mask("a", 0, 70) + "," + mask("s", 40, 100), 255, 0, 0},
        {"add then intersect", mask("a", 0, 70) + "," + mask("i", 40, 100), 0, 255, 0},
        {"difference leaves the overlap out", mask("f", 0, 60) + "," + mask("f", 40, 100), 255, 0, 255},
        // Coverage 127 (255 x 0.5, truncated) applied to an opaque colour.
        {"add at half opacity", mask("a", 0, 40, false, 50), 127, 0, 0},
        // Masks of mode None are switched off: without another mask the
        // layer is not masked at all.
        {"mode none only masks nothing", mask("n", 0, 40), 255, 255, 255},
        {"mode none beside add is skipped", mask("n", 0, 100) + "," + mask("a", 0, 40), 255, 0, 0},
        {"no masks masks nothing", "", 255, 255, 255},
        // An added outline that lies wholly outside leaves nothing; what a
        // later subtraction removes from nothing is still nothing.
        {"subtract after an empty add", mask("a", 200, 300) + "," + mask("s", 0, 10), 0, 0, 0},
    };
    for (const auto& c : cases) {
        Rendered doc(document(100, 100, maskedSolid(c.masks)));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const Frame f = doc.render(0, 100, 100);
        EXPECT_EQ(alphaOf(f.at(20, 50)), c.at20) << c.name;
        EXPECT_EQ(alphaOf(f.at(50, 50)), c.at50) << c.name;
        EXPECT_EQ(alphaOf(f.at(80, 50)), c.at80) << c.name;
    }
}

TEST(MaskRender, InvertedAndSubtractedMasksHoldOnWideRenders)
{
    // Rows wider than a thousand pixels combine like narrow ones.
    for (const std::string& masks : {mask("a", 0, 40, true), mask("s", 0, 40)}) {
        Rendered doc(document(100, 100, maskedSolid(masks)));
        ASSERT_TRUE(doc.loaded());
        const Frame f = doc.render(0, 1600, 1600);
        EXPECT_EQ(alphaOf(f.at(320, 800)), 0u) << masks;
        EXPECT_EQ(alphaOf(f.at(1280, 800)), 255u) << masks;
    }
}

TEST(MaskRender, MasksAreIgnoredWithoutHasMask)
{
    Rendered doc(document(100, 100, maskedSolid(mask("a", 0, 40), false)));
    ASSERT_TRUE(doc.loaded());
    EXPECT_EQ(doc.render(0, 100, 100).at(80, 50), kRed);
}

TEST(MaskRender, MaskFollowsTheLayerTransform)
{
    // The mask is in layer coordinates: moving the layer by 50 moves it too.
    const std::string layer =
        solid("#ff0000", 100, 100, transform(50, 0), R"(,"hasMask":true,"masksProperties":[)" + mask("a", 0, 20) + "]");
    Rendered doc(document(100, 100, layer));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(60, 50), kRed);
    EXPECT_EQ(f.at(10, 50), 0u);
    EXPECT_EQ(f.at(80, 50), 0u);
}

// A matte source (drawn first in the document, so above) and a full red
// layer matted by it.
std::string matted(int matteType, const std::string& source)
{
    return source + "," + solid("#ff0000", 100, 100, transform(0, 0), R"(,"tt":)" + std::to_string(matteType));
}

TEST(MatteRender, EachMatteTypeKeepsTheRightPart)
{
    // The source covers the left half; alpha of the result left and right.
    const struct {
        const char* name;
        int type;
        std::string colour;
        uint32_t left, right;
    } cases[] = {
        {"alpha", 1, "#00ff00", 255, 0},
        {"alpha inverted", 2, "#00ff00", 0, 255},
        {"luma of white", 3, "#ffffff", 255, 0},
        {"luma of red", 3, "#ff0000", 76, 0},
        {"luma inverted of white", 4, "#ffffff", 0, 255},
        {"luma inverted of black", 4, "#000000", 255, 255},
    };
    for (const auto& c : cases) {
        Rendered doc(document(100, 100, matted(c.type, solid(c.colour, 50, 100, transform(0, 0)))));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const Frame f = doc.render(0, 100, 100);
        EXPECT_NEAR(double(alphaOf(f.at(20, 50))), double(c.left), 1.0) << c.name;
        EXPECT_NEAR(double(alphaOf(f.at(80, 50))), double(c.right), 1.0) << c.name;
        // Whatever shows is the matted layer's red, never the source's colour.
        EXPECT_EQ(greenOf(f.at(20, 50)), 0u) << c.name;
        EXPECT_EQ(blueOf(f.at(20, 50)), 0u) << c.name;
    }
}

// A filled group: an ellipse or rectangle of the given size about (cx, cy),
// in a colour given as RGBA fractions.
std::string filledShape(const char* type, int cx, int cy, int w, int h, const std::string& rgba, int opacity = 100)
{
    const std::string key = std::string(type) == "el" ? "" : R"(,"r":{"a":0,"k":0})";
    return R"({"ty":"gr","it":[{"ty":")" + std::string(type) + R"(","d":1,"s":{"a":0,"k":[)" + std::to_string(w) + "," +
           std::to_string(h) + R"(]},"p":{"a":0,"k":[)" + std::to_string(cx) + "," + std::to_string(cy) + "]}" + key +
           R"(},{"ty":"fl","c":{"a":0,"k":[)" + rgba + R"(]},"o":{"a":0,"k":)" + std::to_string(opacity) +
           R"(},"r":1},{"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)"
           R"("r":{"a":0,"k":0},"o":{"a":0,"k":100}}]})";
}

std::string layerOf(const std::string& shapes, int opacity, const std::string& extra = "")
{
    return R"({"ty":4,"ip":0,"op":60,"st":0,"ks":)" + transform(0, 0, 100, float(opacity)) + extra + R"(,"shapes":[)" +
           shapes + "]}";
}

TEST(MatteRender, OpaqueShapeMatteGivesTheSamePixelsAsADrawnMatte)
{
    // An anti-aliased opaque ellipse as alpha matte source, once alone (its
    // alpha is its coverage) and once with an empty second fill beside it
    // (the source is drawn into an offscreen): every pixel must agree,
    // whatever the matted layer draws and however it is masked. (A gradient
    // is stepped from the start of each run it fills: runs cut elsewhere may
    // round a channel one level apart.)
    const std::string ellipse = filledShape("el", 50, 50, 61, 47, "1,1,1,1");
    const std::string nothing = filledShape("rc", 50, 50, 0, 0, "1,1,1,1");
    const std::string overlapping =
        filledShape("rc", 40, 45, 50, 40, "1,0,0,1") + "," + filledShape("rc", 60, 55, 50, 40, "0,0,1,0.6", 70);
    const std::string gradient =
        R"({"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[90,90]},"p":{"a":0,"k":[50,50]},"r":{"a":0,"k":0}},)"
        R"({"ty":"gf","o":{"a":0,"k":100},"r":1,"s":{"a":0,"k":[5,0]},"e":{"a":0,"k":[95,0]},"t":1,)"
        R"("g":{"p":2,"k":{"a":0,"k":[0,1,0,0,1,0,0,1]}}},)"
        R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]})";
    const std::string masked = std::string(R"(,"hasMask":true,"masksProperties":[)") + mask("a", 30, 70) + "]";
    const std::string precompAsset = R"({"id":"c","layers":[)" + layerOf(overlapping, 100) + "," +
                                     solid("#00ff00", 40, 40, transform(45, 10)) + "]}";
    const struct {
        const char* name;
        std::string matted, assets;
        int tolerance;
    } cases[] = {
        {"half-opaque overlapping fills", layerOf(overlapping, 50, R"(,"tt":1)"), "", 0},
        {"gradient fill", layerOf(gradient, 100, R"(,"tt":1)"), "", 1},
        {"masked layer", layerOf(overlapping, 80, R"(,"tt":1)" + masked), "", 0},
        {"half-opaque precomposition",
         R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,"tt":1,"ks":)" + transform(0, 0, 100, 50) + "}",
         precompAsset, 0},
    };
    for (const auto& c : cases) {
        Rendered direct(document(100, 100, layerOf(ellipse, 100) + "," + c.matted, c.assets));
        Rendered drawn(document(100, 100, layerOf(ellipse + "," + nothing, 100) + "," + c.matted, c.assets));
        ASSERT_TRUE(direct.loaded() && drawn.loaded()) << c.name;
        const Frame a = direct.render(0, 100, 100), b = drawn.render(0, 100, 100);
        int shown = 0;
        for (size_t i = 0; i < a.pixels.size(); ++i) {
            for (const int shift : {0, 8, 16, 24}) {
                const int channelA = int(a.pixels[i] >> shift & 0xff), channelB = int(b.pixels[i] >> shift & 0xff);
                ASSERT_LE(std::abs(channelA - channelB), c.tolerance) << c.name << " at " << i % 100 << "," << i / 100;
            }
            shown += alphaOf(a.pixels[i]) != 0;
        }
        // Something shows, and only inside the ellipse's box.
        EXPECT_GT(shown, 500) << c.name;
        EXPECT_EQ(a.at(10, 50), 0u) << c.name;
        EXPECT_EQ(a.at(50, 10), 0u) << c.name;
    }
}

TEST(MatteRender, AlphaInvertedThroughTransparentSourceShowsTheWholeLayer)
{
    Rendered doc(document(100, 100, matted(2, solid("#00ff00", 100, 100, transform(0, 0, 100, 0)))));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    for (const uint32_t x : {20u, 80u}) {
        EXPECT_NEAR(double(alphaOf(f.at(x, 50))), 255.0, 1.0) << x;
        EXPECT_EQ(redOf(f.at(x, 50)), alphaOf(f.at(x, 50))) << x;
    }
}

TEST(MatteRender, AbsentSourceHidesAnAlphaMattedLayerAndRevealsAnInvertedOne)
{
    // The source starts at frame 30: at frame 0 it does not show.
    for (const int type : {1, 2}) {
        Rendered doc(document(100, 100, matted(type, solid("#00ff00", 50, 100, transform(0, 0), R"(,"ip":30)"))));
        ASSERT_TRUE(doc.loaded());
        const Frame f = doc.render(0, 100, 100);
        EXPECT_EQ(f.at(20, 50), type == 2 ? kRed : 0u) << type;
        EXPECT_EQ(f.at(80, 50), type == 2 ? kRed : 0u) << type;
    }
}

TEST(MatteRender, MattedLayerWithNothingAboveIsNeverDrawn)
{
    Rendered doc(document(100, 100, solid("#ff0000", 100, 100, transform(0, 0), R"(,"tt":1)")));
    ASSERT_TRUE(doc.loaded());
    EXPECT_EQ(doc.render(0, 100, 100).at(50, 50), 0u);
}

TEST(MatteRender, MatteNamedByIdMayLieBelowAndServeSeveralLayers)
{
    // Top to bottom: a red layer over the right half and a blue layer over
    // the left half, both matted by id 3; then an unrelated grey band at the
    // top; then source 3, a green square over the middle, below all of them.
    const std::string layers = solid("#ff0000", 50, 100, transform(50, 0), R"(,"ind":1,"tt":1,"tp":3)") + "," +
                               solid("#0000ff", 50, 100, transform(0, 0), R"(,"ind":2,"tt":1,"tp":3)") + "," +
                               solid("#808080", 100, 10, transform(0, 0), R"(,"ind":4)") + "," +
                               solid("#00ff00", 40, 100, transform(30, 0), R"(,"ind":3,"td":1)");
    Rendered doc(document(100, 100, layers));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_EQ(f.at(60, 50), 0xFFFF0000u); // red inside the source
    EXPECT_EQ(f.at(40, 50), 0xFF0000FFu); // blue inside the source
    EXPECT_EQ(f.at(90, 50), 0u);          // outside the source nothing shows,
    EXPECT_EQ(f.at(10, 50), 0u);          // and the source itself is not drawn
    EXPECT_EQ(f.at(10, 5), 0xFF808080u);  // the layer between is drawn as usual
}

TEST(MatteRender, MatteInsideAnOffscreenPrecompositionMatchesTheTopLevel)
{
    // The same matte pair inside a half-transparent precomposition of two
    // layers: still only the left half, at half alpha.
    const std::string asset = R"({"id":"c","layers":[)" + matted(1, solid("#00ff00", 50, 100, transform(0, 0))) + "]}";
    const std::string layer =
        R"({"ty":0,"refId":"c","ip":0,"op":60,"w":100,"h":100,"ks":)" + transform(0, 0, 100, 50) + "}";
    Rendered doc(document(100, 100, layer, asset));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 100, 100);
    EXPECT_NEAR(double(alphaOf(f.at(20, 50))), 127.0, 2.0);
    EXPECT_EQ(greenOf(f.at(20, 50)), 0u);
    EXPECT_EQ(f.at(80, 50), 0u);
}

} // namespace
} // namespace brix::testing
