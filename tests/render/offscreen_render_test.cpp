// Offscreen bitmaps of layer opacity, precompositions and mattes: how large
// they are, when they are skipped, and that the pictures stay as they were.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "parser/document_parser.h"
#include "render/composition_item.h"
#include "render_fixture.h"

namespace brix::testing {
namespace {

// Copies the text into a buffer that ends in a NUL byte, while the length handed to parseFront
// still counts only the JSON characters, so the terminator is not parsed as part of the document.
RefPtr<CompositionModel> parse(std::string json)
{
    std::vector<char> bytes(json.begin(), json.end());
    bytes.push_back('\0');
    return parseFront(bytes.data(), json.size(), "");
}

// A group holding one red square of `size` with its top-left corner at (x, y).
std::string square(int x, int y, int size)
{
    // The rectangle's "p" is its centre, so the corner is shifted by half the side: square(100,
    // 100, 20) is centred on (110, 110) and covers 100..120 on both axes, with the right and
    // bottom edges excluded.
    const std::string half = std::to_string(x + size / 2) + "," + std::to_string(y + size / 2);
    return R"({"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[)" + std::to_string(size) + "," + std::to_string(size) +
           R"(]},"p":{"a":0,"k":[)" + half +
           R"(]},"r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},)" +
           R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]})";
}

// Unlike the builder's shapeLayer, this one sets the layer's opacity through its transform and
// keeps the layer alive over frames 0..60; `extra` is pasted straight after the transform, so it
// needs its own leading comma.
std::string shapeLayer(const std::string& shapes, int opacity, const std::string& extra = "")
{
    return R"({"ty":4,"ip":0,"op":60,"st":0,"ks":)" + transform(0, 0, 100, float(opacity)) + extra + R"(,"shapes":[)" +
           shapes + "]}";
}

// at() assumes the 200-pixel rows that draw() renders; offscreenBytes holds
// item.offscreens().peakBytes() as read after the render.
struct Drawn {
    std::vector<uint32_t> pixels;
    uint64_t offscreenBytes = 0;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * 200 + size_t(x)]; }
};

// Renders a 200 x 200 composition at its own size.
Drawn draw(const std::string& layers, const std::string& assets = "")
{
    // A parse failure is recorded as a failed expectation and an empty Drawn comes back, with
    // offscreenBytes still 0.
    Drawn d;
    RefPtr<CompositionModel> model = parse(document(200, 200, layers, assets));
    EXPECT_TRUE(model);
    if (!model) return d;
    CompositionItem item(model);
    // Pixels start at 0, so anything the render leaves alone reads as fully transparent; update
    // runs for frame 0 at the full size before render, and each row is 200 × 4 bytes.
    d.pixels.assign(200 * 200, 0);
    item.update(0, Size{200, 200}, true);
    item.render(Surface(d.pixels.data(), 200, 200, 200 * 4));
    d.offscreenBytes = item.offscreens().peakBytes();
    return d;
}

// The squares cover 100..120 and 110..130 and overlap on 110..120, so their union fits a 30 × 30
// box: 30 × 30 × 4 = 3600 bytes of offscreen in the half-opaque cases below.
const std::string kOverlapping = square(100, 100, 20) + "," + square(110, 110, 20);

TEST(OffscreenRender, OffscreensCoverOnlyWhatTheirContentCovers)
{
    // Listed after the layers it sits under, so it is drawn first and gives the blended layers
    // something to blend with.
    const std::string kBackdrop = solid("#ffffff", 200, 200, transform(0, 0));
    // The blend mode is set on the fill ("bm" inside the fill) rather than on the layer, and the
    // expected offscreen is still only the square's 20 × 20 box.
    const std::string multipliedSquare =
        R"({"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[110,110]},"r":{"a":0,"k":0}},)"
        R"({"ty":"fl","c":{"a":0,"k":[0.5,0.5,0.5,1]},"o":{"a":0,"k":100},"r":1,"bm":1},)"
        R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]})";
    // The case below relies on these values making a shadow 10 pixels below the 20 × 20 layer, so
    // layer and shadow together span 20 × 30.
    const std::string kShadow =
        R"({"ty":25,"ef":[{"ty":2,"v":{"a":0,"k":[0,0,0,1]}},{"ty":0,"v":{"a":0,"k":255}},{"ty":0,"v":{"a":0,"k":180}},)"
        R"({"ty":0,"v":{"a":0,"k":10}},{"ty":0,"v":{"a":0,"k":0}}]})";
    // With the spread of 9 pixels each way, the 20-pixel solid needs 20 + 2 × 9 = 38 pixels per
    // side.
    const std::string kBlur = R"({"ty":29,"ef":[{"ty":0,"v":{"a":0,"k":10}},{"ty":0,"v":{"a":0,"k":1}}]})";
    // A half-opaque precomposition whose two solids sit where kOverlapping's squares do, so it
    // needs the same 30 × 30 offscreen.
    const std::string precomp =
        R"({"ty":0,"refId":"c","ip":0,"op":60,"w":200,"h":200,"ks":)" + transform(0, 0, 100, 50) + "}";
    const std::string precompAsset = R"({"id":"c","layers":[)" + solid("#ff0000", 20, 20, transform(100, 100)) + "," +
                                     solid("#ff0000", 20, 20, transform(110, 110)) + "]}";
    // The matte source covers x 100..130, the matted layer x 110..140: only
    // their common 20 x 30 box is drawn, twice (source and layer) when the
    // source must be drawn to know its alpha, once (the layer) when its
    // alpha is its coverage.
    const std::string matte = solid("#00ff00", 30, 30, transform(100, 100, 100, 50)) + "," +
                              solid("#ff0000", 30, 30, transform(110, 100), R"(,"tt":1)");
    // The same matte with the source at full opacity, so only the matted layer needs an offscreen.
    const std::string opaqueMatte = solid("#00ff00", 30, 30, transform(100, 100)) + "," +
                                    solid("#ff0000", 30, 30, transform(110, 100), R"(,"tt":1)");
    // `bytes` is the expected peak; 0 means no offscreen is made at all, as for content wholly
    // outside the 200 × 200 view.
    const struct {
        const char* name;
        std::string layers, assets;
        uint64_t bytes;
    } cases[] = {
        {"half-opaque layer of overlapping squares", shapeLayer(kOverlapping, 50), "", 30 * 30 * 4},
        {"half-opaque precomposition of overlapping solids", precomp, precompAsset, 30 * 30 * 4},
        {"alpha matte of a half-transparent source", matte, "", 2 * 20 * 30 * 4},
        {"alpha matte of an opaque source", opaqueMatte, "", 20 * 30 * 4},
        {"overlapping squares outside the view", shapeLayer(square(-100, -100, 20) + "," + square(-90, -90, 20), 50),
         "", 0},
        {"multiplied layer", solid("#808080", 20, 20, transform(100, 100), R"(,"bm":1)") + "," + kBackdrop, "",
         20 * 20 * 4},
        {"multiplied fill", shapeLayer(multipliedSquare, 100) + "," + kBackdrop, "", 20 * 20 * 4},
        // The layer and its shadow 10 below, and the shadow's scratch.
        {"drop shadow", solid("#ff0000", 20, 20, transform(100, 100), R"(,"ef":[)" + kShadow + "]"), "",
         2 * 20 * 30 * 4},
        // Blurriness 10 spreads up to 9 pixels each way.
        {"blur", solid("#ff0000", 20, 20, transform(100, 100), R"(,"ef":[)" + kBlur + "]"), "", 38 * 38 * 4},
    };
    for (const auto& c : cases) {
        const Drawn d = draw(c.layers, c.assets);
        EXPECT_EQ(d.offscreenBytes, c.bytes) << c.name;
    }
}

// At half opacity each square alone gives alpha 255 × 0.5 = 127.5; had the squares been blended
// one by one, the overlap at (115, 115) would reach 127.5 + 127.5 × 0.5 ≈ 191. (99, 99) and (130,
// 130) lie just outside the union.
TEST(OffscreenRender, HalfOpaqueOverlapsAreNotDarker)
{
    const Drawn d = draw(shapeLayer(kOverlapping, 50));
    EXPECT_NEAR(double(alphaOf(d.at(105, 105))), 127.5, 2.0);
    EXPECT_EQ(d.at(115, 115), d.at(105, 105));
    EXPECT_EQ(d.at(125, 125), d.at(105, 105));
    EXPECT_EQ(d.at(99, 99), 0u);
    EXPECT_EQ(d.at(130, 130), 0u);
}

// None of these covers a pixel twice, so opacity can go into the paint and no offscreen is
// expected; red equal to alpha at about 127.5 is full red at half strength in premultiplied
// pixels.
TEST(OffscreenRender, OpacityOfContentThatDoesNotOverlapGoesIntoThePaint)
{
    // A circle of radius 30 about (100, 100) stroked 10 wide, so the stroke spans x 125..135 on
    // the right, where the checked pixel (130, 100) lies.
    const std::string stroke =
        R"({"ty":"gr","it":[{"ty":"el","d":1,"s":{"a":0,"k":[60,60]},"p":{"a":0,"k":[100,100]}},)"
        R"({"ty":"st","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":10},"lc":2,"lj":1,"ml":4},)"
        R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]})";
    const struct {
        const char* name;
        std::string layers;
        int x, y; // a pixel inside the content
    } cases[] = {
        {"one square", shapeLayer(square(100, 100, 20), 50), 110, 110},
        {"squares apart", shapeLayer(square(10, 10, 20) + "," + square(100, 100, 20), 50), 15, 15},
        {"one stroke", shapeLayer(stroke, 50), 130, 100},
        {"solid layer", solid("#ff0000", 20, 20, transform(100, 100, 100, 50)), 110, 110},
    };
    for (const auto& c : cases) {
        const Drawn d = draw(c.layers);
        EXPECT_EQ(d.offscreenBytes, 0u) << c.name;
        EXPECT_NEAR(double(alphaOf(d.at(c.x, c.y))), 127.5, 2.0) << c.name;
        EXPECT_NEAR(double(redOf(d.at(c.x, c.y))), 127.5, 2.0) << c.name;
    }
}

// Checks that the per-frame offscreen budget drops whole layers past its end rather than drawing
// them wrongly.
TEST(OffscreenRender, OffscreensBeyondTheFrameBudgetAreLeftOut)
{
    // Every layer needs a frame-sized offscreen (two overlapping squares at
    // half opacity). The first layer of the document, drawn last, is blue:
    // it shows while the frame's budget lasts and is left out past it.
    auto layers = [](int count) {
        // An 8 × 8 blue square centred on (4, 4) fills the whole 8 × 8 frame, as do the red
        // squares below, so every layer's offscreen is frame-sized.
        const std::string blue =
            R"({"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[8,8]},"p":{"a":0,"k":[4,4]},"r":{"a":0,"k":0}},)"
            R"({"ty":"fl","c":{"a":0,"k":[0,0,1,1]},"o":{"a":0,"k":100},"r":1},)"
            R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100}}]})";
        std::string out = shapeLayer(blue + "," + blue, 50);
        // count − 1 red layers follow the blue one in the document, so they are all drawn before
        // it.
        for (int i = 1; i < count; ++i) out += "," + shapeLayer(square(0, 0, 8) + "," + square(0, 0, 8), 50);
        return out;
    };
    // With exactly RenderContext::kOffscreenFrames layers the blue one still gets its offscreen;
    // with one more it is the one left out.
    const struct {
        int layers;
        bool blueShows;
    } cases[] = {
        {int(RenderContext::kOffscreenFrames), true},
        {int(RenderContext::kOffscreenFrames) + 1, false},
    };
    for (const auto& c : cases) {
        RefPtr<CompositionModel> model = parse(document(8, 8, layers(c.layers)));
        ASSERT_TRUE(model);
        CompositionItem item(model);
        std::vector<uint32_t> pixels(8 * 8, 0);
        item.update(0, Size{8, 8}, true);
        item.render(Surface(pixels.data(), 8, 8, 8 * 4));
        // (4, 4) is index 4 × 8 + 4 = 36; red is required too, so a frame left empty altogether
        // cannot pass as blue being left out.
        EXPECT_EQ(blueOf(pixels[4 * 8 + 4]) > 0, c.blueShows) << c.layers << " layers";
        EXPECT_GT(redOf(pixels[4 * 8 + 4]), 0u) << c.layers << " layers";
    }
}

} // namespace
} // namespace brix::testing
