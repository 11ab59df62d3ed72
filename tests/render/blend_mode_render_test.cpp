#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "render_fixture.h"

namespace brix::testing {
namespace {

// A 20x20 composition: a backdrop solid, and above it a solid of `colour`
// with layer blend mode `bm` covering the left half only.
std::string blendedOver(const std::string& backdrop, const std::string& colour, int bm)
{
    return document(20, 20,
                    solid(colour, 10, 20, transform(0, 0), R"(,"ind":2,"bm":)" + std::to_string(bm)) + "," +
                        solid(backdrop, 20, 20, transform(0, 0), R"(,"ind":1)"));
}

void expectRgb(uint32_t pixel, int r, int g, int b, const std::string& what)
{
    EXPECT_EQ(alphaOf(pixel), 255u) << what;
    EXPECT_NEAR(int(redOf(pixel)), r, 1) << what;
    EXPECT_NEAR(int(greenOf(pixel)), g, 1) << what;
    EXPECT_NEAR(int(blueOf(pixel)), b, 1) << what;
}

struct SeparableCase {
    int bm;
    const char* name;
    double (*mix)(double s, double b);
};

// Grey 128 over grey 64 with every separable mode; each expected value is
// the mode's formula on straight colours.
TEST(LayerBlendMode, SeparableModesMixSourceAndBackdropByTheirFormula)
{
    const SeparableCase cases[] = {
        {1, "multiply", [](double s, double b) { return s * b; }},
        {2, "screen", [](double s, double b) { return s + b - s * b; }},
        {3, "overlay", [](double s, double b) { return b <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b); }},
        {4, "darken", [](double s, double b) { return s < b ? s : b; }},
        {5, "lighten", [](double s, double b) { return s > b ? s : b; }},
        {6, "colour dodge", [](double s, double b) { return std::fmin(1.0, b / (1 - s)); }},
        {7, "colour burn", [](double s, double b) { return 1 - std::fmin(1.0, (1 - b) / s); }},
        {8, "hard light", [](double s, double b) { return s <= 0.5 ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b); }},
        {9, "soft light",
         [](double s, double b) {
             return s <= 0.5 ? b - (1 - 2 * s) * b * (1 - b) : b + (2 * s - 1) * (std::sqrt(b) - b);
         }},
        {10, "difference", [](double s, double b) { return std::fabs(s - b); }},
        {11, "exclusion", [](double s, double b) { return s + b - 2 * s * b; }},
        {16, "add", [](double s, double b) { return std::fmin(1.0, s + b); }},
    };
    const double s = 128 / 255.0, b = 64 / 255.0;
    for (const SeparableCase& c : cases) {
        Rendered doc(blendedOver("#404040", "#808080", c.bm));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const Frame f = doc.render(0, 20, 20);
        const int v = int(std::lround(c.mix(s, b) * 255));
        expectRgb(f.at(5, 10), v, v, v, c.name);
        expectRgb(f.at(15, 10), 64, 64, 64, std::string(c.name) + " beside the layer");
    }
}

TEST(LayerBlendMode, MultiplyOfHalfGreyOverWhiteIsHalfGrey)
{
    Rendered doc(blendedOver("#ffffff", "#808080", 1));
    const Frame f = doc.render(0, 20, 20);
    expectRgb(f.at(5, 10), 128, 128, 128, "multiply");
}

// Where nothing lies under it, a blended layer shows as itself.
TEST(LayerBlendMode, OverTransparencyTheLayerIsDrawnAsItIs)
{
    Rendered doc(document(20, 20, solid("#808080", 10, 20, transform(0, 0), R"(,"ind":1,"bm":1)")));
    const Frame f = doc.render(0, 20, 20);
    expectRgb(f.at(5, 10), 128, 128, 128, "multiply over nothing");
    EXPECT_EQ(f.at(15, 10), 0u);
}

// The non-separable modes keep hue, saturation or luminosity of one side:
// red given grey's luminosity is (255, 74, 74) either way round.
TEST(LayerBlendMode, ColourAndLuminosityModesTradeLuminosity)
{
    Rendered luminosity(blendedOver("#ff0000", "#808080", 15));
    expectRgb(luminosity.render(0, 20, 20).at(5, 10), 255, 74, 74, "luminosity");
    Rendered colour(blendedOver("#808080", "#ff0000", 14));
    expectRgb(colour.render(0, 20, 20).at(5, 10), 255, 74, 74, "colour");
    // Saturation of grey is zero: the backdrop loses its hue.
    Rendered saturation(blendedOver("#ff0000", "#808080", 13));
    const uint32_t p = saturation.render(0, 20, 20).at(5, 10);
    EXPECT_EQ(redOf(p), greenOf(p));
    EXPECT_EQ(greenOf(p), blueOf(p));
}

// A fill carrying a mode mixes with what was drawn under it, whether its
// colour is solid or a gradient (here one of a single orange).
TEST(ShapeBlendMode, FillWithDarkenKeepsTheDarkerChannels)
{
    const struct {
        const char* name;
        const char* paint;
    } cases[] = {
        {"solid fill", R"({"ty":"fl","c":{"a":0,"k":[1,0.5,0,1]},"o":{"a":0,"k":100},"r":1,"bm":4})"},
        {"gradient fill",
         R"({"ty":"gf","t":1,"s":{"a":0,"k":[0,0]},"e":{"a":0,"k":[20,0]},"o":{"a":0,"k":100},"r":1,"bm":4,)"
         R"("g":{"p":2,"k":{"a":0,"k":[0,1,0.5,0,1,1,0.5,0]}}})"},
    };
    for (const auto& c : cases) {
        const std::string shapes =
            R"([{"ty":"rc","d":1,"s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[10,10]},"r":{"a":0,"k":0}},)" +
            std::string(c.paint) + "]";
        const std::string layer =
            R"({"ty":4,"ind":2,"ip":0,"op":60,"st":0,"ks":)" + transform(0, 0) + R"(,"shapes":)" + shapes + "}";
        Rendered doc(document(20, 20, layer + "," + solid("#ff00ff", 20, 10, transform(0, 0), R"(,"ind":1)")));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const Frame f = doc.render(0, 20, 20);
        expectRgb(f.at(10, 5), 255, 0, 0, std::string(c.name) + ": darken over magenta");
        expectRgb(f.at(10, 15), 255, 128, 0, std::string(c.name) + ": over nothing");
    }
}

} // namespace
} // namespace brix::testing
