#include "paint/layer_blend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace brix {
namespace {

// A premultiplied pixel: no channel above its alpha.
uint32_t premultiplied(std::mt19937& rng)
{
    const uint32_t a = rng() % 256;
    uint32_t p = a << 24;
    for (int shift = 0; shift < 24; shift += 8) p |= (a ? rng() % (a + 1) : 0) << shift;
    return p;
}

// Pixels that make the blend formulas take their edges: transparent, opaque,
// the lightest alpha, straight colours at 0, 0.5 and 1, channels above their
// alpha (as a careless source may hold), and random ones.
uint32_t pixel(std::mt19937& rng)
{
    static const uint32_t kSpecial[] = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u, 0xFF7F7F7Fu, 0x01010101u,
                                        0x01000000u, 0x80808080u, 0x80404040u, 0x80000000u, 0xFF3F3F3Fu, 0xFF404040u,
                                        0x10FFFFFFu, 0x00FF00FFu, 0xFFFF0000u, 0xFF00FF00u, 0x7F3F003Fu};
    const uint32_t pick = rng() % 4;
    if (pick == 0) return kSpecial[rng() % (sizeof kSpecial / sizeof kSpecial[0])];
    if (pick == 1) return rng();
    return premultiplied(rng);
}

struct Faster {
    const char* name;
    LayerBlendRowFunction function;
};

// Every mode, every alpha class and run lengths around the vector widths
// (tails included), through the reference and each faster version this
// build and processor have: the bytes must be equal.
TEST(LayerBlend, FasterVersionsMatchTheReferenceByteForByte)
{
    const Faster versions[] = {{"sse2", sse2BlendRow()}, {"avx2", avx2BlendRow()}, {"chosen", blendRow}};
    const uint32_t alphas[] = {0, 1, 77, 128, 254, 255, 256};
    const int32_t lengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 67};
    std::mt19937 rng(1234);
    int compared = 0;
    for (const Faster& v : versions) {
        if (!v.function) continue;
        for (int m = 0; m <= 16; ++m) {
            const LayerBlendMode mode = layerBlendModeFromCode(m);
            for (const uint32_t alpha : alphas) {
                for (const int32_t n : lengths) {
                    std::vector<uint32_t> source(size_t(n) + 1), backdrop(size_t(n) + 1);
                    for (int32_t i = 0; i < n; ++i) {
                        source[size_t(i)] = pixel(rng);
                        backdrop[size_t(i)] = pixel(rng);
                    }
                    // A guard past the run must stay untouched.
                    backdrop[size_t(n)] = 0x12345678u;
                    std::vector<uint32_t> expected = backdrop, got = backdrop;
                    blendRowScalar(expected.data(), source.data(), n, mode, alpha);
                    v.function(got.data(), source.data(), n, mode, alpha);
                    for (int32_t i = 0; i <= n; ++i) {
                        ASSERT_EQ(got[size_t(i)], expected[size_t(i)])
                            << v.name << " mode " << m << " alpha " << alpha << " length " << n << " pixel " << i
                            << ": source " << std::hex << source[size_t(i)] << " backdrop " << backdrop[size_t(i)];
                    }
                    ++compared;
                }
            }
        }
    }
    // The chosen version at least is always compared.
    EXPECT_GE(compared, 17 * 7 * 14);
}

// Exhaustive over a grid of colours for the modes whose formulas branch on
// a channel's value: every branch meets every other at its boundary.
TEST(LayerBlend, FasterVersionsMatchAcrossChannelValues)
{
    const LayerBlendMode modes[] = {LayerBlendMode::Overlay,    LayerBlendMode::HardLight, LayerBlendMode::SoftLight,
                                    LayerBlendMode::ColorDodge, LayerBlendMode::ColorBurn, LayerBlendMode::Darken,
                                    LayerBlendMode::Lighten,    LayerBlendMode::Add,       LayerBlendMode::Difference};
    std::vector<uint32_t> source, backdrop;
    for (uint32_t s = 0; s < 256; s += 3) {
        for (uint32_t b = 0; b < 256; b += 5) {
            source.push_back(0xFF000000u | s << 16 | (255 - s) << 8 | s / 2);
            backdrop.push_back(0xFF000000u | b << 16 | b << 8 | (255 - b));
            source.push_back(0x80000000u | (s / 2) << 16 | (s / 4) << 8);
            backdrop.push_back(0xC0000000u | (b * 3 / 4) << 16 | (b / 3) << 8 | (b / 2));
        }
    }
    for (const LayerBlendRowFunction f : {sse2BlendRow(), avx2BlendRow()}) {
        if (!f) continue;
        for (const LayerBlendMode mode : modes) {
            for (const uint32_t alpha : {255u, 200u}) {
                std::vector<uint32_t> expected = backdrop, got = backdrop;
                blendRowScalar(expected.data(), source.data(), int32_t(source.size()), mode, alpha);
                f(got.data(), source.data(), int32_t(source.size()), mode, alpha);
                EXPECT_EQ(got, expected) << int(mode) << " " << alpha;
            }
        }
    }
}

} // namespace
} // namespace brix
