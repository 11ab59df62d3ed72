#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "paint/pixel_filters.h"

namespace brix {
namespace {

constexpr uint32_t kSize = 7;

// Opaque white corners and a half transparent pixel off the middle: shapes
// on every edge of the bitmap.
std::vector<uint32_t> cornersAndDot()
{
    std::vector<uint32_t> p(kSize * kSize, 0u);
    for (uint32_t i : {0u, kSize - 1, kSize * (kSize - 1), kSize * kSize - 1}) p[i] = 0xffffffffu;
    p[2 * kSize + 4] = 0x80808080u;
    return p;
}

// The source's alpha at a point between pixel centres, by bilinear
// weights; nothing beyond the bitmap.
float alphaBetween(const std::vector<uint32_t>& pixels, float x, float y)
{
    auto at = [&](int32_t px, int32_t py) -> float {
        if (px < 0 || py < 0 || px >= int32_t(kSize) || py >= int32_t(kSize)) return 0.0f;
        return float(pixels[size_t(py) * kSize + size_t(px)] >> 24);
    };
    const float fx = std::floor(x), fy = std::floor(y);
    const float tx = x - fx, ty = y - fy;
    const int32_t ix = int32_t(fx), iy = int32_t(fy);
    return (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
           (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
}

struct MoveCase {
    const char* name;
    float dx, dy;
};

// A sharp shadow alone is the layer's alpha moved by (dx, dy), sampled
// between pixels for fractions, cut where it leaves the bitmap and empty
// where nothing moves in.
TEST(DropShadowFilter, SharpShadowIsTheAlphaMovedAndCutAtTheBitmapEdges)
{
    const MoveCase cases[] = {{"in place", 0, 0},
                              {"one right", 1, 0},
                              {"one up and left", -1, -1},
                              {"half right", 0.5f, 0},
                              {"fractions both ways", 2.25f, -1.75f},
                              {"far down", 0, 5.5f},
                              {"off the bitmap", 9.0f, 0}};
    const std::vector<uint32_t> source = cornersAndDot();
    for (const MoveCase& c : cases) {
        Bitmap bitmap = Bitmap::allocate(kSize, kSize, BitmapFormat::ARGB32Premultiplied);
        Bitmap scratch = Bitmap::allocate(kSize, kSize, BitmapFormat::ARGB32Premultiplied);
        ASSERT_EQ(bitmap.stride(), kSize * 4);
        std::memcpy(bitmap.data(), source.data(), source.size() * 4);
        ShadowParams shadow;
        shadow.dx = c.dx;
        shadow.dy = c.dy;
        shadow.shadowOnly = true;
        ASSERT_TRUE(dropShadow(bitmap, scratch, shadow)) << c.name;
        const uint32_t* out = reinterpret_cast<const uint32_t*>(bitmap.data());
        float total = 0;
        for (uint32_t y = 0; y < kSize; ++y) {
            for (uint32_t x = 0; x < kSize; ++x) {
                const float expected = alphaBetween(source, float(x) - c.dx, float(y) - c.dy);
                total += expected;
                // A black shadow: only alpha.
                EXPECT_EQ(out[y * kSize + x] & 0xffffffu, 0u) << c.name << " at " << x << "," << y;
                EXPECT_NEAR(float(out[y * kSize + x] >> 24), expected, 1.0f) << c.name << " at " << x << "," << y;
            }
        }
        if (c.dx < kSize) {
            EXPECT_GT(total, 0.0f) << c.name;
        }
    }
}

// Behind the layer, the shadow shows only where the layer leaves room, and
// a shadow fully hidden or missing leaves the layer's pixels as they were.
TEST(DropShadowFilter, ShadowGoesUnderTheLayerAndLeavesUnshadowedPixelsAlone)
{
    const std::vector<uint32_t> source = cornersAndDot();
    Bitmap bitmap = Bitmap::allocate(kSize, kSize, BitmapFormat::ARGB32Premultiplied);
    Bitmap scratch = Bitmap::allocate(kSize, kSize, BitmapFormat::ARGB32Premultiplied);
    std::memcpy(bitmap.data(), source.data(), source.size() * 4);
    ShadowParams shadow;
    shadow.dx = 1;
    shadow.dy = 0;
    shadow.color = FilterColor{1, 0, 0};
    ASSERT_TRUE(dropShadow(bitmap, scratch, shadow));
    const uint32_t* out = reinterpret_cast<const uint32_t*>(bitmap.data());
    // The opaque corners stay white; the pixel right of the top left corner
    // is red shadow; the half transparent dot gets nothing under it (its
    // shadow falls right of it), the pixel right of it half red.
    EXPECT_EQ(out[0], 0xffffffffu);
    EXPECT_EQ(out[1], 0xffff0000u);
    EXPECT_EQ(out[2 * kSize + 4], 0x80808080u);
    EXPECT_EQ(out[2 * kSize + 5], 0x80800000u);
    // Nothing moves onto the middle of the bottom row.
    EXPECT_EQ(out[(kSize - 1) * kSize + 3], 0u);
}

struct BlurCase {
    const char* name;
    uint32_t w, h;
    float sigmaX, sigmaY;
};

// Blurring alpha alone gives the alpha a full blur gives, with no colour,
// whatever the lines' lengths against the boxes' widths: longer, about as
// long, shorter, a single pixel.
TEST(DropShadowFilter, AlphaOnlyBlurHasTheAlphaOfTheFullBlur)
{
    const BlurCase cases[] = {
        {"long lines, small boxes", 40, 30, 1.5f, 2.5f},
        {"lines about as long as the boxes", 6, 5, 3.0f, 3.0f},
        {"lines a little longer than the boxes", 7, 9, 2.0f, 2.5f},
        {"lines shorter than the boxes", 5, 4, 12.0f, 9.0f},
        {"one row", 25, 1, 4.0f, 4.0f},
        {"one column", 1, 25, 0.0f, 6.0f},
        {"one pixel", 1, 1, 5.0f, 5.0f},
    };
    std::mt19937 rng(3);
    for (const BlurCase& c : cases) {
        std::vector<uint32_t> pixels(size_t(c.w) * c.h);
        for (uint32_t& p : pixels) {
            const uint32_t a = rng() % 4 == 0 ? 0 : rng() % 256;
            p = a << 24 | (a ? rng() % (a + 1) : 0) << 8;
        }
        Bitmap full = Bitmap::allocate(c.w, c.h, BitmapFormat::ARGB32Premultiplied);
        Bitmap alpha = Bitmap::allocate(c.w, c.h, BitmapFormat::ARGB32Premultiplied);
        ASSERT_EQ(full.stride(), c.w * 4);
        std::memcpy(full.data(), pixels.data(), pixels.size() * 4);
        std::memcpy(alpha.data(), pixels.data(), pixels.size() * 4);
        ASSERT_TRUE(gaussianBlur(full, c.sigmaX, c.sigmaY, false));
        ASSERT_TRUE(gaussianBlur(alpha, c.sigmaX, c.sigmaY, true));
        const uint32_t* f = reinterpret_cast<const uint32_t*>(full.data());
        const uint32_t* a = reinterpret_cast<const uint32_t*>(alpha.data());
        bool spread = false;
        for (size_t i = 0; i < pixels.size(); ++i) {
            ASSERT_EQ(a[i], f[i] & 0xff000000u) << c.name << ", pixel " << i;
            spread = spread || (f[i] >> 24) != (pixels[i] >> 24);
        }
        // The case must blur at all to test it.
        EXPECT_TRUE(spread || pixels.size() == 1) << c.name;
    }
}

} // namespace
} // namespace brix
