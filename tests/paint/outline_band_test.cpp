#include "paint/outline_band.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace brix {
namespace {

struct Picture {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels; // premultiplied ARGB, row after row
};

// The band as its definition gives it, one pixel at a time against every
// covered pixel: the nearest covered pixel (of several as near, the
// rightmost, then the upper one); the band's edge lies `width` beyond its
// centre, pushed out by up to half a pixel by how much of it is covered; the
// band shows where the layer leaves it uncovered.
Picture bandByDefinition(const Picture& in, FilterColor color, float opacity, float width)
{
    uint32_t top = 0;
    for (uint32_t p : in.pixels) top = std::max(top, p >> 24);
    Picture out = in;
    if (top == 0) return out;
    const uint32_t threshold = (top + 1) / 2;
    const float a = std::min(opacity, 1.0f) * float(top);
    const double reach = double(width) + 1.5;
    auto channel = [](float c) { return uint32_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); };
    const uint32_t cr = channel(color.r), cg = channel(color.g), cb = channel(color.b);
    auto div255 = [](uint32_t v) { return (v + 128 + ((v + 128) >> 8)) >> 8; };
    for (uint32_t y = 0; y < in.h; ++y) {
        for (uint32_t x = 0; x < in.w; ++x) {
            int64_t best = -1;
            int64_t bestX = 0, bestY = 0;
            for (int64_t sy = 0; sy < in.h; ++sy) {
                for (int64_t sx = 0; sx < in.w; ++sx) {
                    if ((in.pixels[sy * in.w + sx] >> 24) < threshold) continue;
                    const int64_t d2 = (sx - x) * (sx - x) + (sy - y) * (sy - y);
                    const bool better =
                        best < 0 || d2 < best || (d2 == best && (sx > bestX || (sx == bestX && sy < bestY)));
                    if (better) best = d2, bestX = sx, bestY = sy;
                }
            }
            if (best < 0 || double(best) > reach * reach) continue;
            const uint32_t covered = in.pixels[bestY * in.w + bestX] >> 24;
            const uint32_t p = in.pixels[y * in.w + x];
            const float inside = std::clamp(float(covered) / float(top) - 0.5f, 0.0f, 0.5f);
            const float coverage = std::clamp(width + 0.5f + inside - float(std::sqrt(double(best))), 0.0f, 1.0f);
            const float band = coverage * a - float(p >> 24);
            if (!(band > 0)) continue;
            const uint32_t ba = std::min(uint32_t(std::lround(band)), 255 - (p >> 24));
            out.pixels[y * in.w + x] = ((p >> 24) + ba) << 24 | (((p >> 16) & 0xff) + div255(cr * ba)) << 16 |
                                       (((p >> 8) & 0xff) + div255(cg * ba)) << 8 | ((p & 0xff) + div255(cb * ba));
        }
    }
    return out;
}

Picture bandDrawn(const Picture& in, FilterColor color, float opacity, float width)
{
    Bitmap bitmap = Bitmap::allocate(in.w, in.h, BitmapFormat::ARGB32Premultiplied);
    for (uint32_t y = 0; y < in.h; ++y)
        std::memcpy(bitmap.data() + size_t(y) * bitmap.stride(), &in.pixels[y * in.w], in.w * 4);
    const Size scratchSize = outlineBandScratchSize(bitmap.size());
    Bitmap scratch =
        Bitmap::allocate(uint32_t(scratchSize.width), uint32_t(scratchSize.height), BitmapFormat::ARGB32Premultiplied);
    // Whatever the scratch held before must not matter.
    std::memset(scratch.data(), 0x5a, size_t(scratch.stride()) * scratch.height());
    EXPECT_TRUE(outlineBand(bitmap, scratch, color, opacity, width));
    Picture out = in;
    for (uint32_t y = 0; y < in.h; ++y)
        std::memcpy(&out.pixels[y * in.w], bitmap.data() + size_t(y) * bitmap.stride(), in.w * 4);
    return out;
}

uint32_t grey(uint32_t alpha) { return alpha << 24 | alpha << 16 | alpha << 8 | alpha; }

// A picture painted by `paint(x, y)` giving each pixel's alpha.
Picture painted(uint32_t w, uint32_t h, const std::function<uint32_t(uint32_t, uint32_t)>& paint)
{
    Picture p{w, h, std::vector<uint32_t>(size_t(w) * h)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) p.pixels[y * w + x] = grey(paint(x, y));
    return p;
}

// A disc of radius r around (cx, cy) with a soft edge a pixel wide.
uint32_t disc(float x, float y, float cx, float cy, float r)
{
    const float d = std::hypot(x - cx, y - cy);
    return uint32_t(std::lround(std::clamp(r + 0.5f - d, 0.0f, 1.0f) * 255.0f));
}

// Blobs of random alphas, some faint, some solid, with holes.
Picture speckled(uint32_t w, uint32_t h, uint32_t seed)
{
    std::mt19937 rng(seed);
    return painted(w, h, [&](uint32_t, uint32_t) {
        const uint32_t pick = rng() % 8;
        return pick < 4 ? 0u : pick < 6 ? 255u : rng() % 256;
    });
}

struct BandCase {
    const char* name;
    Picture picture;
    float opacity;
    float width;
};

// The band drawn in linear time must be the band of its definition, pixel
// for pixel, at the edges of the bitmap, for bands wider than the bitmap,
// for soft and faint edges, thin lines, holes and scattered pixels.
TEST(OutlineBand, EqualsTheBandOfItsDefinitionPixelForPixel)
{
    const BandCase cases[] = {
        {"square in the middle",
         painted(24, 20, [](uint32_t x, uint32_t y) { return x >= 8 && x < 16 && y >= 6 && y < 14 ? 255u : 0u; }), 1.0f,
         3.0f},
        {"soft disc, fractional width",
         painted(30, 30, [](uint32_t x, uint32_t y) { return disc(float(x), float(y), 14.3f, 15.6f, 6.2f); }), 1.0f,
         2.4f},
        {"content touching every side",
         painted(20, 16,
                 [](uint32_t x, uint32_t y) {
                     return x == 0 || y == 0 || x == 19 || y == 15 || (x + y) % 7 == 0 ? 255u : 0u;
                 }),
         1.0f, 1.6f},
        {"content filling the bitmap but a hole",
         painted(18, 18, [](uint32_t x, uint32_t y) { return x >= 6 && x < 11 && y >= 7 && y < 10 ? 0u : 255u; }), 1.0f,
         1.2f},
        {"band wider than the bitmap",
         painted(17, 13, [](uint32_t x, uint32_t y) { return disc(float(x), float(y), 3.0f, 2.5f, 1.7f); }), 1.0f,
         40.0f},
        {"one pixel", painted(21, 21, [](uint32_t x, uint32_t y) { return x == 10 && y == 10 ? 255u : 0u; }), 1.0f,
         7.5f},
        {"diagonal hairline", painted(25, 19, [](uint32_t x, uint32_t y) { return x == y + 3 ? 200u : 0u; }), 1.0f,
         2.0f},
        {"faint layer, half opacity",
         painted(26, 22, [](uint32_t x, uint32_t y) { return disc(float(x), float(y), 12.0f, 11.0f, 5.5f) * 3 / 5; }),
         0.5f, 3.3f},
        {"faint band, below half the layer's alpha",
         painted(22, 22, [](uint32_t x, uint32_t y) { return disc(float(x), float(y), 10.5f, 10.5f, 5.0f); }), 0.3f,
         2.0f},
        {"thin band",
         painted(20, 20, [](uint32_t x, uint32_t y) { return disc(float(x), float(y), 9.7f, 10.2f, 4.6f); }), 1.0f,
         0.3f},
        {"a single row",
         painted(40, 1, [](uint32_t x, uint32_t) { return x % 9 == 4   ? 255u
                                                          : x % 9 == 5 ? 140u
                                                                       : 0u; }), 1.0f, 2.5f},
        {"a single column", painted(1, 35, [](uint32_t, uint32_t y) { return y == 17 ? 255u : 0u; }), 1.0f, 6.0f},
        {"speckles", speckled(23, 19, 7), 1.0f, 1.8f},
        {"speckles, wide band, faded", speckled(19, 23, 11), 0.7f, 9.0f},
    };
    for (const BandCase& c : cases) {
        const FilterColor red{1.0f, 0.2f, 0.0f};
        const Picture expected = bandByDefinition(c.picture, red, c.opacity, c.width);
        const Picture drawn = bandDrawn(c.picture, red, c.opacity, c.width);
        uint32_t wrong = 0;
        for (size_t i = 0; i < expected.pixels.size(); ++i) {
            if (drawn.pixels[i] == expected.pixels[i]) continue;
            if (++wrong <= 3)
                ADD_FAILURE() << c.name << ": pixel " << i % c.picture.w << "," << i / c.picture.w << " is " << std::hex
                              << drawn.pixels[i] << ", by definition " << expected.pixels[i];
        }
        EXPECT_EQ(wrong, 0u) << c.name;
        // The case must draw a band at all to test it.
        EXPECT_NE(expected.pixels, c.picture.pixels) << c.name;
    }
}

// A scratch of the bitmap's size alone (without the rows the band works in)
// or of another width is refused, leaving the bitmap as it was.
TEST(OutlineBand, RefusesAScratchTooSmallAndChangesNothing)
{
    const Picture square =
        painted(12, 10, [](uint32_t x, uint32_t y) { return x > 3 && x < 8 && y > 3 && y < 7 ? 255u : 0u; });
    const Size sizes[] = {{12, 10}, {11, 14}, {13, 14}, {0, 0}};
    for (const Size& size : sizes) {
        Bitmap bitmap = Bitmap::allocate(12, 10, BitmapFormat::ARGB32Premultiplied);
        std::memcpy(bitmap.data(), square.pixels.data(), square.pixels.size() * 4);
        Bitmap scratch =
            Bitmap::allocate(uint32_t(size.width), uint32_t(size.height), BitmapFormat::ARGB32Premultiplied);
        EXPECT_FALSE(outlineBand(bitmap, scratch, FilterColor{1, 0, 0}, 1.0f, 2.0f))
            << size.width << "x" << size.height;
        EXPECT_EQ(std::memcmp(bitmap.data(), square.pixels.data(), square.pixels.size() * 4), 0);
    }
}

} // namespace
} // namespace brix
