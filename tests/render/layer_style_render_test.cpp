#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render_fixture.h"

namespace brix::testing {
namespace {

std::string property(double v) { return R"({"a":0,"k":)" + number(v) + "}"; }

std::string colour(double r, double g, double b)
{
    return R"({"a":0,"k":[)" + number(r) + "," + number(g) + "," + number(b) + ",1]}";
}

std::string strokeStyle(double size, const std::string& c = colour(1, 0, 0))
{
    return R"({"ty":0,"nm":"Stroke","c":)" + c + R"(,"s":)" + property(size) + "}";
}

std::string shadowStyle(double angle, double distance, double size = 0, double opacity = 100)
{
    return R"({"ty":1,"nm":"Drop Shadow","c":)" + colour(0, 0, 0) + R"(,"o":)" + property(opacity) + R"(,"a":)" +
           property(angle) + R"(,"s":)" + property(size) + R"(,"d":)" + property(distance) + R"(,"ch":)" + property(0) +
           "}";
}

// A 60x60 composition holding a white 20x20 solid covering pixels 20..39
// both ways, with the given styles.
std::string squareStyled(const std::string& styles, float opacity = 100)
{
    return document(60, 60,
                    solid("#ffffff", 20, 20, transform(20, 20, 100, opacity), R"(,"ind":1,"sy":[)" + styles + "]"));
}

struct PixelCase {
    const char* where;
    uint32_t x, y;
    uint32_t expected;
};

// An outside stroke of width 4 is a band from the square's edge 4 pixels
// out, with round corners; the square itself keeps its colour.
TEST(LayerStyles, StrokeStyleCoversTheRingOutsideTheLayerWithRoundCorners)
{
    Rendered doc(squareStyled(strokeStyle(4)));
    ASSERT_TRUE(doc.loaded());
    const Frame f = doc.render(0, 60, 60);
    const PixelCase cases[] = {
        {"inside", 30, 30, 0xffffffffu},
        {"inside, at the edge", 39, 30, 0xffffffffu},
        {"first pixel out, right", 40, 30, 0xffff0000u},
        {"third pixel out, left", 17, 30, 0xffff0000u},
        {"fourth pixel out, below", 30, 43, 0xffff0000u},
        {"two pixels beyond the band", 30, 45, 0u},
        {"far away", 5, 5, 0u},
        {"diagonal of the corner, inside the round", 41, 41, 0xffff0000u},
        // A square band would reach here: sqrt(2) * 3.5 > 4 from the corner.
        {"diagonal of the corner, outside the round", 43, 43, 0u},
    };
    for (const PixelCase& c : cases) EXPECT_EQ(f.at(c.x, c.y), c.expected) << c.where;
}

struct EdgeCase {
    const char* name;
    int left, top; // where the 20x20 square lies, partly off the frame
    double size;   // the stroke's width
    PixelCase pixels[4];
};

// The band is drawn from the layer's pixels in a box around what shows: a
// layer running off the frame is banded along the edges that show, not
// along the frame's edge, and a band wider than the frame covers all of it.
TEST(LayerStyles, StrokeStyleFollowsLayersCutByTheFrameAndBandsWiderThanIt)
{
    const EdgeCase cases[] = {
        {"off the top left",
         -10,
         -10,
         4,
         {{"inside", 5, 5, 0xffffffffu},
          {"band right of it", 12, 3, 0xffff0000u},
          {"band below it", 0, 13, 0xffff0000u},
          {"beyond the band", 15, 15, 0u}}},
        {"off the bottom right",
         50,
         45,
         3,
         {{"inside", 59, 59, 0xffffffffu},
          {"band left of it", 47, 58, 0xffff0000u},
          {"band above it", 55, 42, 0xffff0000u},
          {"beyond the band", 45, 40, 0u}}},
        {"wider than the frame",
         20,
         20,
         200,
         {{"inside", 30, 30, 0xffffffffu},
          {"frame corner", 0, 0, 0xffff0000u},
          {"far corner", 59, 59, 0xffff0000u},
          {"next to the square", 40, 30, 0xffff0000u}}},
    };
    for (const EdgeCase& c : cases) {
        Rendered doc(document(60, 60,
                              solid("#ffffff", 20, 20, transform(float(c.left), float(c.top)),
                                    R"(,"ind":1,"sy":[)" + strokeStyle(c.size) + "]")));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const Frame f = doc.render(0, 60, 60);
        for (const PixelCase& p : c.pixels) EXPECT_EQ(f.at(p.x, p.y), p.expected) << c.name << ", " << p.where;
    }
}

// The band takes the layer's opacity, and does not darken the half
// transparent layer itself.
TEST(LayerStyles, StrokeStyleOfAFadedLayerIsFadedAlike)
{
    Rendered doc(squareStyled(strokeStyle(4), 50));
    const Frame f = doc.render(0, 60, 60);
    EXPECT_NEAR(int(alphaOf(f.at(42, 30))), 128, 1);
    EXPECT_NEAR(int(redOf(f.at(42, 30))), 128, 1);
    EXPECT_EQ(greenOf(f.at(42, 30)), 0u);
    const uint32_t inside = f.at(30, 30);
    EXPECT_NEAR(int(alphaOf(inside)), 128, 1);
    EXPECT_EQ(redOf(inside), alphaOf(inside));
    EXPECT_EQ(greenOf(inside), alphaOf(inside));
}

int sign(int v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

struct ShadowCase {
    const char* name;
    double angle;
    int dx, dy;
};

// The angle is where the light comes from, anticlockwise from the right:
// the shadow falls the opposite way, moved by the distance.
TEST(LayerStyles, DropShadowStyleFallsAwayFromTheLightByItsDistance)
{
    const ShadowCase cases[] = {{"light above", 90, 0, 8},
                                {"light from the right", 0, -8, 0},
                                {"light below", 270, 0, -8},
                                {"light from the left", 180, 8, 0},
                                {"light from the top left", 135, 6, 6}};
    for (const ShadowCase& c : cases) {
        Rendered doc(squareStyled(shadowStyle(c.angle, std::hypot(c.dx, c.dy))));
        ASSERT_TRUE(doc.loaded()) << c.name;
        const Frame f = doc.render(0, 60, 60);
        EXPECT_EQ(f.at(30, 30), 0xffffffffu) << c.name;
        // The square covers 20..39 and its shadow the same moved by (dx, dy).
        const int sx = sign(c.dx), sy = sign(c.dy);
        // Past the square's edge on the shadow's side: the shadow.
        EXPECT_EQ(f.at(uint32_t(30 + 14 * sx), uint32_t(30 + 14 * sy)), 0xff000000u) << c.name;
        // Beyond the moved square, and on the lit side: nothing.
        EXPECT_EQ(alphaOf(f.at(uint32_t(30 + c.dx + 12 * sx), uint32_t(30 + c.dy + 12 * sy))), 0u) << c.name;
        EXPECT_EQ(alphaOf(f.at(uint32_t(30 - 12 * sx), uint32_t(30 - 12 * sy))), 0u) << c.name;
    }
}

// Whatever the document's order, the stroke goes around the layer and the
// shadow falls from both.
TEST(LayerStyles, ShadowStyleFallsFromTheStrokedLayer)
{
    for (const std::string& styles :
         {shadowStyle(90, 10) + "," + strokeStyle(4), strokeStyle(4) + "," + shadowStyle(90, 10)}) {
        Rendered doc(squareStyled(styles));
        const Frame f = doc.render(0, 60, 60);
        EXPECT_EQ(f.at(30, 42), 0xffff0000u);
        // The square's own shadow covers rows 30..49, the band's reaches 53.
        EXPECT_EQ(f.at(30, 52), 0xff000000u);
        EXPECT_EQ(alphaOf(f.at(30, 56)), 0u);
    }
}

// Styles brix does not draw (here an inner shadow and a bevel) leave the
// picture as it is without them.
TEST(LayerStyles, UnknownStyleTypesChangeNoPixel)
{
    Rendered plain(squareStyled(""));
    Rendered unknown(squareStyled(R"({"ty":2,"c":{"a":0,"k":[0,0,0,1]},"o":{"a":0,"k":100},"d":{"a":0,"k":5}},)"
                                  R"({"ty":5,"s":{"a":0,"k":5}})"));
    ASSERT_TRUE(unknown.loaded());
    EXPECT_EQ(unknown.render(0, 60, 60).pixels, plain.render(0, 60, 60).pixels);
}

TEST(LayerStyles, ColourOverlayRecoloursTheLayerAtItsOpacity)
{
    Rendered doc(squareStyled(R"({"ty":7,"c":)" + colour(0, 0, 1) + R"(,"so":)" + property(50) + "}"));
    const Frame f = doc.render(0, 60, 60);
    EXPECT_NEAR(int(redOf(f.at(30, 30))), 128, 1);
    EXPECT_EQ(blueOf(f.at(30, 30)), 255u);
    EXPECT_EQ(alphaOf(f.at(30, 30)), 255u);
    EXPECT_EQ(f.at(10, 10), 0u);
}

// A keyframed stroke width is read at the frame drawn.
TEST(LayerStyles, AnimatedStrokeWidthFollowsTheFrame)
{
    const std::string growing =
        R"({"ty":0,"c":)" + colour(1, 0, 0) +
        R"(,"s":{"a":1,"k":[{"t":0,"s":[1],"e":[9],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":20}]}})";
    Rendered doc(squareStyled(growing));
    EXPECT_EQ(alphaOf(doc.render(0, 60, 60).at(45, 30)), 0u);
    EXPECT_EQ(doc.render(20, 60, 60).at(45, 30), 0xffff0000u);
}

} // namespace
} // namespace brix::testing
