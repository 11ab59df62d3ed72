#include <gtest/gtest.h>

#include <random>
#include <string>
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

// Every set of blend functions this build has: the reference and the
// vectorised ones.
std::vector<const BlendFunctionTable*> functionSets()
{
    std::vector<const BlendFunctionTable*> sets = {&scalarBlendFunctions()};
    if (const BlendFunctionTable* sse2 = sse2BlendFunctions()) sets.push_back(sse2);
    if (const BlendFunctionTable* avx2 = avx2BlendFunctions()) sets.push_back(avx2);
    return sets;
}

// Runs long enough to pass through the vector loops and their remainders.
constexpr int kRun = 9;

TEST(BlendFunctions, ColourSourcesGiveExactBytes)
{
    for (const BlendFunctionTable* set : functionSets()) {
        for (const BlendCase& c : kColorCases) {
            SCOPED_TRACE(c.name);
            // A run and one guard pixel that must stay untouched.
            std::vector<uint32_t> pixels(kRun + 1, c.dest);
            pixels[kRun] = kGuard;
            set->color[int(c.mode)](pixels.data(), kRun, c.source, c.constAlpha);
            for (int i = 0; i < kRun; ++i) EXPECT_EQ(pixels[i], c.expected) << std::hex << pixels[i];
            EXPECT_EQ(pixels[kRun], kGuard);
        }
    }
}

TEST(BlendFunctions, BufferSourcesGiveExactBytes)
{
    for (const BlendFunctionTable* set : functionSets()) {
        for (const BlendCase& c : kBufferCases) {
            SCOPED_TRACE(c.name);
            std::vector<uint32_t> pixels(kRun + 1, c.dest);
            pixels[kRun] = kGuard;
            std::vector<uint32_t> source(kRun + 1, c.source);
            source[kRun] = 0xFFFFFFFFu;
            set->buffer[int(c.mode)](pixels.data(), kRun, source.data(), c.constAlpha);
            for (int i = 0; i < kRun; ++i) EXPECT_EQ(pixels[i], c.expected) << std::hex << pixels[i];
            EXPECT_EQ(pixels[kRun], kGuard);
        }
    }
}

// A premultiplied pixel: alpha first, every channel at most alpha.
uint32_t randomPixel(std::mt19937& rng)
{
    const uint32_t a = rng() % 4 == 0 ? (rng() % 2) * 255 : rng() % 256; // many opaque and empty ones
    const uint32_t r = a ? rng() % (a + 1) : 0, g = a ? rng() % (a + 1) : 0, b = a ? rng() % (a + 1) : 0;
    return a << 24 | r << 16 | g << 8 | b;
}

// A vectorised set by name; none where this build or processor lacks it.
struct VectorisedSet {
    const char* name;
    const BlendFunctionTable* (*functions)();
};

class VectorisedBlendFunctions : public testing::TestWithParam<VectorisedSet> {};

TEST_P(VectorisedBlendFunctions, MatchTheReferenceByteForByte)
{
    const BlendFunctionTable* set = GetParam().functions();
    if (!set) GTEST_SKIP() << GetParam().name << " is not available here";
    const BlendFunctionTable& reference = scalarBlendFunctions();
    std::mt19937 rng(20261215);
    const uint32_t alphas[] = {0, 1, 127, 128, 254, 255};
    for (int trial = 0; trial < 4000; ++trial) {
        const int mode = trial % kBlendModeCount;
        // Past two eight-pixel groups, so that every vector width runs its
        // whole groups and its remainder.
        const int32_t length = int32_t(rng() % 40);
        const int32_t offset = int32_t(rng() % 4); // runs start anywhere
        const uint32_t ca = trial % 3 == 0 ? alphas[rng() % 6] : rng() % 256;
        // Malformed words too (channels above alpha): the sets must still agree.
        const bool wellFormed = trial % 5 != 0;
        std::vector<uint32_t> dest(size_t(offset + length + 1)), src(dest.size());
        for (size_t i = 0; i < dest.size(); ++i) {
            dest[i] = wellFormed ? randomPixel(rng) : uint32_t(rng());
            src[i] = wellFormed ? randomPixel(rng) : uint32_t(rng());
        }
        // Runs of opaque or empty sources take the shortcuts of whole groups.
        if (trial % 7 == 0) {
            const uint32_t fill = trial % 2 ? 0u : (src[0] | 0xFF000000u);
            for (size_t i = 0; i + 1 < src.size(); i += (i % 11 == 10 ? 2 : 1)) src[i] = fill;
        }
        const uint32_t color = wellFormed ? randomPixel(rng) : uint32_t(rng());
        std::vector<uint32_t> expected = dest, actual = dest;
        reference.color[mode](expected.data() + offset, length, color, ca);
        set->color[mode](actual.data() + offset, length, color, ca);
        ASSERT_EQ(actual, expected) << "colour mode " << mode << " length " << length << " alpha " << ca;
        expected = dest;
        actual = dest;
        reference.buffer[mode](expected.data() + offset, length, src.data() + offset, ca);
        set->buffer[mode](actual.data() + offset, length, src.data() + offset, ca);
        ASSERT_EQ(actual, expected) << "buffer mode " << mode << " length " << length << " alpha " << ca;
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, VectorisedBlendFunctions,
                         testing::Values(VectorisedSet{"sse2", sse2BlendFunctions},
                                         VectorisedSet{"avx2", avx2BlendFunctions}),
                         [](const testing::TestParamInfo<VectorisedSet>& set) { return std::string(set.param.name); });

TEST(BlendFunctions, ColourRunsBlendAsBufferRunsOfThatColour)
{
    // A run of one premultiplied colour may be blended by the colour
    // function instead of a buffer of copies: the bytes must be the same, in
    // every mode and every set.
    std::mt19937 rng(20261216);
    const uint32_t alphas[] = {0, 1, 128, 254, 255};
    for (const BlendFunctionTable* set : functionSets()) {
        for (int trial = 0; trial < 3000; ++trial) {
            const int mode = trial % kBlendModeCount;
            const int32_t length = int32_t(rng() % 40);
            const uint32_t ca = trial % 3 == 0 ? alphas[rng() % 5] : rng() % 256;
            const uint32_t color = trial % 11 == 0 ? 0u : randomPixel(rng);
            std::vector<uint32_t> dest(size_t(length) + 1), copies(size_t(length) + 1, color);
            for (uint32_t& p : dest) p = trial % 4 == 0 ? uint32_t(rng()) : randomPixel(rng);
            std::vector<uint32_t> expected = dest, actual = dest;
            set->buffer[mode](expected.data(), length, copies.data(), ca);
            set->color[mode](actual.data(), length, color, ca);
            ASSERT_EQ(actual, expected) << "mode " << mode << " colour " << std::hex << color << std::dec << " length "
                                        << length << " alpha " << ca;
        }
    }
}

TEST(BlendFunctions, EmptyRunsWriteNothing)
{
    for (int mode = 0; mode < kBlendModeCount; ++mode) {
        for (int32_t length : {0, -5}) {
            uint32_t pixel = kGuard;
            const uint32_t source = kOpaqueRed;
            for (const BlendFunctionTable* set : functionSets()) {
                set->color[mode](&pixel, length, kOpaqueRed, 255);
                set->color[mode](&pixel, length, kOpaqueRed, 100);
                set->buffer[mode](&pixel, length, &source, 255);
                set->buffer[mode](&pixel, length, &source, 100);
            }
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

TEST(BlendFunctions, DrawsUseTheWidestSetTheProcessorRuns)
{
    const BlendFunctionTable* widest = avx2BlendFunctions();
    if (!widest) widest = sse2BlendFunctions();
    if (!widest) widest = &scalarBlendFunctions();
    EXPECT_EQ(&blendFunctions(), widest);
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
