#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "render_fixture.h"

namespace brix::testing {
namespace {

std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string colourParam(double r, double g, double b)
{
    return R"({"ty":2,"nm":"colour","v":{"a":0,"k":[)" + num(r) + "," + num(g) + "," + num(b) + ",1]}}";
}

std::string slider(double v) { return R"({"ty":0,"nm":"value","v":{"a":0,"k":)" + num(v) + "}}"; }

std::string dropShadow(double direction, double distance, double softness, double opacity = 255)
{
    return R"({"ty":25,"nm":"Drop Shadow","mn":"ADBE Drop Shadow","en":1,"ef":[)" + colourParam(0, 0, 0) + "," +
           slider(opacity) + "," + slider(direction) + "," + slider(distance) + "," + slider(softness) + "," +
           slider(0) + "]}";
}

std::string gaussianBlur(double blurriness, int dimensions = 1)
{
    return R"({"ty":29,"nm":"Gaussian Blur","mn":"ADBE Gaussian Blur 2","ef":[)" + slider(blurriness) + "," +
           slider(dimensions) + "," + slider(0) + "]}";
}

std::string fillEffect(double r, double g, double b, double opacity)
{
    return R"({"ty":21,"nm":"Fill","mn":"ADBE Fill","ef":[)" + slider(0) + "," + slider(0) + "," +
           colourParam(r, g, b) + "," + slider(0) + "," + slider(0) + "," + slider(0) + "," + slider(opacity) + "]}";
}

std::string tint(double amount)
{
    // Black maps to blue, white to green.
    return R"({"ty":20,"nm":"Tint","mn":"ADBE Tint","ef":[)" + colourParam(0, 0, 1) + "," + colourParam(0, 1, 0) + "," +
           slider(amount) + "]}";
}

std::string tritone()
{
    return R"({"ty":23,"nm":"Tritone","mn":"ADBE Tritone","ef":[)" + colourParam(1, 0, 0) + "," + colourParam(0, 1, 0) +
           "," + colourParam(0, 0, 1) + "," + slider(0) + "]}";
}

// A 60x60 composition holding a `size` square solid of `colour` with its
// top-left corner at (x, y) and the given effects.
std::string squareWith(const std::string& effects, const std::string& colour = "#ffffff", int size = 10, int x = 25,
                       int y = 25, float scale = 100, float opacity = 100)
{
    return document(
        60, 60,
        solid(colour, size, size, transform(float(x), float(y), scale, opacity), R"(,"ind":1,"ef":[)" + effects + "]"));
}

int alphaSum(const Frame& f)
{
    int sum = 0;
    for (uint32_t p : f.pixels) sum += int(alphaOf(p));
    return sum;
}

struct ShadowCase {
    const char* name;
    double direction;
    int dx, dy;
};

// Directions are degrees clockwise from straight up; the shadow of a sharp
// square is the square moved by the distance, behind it.
TEST(LayerEffects, DropShadowAppearsOffsetByItsDistanceInItsDirection)
{
    const ShadowCase cases[] = {
        {"down", 180, 0, 8}, {"right", 90, 8, 0}, {"up", 0, 0, -8}, {"left", 270, -8, 0}, {"down-left", 225, -6, 6}};
    for (const ShadowCase& c : cases) {
        const double distance = std::hypot(c.dx, c.dy);
        Rendered doc(squareWith(dropShadow(c.direction, distance, 0)));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const Frame f = doc.render(0, 60, 60);
        // The square itself stays white and opaque.
        EXPECT_EQ(f.at(30, 30), 0xffffffffu) << c.name;
        // Its shadow: the square moved by (dx, dy), black where the square
        // does not cover it.
        const int sx = 30 + c.dx + (c.dx > 0 ? 3 : c.dx < 0 ? -3 : 0);
        const int sy = 30 + c.dy + (c.dy > 0 ? 3 : c.dy < 0 ? -3 : 0);
        EXPECT_EQ(f.at(uint32_t(sx), uint32_t(sy)), 0xff000000u) << c.name;
        // Beyond the moved square, and on the side away from the shadow,
        // nothing.
        EXPECT_EQ(alphaOf(f.at(uint32_t(30 + c.dx + (c.dx >= 0 ? 7 : -7)), uint32_t(30 + c.dy + (c.dy >= 0 ? 7 : -7)))),
                  0u)
            << c.name;
        EXPECT_EQ(alphaOf(f.at(uint32_t(30 - c.dx), uint32_t(30 - c.dy))), c.dx == 0 && c.dy == 0 ? 255u : 0u)
            << c.name;
    }
}

// Distances are in the composition's units: they scale with the rendered
// size, not with the layer's own scale.
TEST(LayerEffects, DropShadowDistanceFollowsTheCompositionScale)
{
    Rendered doc(squareWith(dropShadow(180, 8, 0)));
    const Frame twice = doc.render(0, 120, 120);
    // The square covers 50..69; its shadow 66..85 down.
    EXPECT_EQ(twice.at(60, 80), 0xff000000u);
    EXPECT_EQ(alphaOf(twice.at(60, 88)), 0u);

    // The same square drawn at double scale from a 5-unit solid.
    Rendered scaled(squareWith(dropShadow(180, 8, 0), "#ffffff", 5, 25, 25, 200));
    const Frame f = scaled.render(0, 60, 60);
    EXPECT_EQ(f.at(30, 40), 0xff000000u);
    EXPECT_EQ(alphaOf(f.at(30, 44)), 0u);
}

TEST(LayerEffects, SoftShadowFadesOutwardAndLayerOpacityFadesItToo)
{
    Rendered soft(squareWith(dropShadow(180, 10, 10)));
    const Frame f = soft.render(0, 60, 60);
    // Below the square the shadow is darkest near its middle and fades
    // away from it, symmetric left and right.
    const uint32_t middle = alphaOf(f.at(30, 42)), further = alphaOf(f.at(30, 49));
    EXPECT_GT(middle, further);
    EXPECT_GT(further, 0u);
    EXPECT_NEAR(int(alphaOf(f.at(24, 42))), int(alphaOf(f.at(35, 42))), 2);

    Rendered faded(squareWith(dropShadow(180, 10, 10), "#ffffff", 10, 25, 25, 100, 50));
    const Frame g = faded.render(0, 60, 60);
    EXPECT_NEAR(int(alphaOf(g.at(30, 42))), int(middle) / 2, 2);
    EXPECT_NEAR(int(alphaOf(g.at(30, 26))), 128, 1);
}

TEST(LayerEffects, GaussianBlurSpreadsSymmetricallyAndKeepsTheTotalAlpha)
{
    Rendered sharp(squareWith(""));
    const int before = alphaSum(sharp.render(0, 60, 60));
    ASSERT_EQ(before, 100 * 255);

    Rendered blurred(squareWith(gaussianBlur(10)));
    const Frame f = blurred.render(0, 60, 60);
    EXPECT_NEAR(alphaSum(f), before, before * 0.03);
    // Spread past the square's edges, weaker with distance.
    EXPECT_GT(alphaOf(f.at(22, 30)), alphaOf(f.at(19, 30)));
    EXPECT_GT(alphaOf(f.at(19, 30)), 0u);
    EXPECT_LT(alphaOf(f.at(30, 30)), 255u);
    // Mirror pixels about the square's centre (30, 30) match.
    for (int k = 1; k < 12; ++k) {
        EXPECT_NEAR(int(alphaOf(f.at(uint32_t(30 - k), 30))), int(alphaOf(f.at(uint32_t(29 + k), 30))), 1) << k;
        EXPECT_NEAR(int(alphaOf(f.at(30, uint32_t(30 - k)))), int(alphaOf(f.at(30, uint32_t(29 + k)))), 1) << k;
        EXPECT_NEAR(int(alphaOf(f.at(uint32_t(30 - k), 30))), int(alphaOf(f.at(30, uint32_t(30 - k)))), 1) << k;
    }
    // Premultiplied pixels stay valid: white at any alpha.
    for (uint32_t p : f.pixels) ASSERT_EQ(redOf(p), alphaOf(p));

    // Across only: nothing spreads up or down.
    Rendered across(squareWith(gaussianBlur(10, 2)));
    const Frame h = across.render(0, 60, 60);
    EXPECT_GT(alphaOf(h.at(20, 30)), 0u);
    EXPECT_EQ(alphaOf(h.at(30, 23)), 0u);
}

TEST(LayerEffects, FillRecoloursWhatTheLayerCoversAtItsOpacity)
{
    Rendered full(squareWith(fillEffect(0, 0, 1, 1), "#ff0000"));
    const Frame f = full.render(0, 60, 60);
    EXPECT_EQ(f.at(30, 30), 0xff0000ffu);
    EXPECT_EQ(f.at(10, 10), 0u);

    Rendered half(squareWith(fillEffect(0, 0, 1, 0.5), "#ff0000"));
    const Frame g = half.render(0, 60, 60);
    EXPECT_NEAR(int(redOf(g.at(30, 30))), 128, 1);
    EXPECT_NEAR(int(blueOf(g.at(30, 30))), 128, 1);
    EXPECT_EQ(alphaOf(g.at(30, 30)), 255u);
}

struct ColourMapCase {
    const char* name;
    std::string effect;
    const char* colour;
    int r, g, b;
};

// Tint maps black..white onto its two colours; tritone maps dark, middle
// and light onto its shadows, midtones and highlights.
TEST(LayerEffects, TintAndTritoneMapLuminanceOntoTheirColours)
{
    const ColourMapCase cases[] = {
        {"tint white", tint(100), "#ffffff", 0, 255, 0},
        {"tint black", tint(100), "#000000", 0, 0, 255},
        {"tint white halfway", tint(50), "#ffffff", 128, 255, 128},
        {"tint off", tint(0), "#ff0000", 255, 0, 0},
        {"tritone white", tritone(), "#ffffff", 255, 0, 0},
        {"tritone black", tritone(), "#000000", 0, 0, 255},
    };
    for (const ColourMapCase& c : cases) {
        Rendered doc(squareWith(c.effect, c.colour));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const uint32_t p = doc.render(0, 60, 60).at(30, 30);
        EXPECT_EQ(alphaOf(p), 255u) << c.name;
        EXPECT_NEAR(int(redOf(p)), c.r, 1) << c.name;
        EXPECT_NEAR(int(greenOf(p)), c.g, 1) << c.name;
        EXPECT_NEAR(int(blueOf(p)), c.b, 1) << c.name;
    }
}

// Switched-off effects, expression controls and effects not drawn leave the
// layer exactly as it is drawn without them.
TEST(LayerEffects, SwitchedOffUnknownAndControlEffectsChangeNothing)
{
    const Frame plain = Rendered(squareWith("")).render(0, 60, 60);
    const std::string off = dropShadow(180, 8, 4);
    const std::string effects[] = {
        off.substr(0, off.size() - 1) + R"(,"en":0})",
        R"({"ty":5,"nm":"Slider","mn":"ADBE Slider Control","ef":[)" + slider(40) + "]}",
        R"({"ty":5,"nm":"Motion","mn":"ADBE Motion Blur","ef":[)" + slider(90) + "," + slider(80) + "]}",
        dropShadow(180, 8, 4, 0),
    };
    for (const std::string& e : effects) {
        const Frame f = Rendered(squareWith(e)).render(0, 60, 60);
        EXPECT_EQ(f.pixels, plain.pixels) << e;
    }
}

// Effects run in the order listed: a fill after a shadow recolours the
// shadow as well; before it, only the layer.
TEST(LayerEffects, EffectsRunInTheOrderListed)
{
    const Frame fillLast = Rendered(squareWith(dropShadow(180, 8, 0) + "," + fillEffect(1, 0, 0, 1))).render(0, 60, 60);
    EXPECT_EQ(fillLast.at(30, 40), 0xffff0000u);
    const Frame fillFirst =
        Rendered(squareWith(fillEffect(1, 0, 0, 1) + "," + dropShadow(180, 8, 0))).render(0, 60, 60);
    EXPECT_EQ(fillFirst.at(30, 40), 0xff000000u);
    EXPECT_EQ(fillFirst.at(30, 30), 0xffff0000u);
}

} // namespace
} // namespace brix::testing
