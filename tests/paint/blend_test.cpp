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

// Expected values worked per channel: byteMul(c, a) = c × a >> 8.
const BlendCase kColorCases[] = {
    // Half red over blue: blue × 127 >> 8 = 126 in alpha and blue, plus the red.
    {"src-over half red on blue", BlendMode::SrcOver, kOpaqueBlue, kHalfRed, 255, 0xFE80007Eu},
    {"src-over half red on white", BlendMode::SrcOver, kWhite, kHalfRed, 255, 0xFEFE7E7Eu},
    {"src-over opaque replaces", BlendMode::SrcOver, kOpaqueBlue, kOpaqueRed, 255, kOpaqueRed},
    {"src-over transparent keeps", BlendMode::SrcOver, kOpaqueBlue, 0, 255, kOpaqueBlue},
    {"src-over transparent keeps under coverage", BlendMode::SrcOver, kOpaqueBlue, 0, 77, kOpaqueBlue},
    // Red scaled to 127, blue kept at 128/256 of itself.
    {"src-over half coverage", BlendMode::SrcOver, kOpaqueBlue, kOpaqueRed, 128, 0xFE7F007Fu},
    {"src half coverage on nothing", BlendMode::Src, 0, 0xFF804020u, 128, 0x7F402010u},
    {"src half coverage on white", BlendMode::Src, kWhite, 0xFF804020u, 128, 0xFDBE9E8Eu},
    {"src full coverage", BlendMode::Src, kWhite, kHalfRed, 255, kHalfRed},
    // Opaque source: 255 × 255 >> 8 = 254, not an exact identity.
    {"dest-in opaque keeps the destination exactly", BlendMode::DestIn, kWhite, 0xFF000000u, 255, kWhite},
    // Uncovered half keeps 127/256; transparent source clears the covered half.
    {"dest-in transparent half coverage", BlendMode::DestIn, kWhite, 0, 128, 0x7E7E7E7Eu},
    // Factor ((128 × 128) >> 8) + 127 = 191.
    {"dest-in half alpha half coverage", BlendMode::DestIn, kWhite, kHalfRed, 128, 0xBEBEBEBEu},
    {"dest-out opaque clears", BlendMode::DestOut, kWhite, 0xFF000000u, 255, 0},
    {"dest-out opaque half coverage", BlendMode::DestOut, kWhite, 0xFF000000u, 128, 0x7E7E7E7Eu},
    {"dest-out half alpha", BlendMode::DestOut, kWhite, kHalfRed, 255, 0x7E7E7E7Eu},
};

const BlendCase kBufferCases[] = {
    {"src copies even odd pixels", BlendMode::Src, kWhite, 0x01FF7F00u, 255, 0x01FF7F00u},
    // Source × 128 + destination × 127, per channel.
    {"src half coverage", BlendMode::Src, kOpaqueBlue, kHalfRed, 128, 0xBE40007Eu},
    {"src-over opaque replaces", BlendMode::SrcOver, kOpaqueBlue, kOpaqueRed, 255, kOpaqueRed},
    {"src-over zero keeps", BlendMode::SrcOver, kOpaqueBlue, 0, 255, kOpaqueBlue},
    {"src-over zero keeps under coverage", BlendMode::SrcOver, kOpaqueBlue, 0, 128, kOpaqueBlue},
    {"src-over vanishing source keeps", BlendMode::SrcOver, kOpaqueBlue, 0x01010101u, 128, kOpaqueBlue},
    {"src-over half red on blue", BlendMode::SrcOver, kOpaqueBlue, kHalfRed, 255, 0xFE80007Eu},
    // Source becomes (64, 64, 0, 0); blue keeps 191/256.
    {"src-over half coverage", BlendMode::SrcOver, kOpaqueBlue, kHalfRed, 128, 0xFE4000BEu},
    {"dest-in half alpha", BlendMode::DestIn, kWhite, kHalfRed, 255, 0x7F7F7F7Fu},
    {"dest-in opaque keeps the destination exactly", BlendMode::DestIn, kWhite, kOpaqueRed, 255, kWhite},
    {"dest-out transparent keeps the destination exactly", BlendMode::DestOut, kWhite, 0, 255, kWhite},
    {"dest-in half alpha half coverage", BlendMode::DestIn, kWhite, kHalfRed, 128, 0xBEBEBEBEu},
    {"dest-out half alpha", BlendMode::DestOut, kWhite, kHalfRed, 255, 0x7E7E7E7Eu},
    // Factor ((128 × 127) >> 8) + 127 = 190.
    {"dest-out half alpha half coverage", BlendMode::DestOut, kWhite, kHalfRed, 128, 0xBDBDBDBDu},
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

TEST(PixelArithmetic, ByteMulAndInterpolateWorkPerChannel)
{
    EXPECT_EQ(byteMul(0xFF804020u, 128), 0x7F402010u);
    EXPECT_EQ(byteMul(0xFFFFFFFFu, 0), 0u);
    EXPECT_EQ(byteMul(0xFFFFFFFFu, 255), 0xFEFEFEFEu);
    // (255 × 100 + 0 × 155) >> 8 = 99 and (0 × 100 + 255 × 155) >> 8 = 154.
    EXPECT_EQ(interpolate(0xFF00FF00u, 100, 0x00FF00FFu, 155), 0x639A639Au);
}

} // namespace
} // namespace brix
