#include <gtest/gtest.h>

#include <vector>

#include "paint/blend.h"

namespace brix {
namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlue = 0xFF0000FFu;
constexpr uint32_t kOpaqueRed = 0xFFFF0000u;
constexpr uint32_t kHalfRed = 0x80800000u; // alpha 128, red 128 premultiplied
constexpr uint32_t kGuard = 0x12345678u;

struct BlendCase {
    const char* name;
    BlendMode mode;
    uint32_t dest, source, constAlpha, expected;
};

// Expected values worked per channel: byteMul(c, a) = c × a / 255, rounded.
const BlendCase kColorCases[] = {
    // Half red over blue: alpha and blue keep 255 × 127 / 255 = 127, the red
    // adds 128: an opaque destination stays opaque.
    {"src-over half red on blue", BlendMode::SrcOver, kOpaqueBlue, kHalfRed, 255, 0xFF80007Fu},
    {"src-over half red on white", BlendMode::SrcOver, kWhite, kHalfRed, 255, 0xFFFF7F7Fu},
    {"src-over opaque replaces", BlendMode::SrcOver, kOpaqueBlue, kOpaqueRed, 255, kOpaqueRed},
    {"src-over transparent keeps", BlendMode::SrcOver, kOpaqueBlue, 0, 255, kOpaqueBlue},
    {"src-over transparent keeps under coverage", BlendMode::SrcOver, kOpaqueBlue, 0, 77, kOpaqueBlue},
    // Red scaled to 255 × 128 / 255 = 128, blue kept at 127/255 of itself.
    {"src-over half coverage", BlendMode::SrcOver, kOpaqueBlue, kOpaqueRed, 128, 0xFF80007Fu},
    {"src half coverage on nothing", BlendMode::Src, 0, 0xFF804020u, 128, 0x80402010u},
    // (c × 128 + 255 × 127) / 255 per channel: 0xFF → 255, 0x80 → 191,
    // 0x40 → 159, 0x20 → 143.
    {"src half coverage on white", BlendMode::Src, kWhite, 0xFF804020u, 128, 0xFFBF9F8Fu},
    {"src full coverage", BlendMode::Src, kWhite, kHalfRed, 255, kHalfRed},
    // Opaque source: a factor of 255 is an exact identity.
    {"dest-in opaque keeps the destination exactly", BlendMode::DestIn, kWhite, 0xFF000000u, 255, kWhite},
    // Uncovered half keeps 127/255; transparent source clears the covered half.
    {"dest-in transparent half coverage", BlendMode::DestIn, kWhite, 0, 128, 0x7F7F7F7Fu},
    // Factor 128 × 128 / 255 + 127 = 64 + 127 = 191.
    {"dest-in half alpha half coverage", BlendMode::DestIn, kWhite, kHalfRed, 128, 0xBFBFBFBFu},
    // An opaque matte under partial coverage keeps an opaque destination:
    // factor 255 × 77 / 255 + 178 = 255.
    {"dest-in opaque partial coverage keeps the destination", BlendMode::DestIn, kOpaqueBlue, 0xFF000000u, 77,
     kOpaqueBlue},
    {"dest-out opaque clears", BlendMode::DestOut, kWhite, 0xFF000000u, 255, 0},
    {"dest-out opaque half coverage", BlendMode::DestOut, kWhite, 0xFF000000u, 128, 0x7F7F7F7Fu},
    {"dest-out half alpha", BlendMode::DestOut, kWhite, kHalfRed, 255, 0x7F7F7F7Fu},
};

const BlendCase kBufferCases[] = {
    {"src copies even odd pixels", BlendMode::Src, kWhite, 0x01FF7F00u, 255, 0x01FF7F00u},
    // (source × 128 + destination × 127) / 255, per channel.
    {"src half coverage", BlendMode::Src, kOpaqueBlue, kHalfRed, 128, 0xBF40007Fu},
    {"src-over opaque replaces", BlendMode::SrcOver, kOpaqueBlue, kOpaqueRed, 255, kOpaqueRed},
    {"src-over zero keeps", BlendMode::SrcOver, kOpaqueBlue, 0, 255, kOpaqueBlue},
    {"src-over zero keeps under coverage", BlendMode::SrcOver, kOpaqueBlue, 0, 128, kOpaqueBlue},
    // 1 × 100 / 255 rounds to 0: nothing is added and nothing taken.
    {"src-over vanishing source keeps", BlendMode::SrcOver, kOpaqueBlue, 0x01010101u, 100, kOpaqueBlue},
    {"src-over half red on blue", BlendMode::SrcOver, kOpaqueBlue, kHalfRed, 255, 0xFF80007Fu},
    // Source becomes (64, 64, 0, 0); blue keeps 191/255.
    {"src-over half coverage", BlendMode::SrcOver, kOpaqueBlue, kHalfRed, 128, 0xFF4000BFu},
    {"dest-in half alpha", BlendMode::DestIn, kWhite, kHalfRed, 255, 0x80808080u},
    {"dest-in opaque keeps the destination exactly", BlendMode::DestIn, kWhite, kOpaqueRed, 255, kWhite},
    {"dest-out transparent keeps the destination exactly", BlendMode::DestOut, kWhite, 0, 255, kWhite},
    {"dest-in half alpha half coverage", BlendMode::DestIn, kWhite, kHalfRed, 128, 0xBFBFBFBFu},
    {"dest-out half alpha", BlendMode::DestOut, kWhite, kHalfRed, 255, 0x7F7F7F7Fu},
    // Factor 128 × 127 / 255 + 127 = 64 + 127 = 191.
    {"dest-out half alpha half coverage", BlendMode::DestOut, kWhite, kHalfRed, 128, 0xBFBFBFBFu},
};

TEST(BlendFunctions, ColourSourcesGiveExactBytes)
{
    for (const BlendCase& c : kColorCases) {
        SCOPED_TRACE(c.name);
        // Three pixels of run and one guard pixel that must stay untouched.
        uint32_t pixels[4] = {c.dest, c.dest, c.dest, kGuard};
        colorBlendFunction(c.mode)(pixels, 3, c.source, c.constAlpha);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pixels[i], c.expected) << std::hex << pixels[i];
        EXPECT_EQ(pixels[3], kGuard);
    }
}

TEST(BlendFunctions, BufferSourcesGiveExactBytes)
{
    for (const BlendCase& c : kBufferCases) {
        SCOPED_TRACE(c.name);
        uint32_t pixels[4] = {c.dest, c.dest, c.dest, kGuard};
        const uint32_t source[4] = {c.source, c.source, c.source, 0xFFFFFFFFu};
        bufferBlendFunction(c.mode)(pixels, 3, source, c.constAlpha);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pixels[i], c.expected) << std::hex << pixels[i];
        EXPECT_EQ(pixels[3], kGuard);
    }
}

TEST(BlendFunctions, EmptyRunsWriteNothing)
{
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        for (int32_t length : {0, -5}) {
            uint32_t pixel = kGuard;
            const uint32_t source = kOpaqueRed;
            colorBlendFunction(BlendMode(mode))(&pixel, length, kOpaqueRed, 255);
            colorBlendFunction(BlendMode(mode))(&pixel, length, kOpaqueRed, 100);
            bufferBlendFunction(BlendMode(mode))(&pixel, length, &source, 255);
            bufferBlendFunction(BlendMode(mode))(&pixel, length, &source, 100);
            EXPECT_EQ(pixel, kGuard) << mode;
        }
    }
}

TEST(BlendFunctions, UnknownModesHaveNoFunction)
{
    EXPECT_EQ(colorBlendFunction(BlendMode(4)), nullptr);
    EXPECT_EQ(bufferBlendFunction(BlendMode(-1)), nullptr);
    EXPECT_EQ(colorBlendFunction(BlendMode::DestOut), blendFunctions().color[3]);
}

TEST(BlendFunctions, SourceOverKeepsPixelsPremultiplied)
{
    // Every alpha and coverage over an opaque and a half-transparent
    // destination: no channel may exceed alpha or spill into its neighbour.
    for (uint32_t a = 0; a <= 255; a += 5) {
        const uint32_t source = a << 24 | a << 16 | (a / 2) << 8 | (a / 3);
        for (uint32_t ca = 0; ca <= 255; ca += 15) {
            for (uint32_t dest : {kWhite, 0x80808080u, 0x80007F01u}) {
                uint32_t d1 = dest, d2 = dest;
                colorBlendFunction(BlendMode::SrcOver)(&d1, 1, source, ca);
                bufferBlendFunction(BlendMode::SrcOver)(&d2, 1, &source, ca);
                for (uint32_t d : {d1, d2}) {
                    const uint32_t alpha = d >> 24;
                    ASSERT_LE((d >> 16) & 0xFF, alpha) << a << " " << ca;
                    ASSERT_LE((d >> 8) & 0xFF, alpha) << a << " " << ca;
                    ASSERT_LE(d & 0xFF, alpha) << a << " " << ca;
                }
            }
        }
    }
}

TEST(BlendFunctions, SourceOverOntoOpaqueStaysOpaque)
{
    // Every source alpha and coverage, solid and from a buffer: an opaque
    // destination keeps alpha 255 (and so does an opaque source replacing it
    // under partial coverage).
    for (uint32_t a = 0; a <= 255; ++a) {
        const uint32_t source = a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 5);
        for (uint32_t ca = 0; ca <= 255; ca += 3) {
            uint32_t d[4] = {kOpaqueBlue, kOpaqueBlue, kOpaqueBlue, kOpaqueBlue};
            colorBlendFunction(BlendMode::SrcOver)(&d[0], 1, source, ca);
            bufferBlendFunction(BlendMode::SrcOver)(&d[1], 1, &source, ca);
            const uint32_t opaque = source | 0xFF000000u;
            colorBlendFunction(BlendMode::Src)(&d[2], 1, opaque, ca);
            bufferBlendFunction(BlendMode::Src)(&d[3], 1, &opaque, ca);
            for (uint32_t p : d) ASSERT_EQ(p >> 24, 255u) << a << " " << ca;
        }
    }
}

// The same quotient worked on one channel at a time.
uint32_t roundedQuotient(uint32_t v) { return (2 * v + 255) / 510; }

TEST(PixelArithmetic, ByteMulIsTheRoundedQuotientOnEveryChannel)
{
    for (uint32_t c = 0; c <= 255; ++c) {
        for (uint32_t a = 0; a <= 255; ++a) {
            // Four different channels so that a carry between them shows.
            const uint32_t p = c << 24 | (255 - c) << 16 | (c / 2) << 8 | (c ^ 0x5A);
            const uint32_t expected = roundedQuotient(c * a) << 24 | roundedQuotient((255 - c) * a) << 16 |
                                      roundedQuotient((c / 2) * a) << 8 | roundedQuotient((c ^ 0x5A) * a);
            ASSERT_EQ(byteMul(p, a), expected) << c << " " << a;
        }
    }
    EXPECT_EQ(byteMul(0xFFFFFFFFu, 255), 0xFFFFFFFFu);
    EXPECT_EQ(byteMul(0xFFFFFFFFu, 0), 0u);
}

TEST(PixelArithmetic, InterpolationsWorkPerChannel)
{
    // (255 × 100 + 0 × 155) / 255 = 100 and (0 × 100 + 255 × 155) / 255 = 155.
    EXPECT_EQ(interpolate255(0xFF00FF00u, 100, 0x00FF00FFu, 155), 0x649B649Bu);
    // Weights of 255 in all: the result lies between both ends, never above.
    EXPECT_EQ(interpolate255(0xFFFFFFFFu, 200, 0xFFFFFFFFu, 55), 0xFFFFFFFFu);
    // (255 × 100 + 0 × 156) >> 8 = 99 and (0 × 100 + 255 × 156) >> 8 = 155.
    EXPECT_EQ(interpolate(0xFF00FF00u, 100, 0x00FF00FFu, 156), 0x639B639Bu);
}

} // namespace
} // namespace brix
