// Shape content drawn end to end: small documents loaded and rendered
// through the module's operation table, checked at chosen pixels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "module/module.h"
#include "support/document_builder.h"
#include "support/module_table.h"

namespace brix {
namespace {

constexpr uint32_t kSize = 100;

using brix::testing::moduleApi;

// A 100 x 100 document with one shape layer holding `shapes`, and the layer
// transform `transform`.
std::string document(const std::string& shapes, const std::string& transform = "")
{
    const std::string ks = transform.empty() ? R"({"o":{"a":0,"k":100},"p":{"a":0,"k":[0,0]}})" : transform;
    testing::Header header;
    header.lastFrame = 10;
    return testing::document(header,
                             R"({"ty":4,"ind":1,"ip":0,"op":10,"st":0,"ks":)" + ks + R"(,"shapes":[)" + shapes + "]}");
}

std::string rect(float x, float y, float w, float h)
{
    return R"({"ty":"rc","p":{"a":0,"k":[)" + std::to_string(x) + "," + std::to_string(y) + R"(]},"s":{"a":0,"k":[)" +
           std::to_string(w) + "," + std::to_string(h) + R"(]},"r":{"a":0,"k":0}})";
}

std::string fill(const char* rgb, float opacity = 100)
{
    return std::string(R"({"ty":"fl","c":{"a":0,"k":[)") + rgb + R"(,1]},"o":{"a":0,"k":)" + std::to_string(opacity) +
           R"(},"r":1})";
}

// Cap codes: 1 butt, 2 round, 3 square.
std::string stroke(const char* rgb, float width, const std::string& dashes = "", int cap = 1)
{
    std::string s = std::string(R"({"ty":"st","c":{"a":0,"k":[)") + rgb +
                    R"(,1]},"o":{"a":0,"k":100},"w":{"a":0,"k":)" + std::to_string(width) + R"(},"lc":)" +
                    std::to_string(cap) + R"(,"lj":1,"ml":4)";
    if (!dashes.empty()) s += R"(,"d":)" + dashes;
    return s + "}";
}

// An open straight path from (x0, y0) to (x1, y1).
std::string line(float x0, float y0, float x1, float y1)
{
    return R"({"ty":"sh","ks":{"a":0,"k":{"i":[[0,0],[0,0]],"o":[[0,0],[0,0]],"v":[[)" + std::to_string(x0) + "," +
           std::to_string(y0) + "],[" + std::to_string(x1) + "," + std::to_string(y1) + R"(]],"c":false}}})";
}

std::string trim(float start, float end, float offset, int mode)
{
    return R"({"ty":"tm","s":{"a":0,"k":)" + std::to_string(start) + R"(},"e":{"a":0,"k":)" + std::to_string(end) +
           R"(},"o":{"a":0,"k":)" + std::to_string(offset) + R"(},"m":)" + std::to_string(mode) + "}";
}

std::string groupTransform(float opacity)
{
    return R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":)" +
           std::to_string(opacity) + "}}";
}

class Frame {
public:
    Frame(const std::string& doc, uint32_t frame = 0) : pixels(kSize * kSize, 0xDEADBEEF)
    {
        uint32_t w = 0, h = 0, frames = 0;
        double rate = 0;
        void* handle = moduleApi()->load(doc.c_str(), &w, &h, &frames, &rate);
        loaded = handle != nullptr;
        if (!handle) return;
        moduleApi()->render(handle, frame, pixels.data(), kSize, kSize, kSize * 4);
        moduleApi()->destroy(handle);
    }
    uint32_t at(int x, int y) const { return pixels[y * kSize + x]; }
    int alpha(int x, int y) const { return int(at(x, y) >> 24); }
    int red(int x, int y) const { return int(at(x, y) >> 16 & 0xFF); }
    int green(int x, int y) const { return int(at(x, y) >> 8 & 0xFF); }
    int blue(int x, int y) const { return int(at(x, y) & 0xFF); }

    bool loaded = false;
    std::vector<uint32_t> pixels;
};

TEST(ContentRender, FillBeforeTheOutlineDrawsNothing)
{
    // F1 (red), R, F2 (blue): only F2 fills R.
    const Frame f(document(fill("1,0,0") + "," + rect(50, 50, 20, 20) + "," + fill("0,0,1")));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.at(50, 50), 0xFF0000FFu);
    EXPECT_EQ(f.at(10, 10), 0u);
}

TEST(ContentRender, FirstPaintInTheDocumentIsOnTop)
{
    const Frame f(document(rect(50, 50, 20, 20) + "," + fill("0,1,0") + "," + fill("1,0,0")));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.at(50, 50), 0xFF00FF00u);
}

TEST(ContentRender, HalfOpaqueGroupOverOverlappingSquaresIsOneUniformArea)
{
    const std::string group = R"({"ty":"gr","it":[)" + rect(40, 50, 30, 30) + "," + rect(60, 50, 30, 30) + "," +
                              fill("1,0,0") + "," + groupTransform(50) + "]}";
    const Frame f(document(group));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.alpha(30, 50), 127);
    EXPECT_EQ(f.at(50, 50), f.at(30, 50)) << "the overlap is not darker";
    EXPECT_EQ(f.at(70, 50), f.at(30, 50));
    EXPECT_EQ(f.red(50, 50), 127);
}

TEST(ContentRender, StrokeWidthScalesWithTheLayer)
{
    // A horizontal line at y = 25 stroked 4 wide, under a layer scale of 2:
    // the stroke covers y 46..54 in the buffer.
    const std::string scaled = R"({"o":{"a":0,"k":100},"p":{"a":0,"k":[0,0]},"s":{"a":0,"k":[200,200]}})";
    const Frame f(document(line(10, 25, 40, 25) + "," + stroke("1,0,0", 4), scaled));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.alpha(50, 47), 255);
    EXPECT_EQ(f.alpha(50, 52), 255);
    EXPECT_EQ(f.alpha(50, 44), 0);
    EXPECT_EQ(f.alpha(50, 55), 0);
}

TEST(ContentRender, DashesAlternateAlongTheStroke)
{
    const std::string dashes =
        R"([{"n":"d","v":{"a":0,"k":10}},{"n":"g","v":{"a":0,"k":10}},{"n":"o","v":{"a":0,"k":0}}])";
    const Frame f(document(line(0, 50, 100, 50) + "," + stroke("1,0,0", 4, dashes)));
    ASSERT_TRUE(f.loaded);
    for (int x : {5, 25, 45, 65, 85}) EXPECT_EQ(f.alpha(x, 50), 255) << x;
    for (int x : {15, 35, 55, 75, 95}) EXPECT_EQ(f.alpha(x, 50), 0) << x;
}

// A one-point path and zero-length dashes draw their caps: a dot for round
// caps, a square for square caps, nothing for butt caps.
TEST(ContentRender, ZeroLengthStrokePiecesDrawTheirCaps)
{
    const std::string point = R"({"ty":"sh","ks":{"a":0,"k":{"i":[[0,0]],"o":[[0,0]],"v":[[50,50]],"c":false}}})";
    const std::string zeroDashes =
        R"([{"n":"d","v":{"a":0,"k":0}},{"n":"g","v":{"a":0,"k":20}},{"n":"o","v":{"a":0,"k":0}}])";
    struct Case {
        int cap;
        int centre;         // alpha at the point
        bool cornerCovered; // the corner pixel of the 10 x 10 square round it
    };
    const Case cases[] = {{2, 255, false}, {3, 255, true}, {1, 0, false}};
    auto expectCorner = [](int alpha, bool covered) {
        if (covered) EXPECT_GT(alpha, 240);
        else EXPECT_EQ(alpha, 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        const Frame single(document(point + "," + stroke("1,0,0", 10, "", c.cap)));
        ASSERT_TRUE(single.loaded);
        EXPECT_EQ(single.alpha(50, 50), c.centre);
        expectCorner(single.alpha(45, 45), c.cornerCovered);
        // Dots at 10, 30, 50, 70 and 90 along the line, nothing between.
        const Frame dashed(document(line(10, 50, 90, 50) + "," + stroke("1,0,0", 10, zeroDashes, c.cap)));
        ASSERT_TRUE(dashed.loaded);
        for (int x : {10, 30, 50, 70, 90}) {
            EXPECT_EQ(dashed.alpha(x - 1, 50), c.centre) << x;
            SCOPED_TRACE(x);
            expectCorner(dashed.alpha(x - 5, 45), c.cornerCovered);
        }
        for (int x : {20, 40, 60, 80}) EXPECT_EQ(dashed.alpha(x, 50), 0) << x;
    }
}

// Dashes are laid out by arc length in every direction: on a line from
// (0, 0) to (60, 80) (length 100) with dashes of 10 and gaps of 10, the
// point 88.5 along is in the fifth dash and 91.5 along in the gap after it.
TEST(ContentRender, DashesFollowTheArcLengthOnSlantedLines)
{
    const std::string dashes =
        R"([{"n":"d","v":{"a":0,"k":10}},{"n":"g","v":{"a":0,"k":10}},{"n":"o","v":{"a":0,"k":0}}])";
    const Frame f(document(line(0, 0, 60, 80) + "," + stroke("1,0,0", 4, dashes)));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.alpha(53, 70), 255); // centre 88.5 along
    EXPECT_EQ(f.alpha(54, 73), 0);   // centre 91.5 along
    EXPECT_EQ(f.alpha(32, 43), 0);   // centre 54.3 along, in the third gap
    EXPECT_EQ(f.alpha(38, 51), 255); // centre 64.3 along, in the fourth dash
}

// A stroke under a non-uniform scale or a skew is the transformed outline of
// the untransformed stroke. The stroke (width 8, miter joins) of a 30 x 50
// rectangle is the ring between a 38 x 58 and a 22 x 42 rectangle, so each
// transformed stroke must cover what that ring filled even-odd under the
// same transform covers.
TEST(ContentRender, StrokesAreTransformedWithTheirShape)
{
    auto group = [](const std::string& items, const std::string& scale, float skew, float rotation) {
        return R"({"ty":"gr","it":[)" + items +
               R"(,{"ty":"tr","p":{"a":0,"k":[50,50]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[)" + scale +
               R"(]},"r":{"a":0,"k":)" + std::to_string(rotation) + R"(},"o":{"a":0,"k":100},"sk":{"a":0,"k":)" +
               std::to_string(skew) + R"(},"sa":{"a":0,"k":0}}]})";
    };
    const std::string evenOddFill = R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":2})";
    struct Case {
        const char* name;
        const char* scale;
        float skew, rotation;
    };
    const Case cases[] = {
        {"uniform", "150,150", 0, 0}, {"twice as wide", "200,100", 0, 0}, {"squashed", "150,50", 0, 0},
        {"skewed", "100,100", 30, 0}, {"skewed back", "100,100", -30, 0}, {"stretched and turned", "150,60", 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame stroked(
            document(group(rect(0, 0, 30, 50) + "," + stroke("1,0,0", 8), c.scale, c.skew, c.rotation)));
        const Frame ring(document(
            group(rect(0, 0, 38, 58) + "," + rect(0, 0, 22, 42) + "," + evenOddFill, c.scale, c.skew, c.rotation)));
        ASSERT_TRUE(stroked.loaded);
        ASSERT_TRUE(ring.loaded);
        int covered = 0, differing = 0;
        for (int y = 0; y < int(kSize); ++y) {
            for (int x = 0; x < int(kSize); ++x) {
                covered += ring.alpha(x, y) > 128;
                differing += std::abs(stroked.alpha(x, y) - ring.alpha(x, y)) > 64;
            }
        }
        EXPECT_GT(covered, 500);
        EXPECT_EQ(differing, 0);
    }
}

TEST(ContentRender, TrimKeepsTheSegment)
{
    struct Case {
        float start, end, offset;
        std::vector<int> drawn, empty;
    };
    const Case cases[] = {
        {0, 100, 0, {5, 50, 95}, {}},          {20, 20, 0, {}, {5, 50, 95}},
        {25, 75, 0, {30, 70}, {20, 80}},       {80, 100, 90, {10, 20}, {2, 30, 90}}, // (0.05, 0.25)
        {50, 100, 90, {10, 80, 95}, {30, 70}},                                       // wrapped (0.75, 0.25)
    };
    for (const Case& c : cases) {
        const Frame f(
            document(line(0, 50, 100, 50) + "," + trim(c.start, c.end, c.offset, 1) + "," + stroke("1,0,0", 4)));
        ASSERT_TRUE(f.loaded);
        for (int x : c.drawn)
            EXPECT_EQ(f.alpha(x, 50), 255) << c.start << "," << c.end << "," << c.offset << " x " << x;
        for (int x : c.empty) EXPECT_EQ(f.alpha(x, 50), 0) << c.start << "," << c.end << "," << c.offset << " x " << x;
    }
}

TEST(ContentRender, IndividualTrimRunsOverBothOutlines)
{
    // Lengths 25 and 75 with the segment (0.5, 1): the first line goes and
    // the second keeps x 25..75 (its last two thirds).
    const Frame f(document(line(0, 20, 25, 20) + "," + line(0, 60, 75, 60) + "," + trim(50, 100, 0, 2) + "," +
                           stroke("1,0,0", 4)));
    ASSERT_TRUE(f.loaded);
    EXPECT_EQ(f.alpha(10, 20), 0);
    EXPECT_EQ(f.alpha(20, 60), 0);
    EXPECT_EQ(f.alpha(30, 60), 255);
    EXPECT_EQ(f.alpha(70, 60), 255);
}

TEST(ContentRender, RepeaterCopiesFadeFromStartToEndOpacity)
{
    const std::string repeater =
        R"({"ty":"rp","c":{"a":0,"k":4},"o":{"a":0,"k":0},"m":1,"tr":{"ty":"tr","p":{"a":0,"k":[20,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"so":{"a":0,"k":100},"eo":{"a":0,"k":0}}})";
    const Frame f(document(rect(15, 50, 10, 10) + "," + fill("1,0,0") + "," + repeater));
    ASSERT_TRUE(f.loaded);
    const int alphas[] = {255, 191, 127, 63};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f.alpha(15 + 20 * i, 50), alphas[i]) << i;
    EXPECT_EQ(f.alpha(95, 50), 0);
}

// A linear gradient fill from x = 0 to x = 100 with the stop list `stops`
// ("p" colour stops, then opacity pairs).
std::string gradientFill(int colorStops, const std::string& stops)
{
    return R"({"ty":"gf","o":{"a":0,"k":100},"r":1,"t":1,"s":{"a":0,"k":[0,0]},"e":{"a":0,"k":[100,0]},"g":{"p":)" +
           std::to_string(colorStops) + R"(,"k":{"a":0,"k":[)" + stops + "]}}}";
}

TEST(ContentRender, GradientFollowsColourAndOpacityRampsSeparately)
{
    struct Probe {
        int x;
        int alpha, red, blue; // premultiplied at the pixel's centre, +-2
    };
    const struct {
        const char* name;
        int colorStops;
        const char* stops;
        std::vector<Probe> probes;
    } cases[] = {
        // An opacity stop between two colour stops: transparent in the middle.
        {"opacity dip",
         2,
         "0,1,0,0, 1,1,0,0, 0,1, 0.5,0, 1,1",
         {{1, 247, 247, 0}, {25, 125, 125, 0}, {50, 2, 2, 0}, {75, 130, 130, 0}, {98, 247, 247, 0}}},
        // Red to transparent blue: half way the colour is half red, half blue.
        {"colour and opacity", 2, "0,1,0,0, 1,0,0,1, 0,1, 1,0", {{50, 127, 63, 63}}},
        // Colour stops alone are unchanged.
        {"opaque", 3, "0,1,0,0, 0.5,0,1,0, 1,0,0,1", {{25, 255, 125, 0}, {50, 255, 0, 2}, {75, 255, 0, 130}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Frame f(document(rect(50, 50, 100, 100) + "," + gradientFill(c.colorStops, c.stops)));
        ASSERT_TRUE(f.loaded);
        for (const Probe& p : c.probes) {
            EXPECT_NEAR(f.alpha(p.x, 50), p.alpha, 2) << "x " << p.x;
            EXPECT_NEAR(f.red(p.x, 50), p.red, 2) << "x " << p.x;
            EXPECT_NEAR(f.blue(p.x, 50), p.blue, 2) << "x " << p.x;
        }
    }
}

} // namespace
} // namespace brix
