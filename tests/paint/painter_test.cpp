/*
 * Checks the Painter against hand-worked pixels and against the scalar reference blend functions,
 * on ARGB32 premultiplied targets. Each test builds span runs with the helpers below, makes a
 * Painter over a target, and sets any draw region, blend mode, brush and opacity. It then calls
 * drawRle, clearRle or drawBitmap and reads pixels back through the row stride. Constructing a
 * Painter or calling begin clears the target's pixels unless BeginWith::PixelsAsTheyAre is passed,
 * so tests that need a background fill it after the painter exists. Brushes cover solid colours,
 * linear and radial gradients, and textures under a matrix.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "paint/painter.h"

namespace brix {
namespace {

// Colours are written alpha first, then red, green and blue: this one reads back as the pixel
// 0xFFFF0000.
constexpr Color kOpaqueRed{255, 255, 0, 0};
constexpr Color kOpaqueBlue{255, 0, 0, 255};

// addSpans takes a pointer and a count, so the braced list is copied into a vector before the runs
// are built.
SpanRuns runsOf(std::initializer_list<Span> spans)
{
    const std::vector<Span> list(spans);
    SpanRuns runs;
    runs.addSpans(list.data(), int32_t(list.size()));
    return runs;
}

// One full-coverage span per row: the whole of a width × height area.
SpanRuns fullRows(int16_t width, int16_t height)
{
    std::vector<Span> rows;
    // Each span is {x, y, length, coverage}; here every row starts at x 0 with full coverage 255.
    for (int16_t y = 0; y < height; ++y) rows.push_back({0, y, uint16_t(width), 255});
    SpanRuns runs;
    runs.addSpans(rows.data(), int32_t(rows.size()));
    return runs;
}

// Rows are found by stride, not by width, because wrapped targets may have padding bytes after
// each row; the pointer is writable even through a const Bitmap, and the tests use it to set up
// pixels.
uint32_t* pixels(const Bitmap& bitmap, int32_t y = 0)
{
    return reinterpret_cast<uint32_t*>(bitmap.data() + size_t(y) * bitmap.stride());
}

uint32_t pixelAt(const Bitmap& bitmap, int32_t x, int32_t y) { return pixels(bitmap, y)[x]; }

// Only the first width pixels of each row are written, so padding bytes keep whatever they held.
void fill(const Bitmap& bitmap, uint32_t value)
{
    for (uint32_t y = 0; y < bitmap.height(); ++y)
        for (uint32_t x = 0; x < bitmap.width(); ++x) pixels(bitmap, int32_t(y))[x] = value;
}

// Pixels of a bitmap, row by row, with a distinct opaque value each.
Bitmap numberedBitmap(uint32_t width, uint32_t height)
{
    // Pixel (x, y) holds 0xFF000000 | y << 8 | x, so (3, 2) gives 0xFF000203; values stay distinct
    // while both coordinates are below 256, and being opaque and nonzero they always count as
    // drawn.
    Bitmap bitmap = Bitmap::allocate(width, height, BitmapFormat::ARGB32Premultiplied);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) pixels(bitmap, int32_t(y))[x] = 0xFF000000u | y << 8 | x;
    return bitmap;
}

// Counts pixels that are not exactly zero, the value a cleared target holds.
int countNonZero(const Bitmap& bitmap)
{
    int n = 0;
    for (uint32_t y = 0; y < bitmap.height(); ++y)
        for (uint32_t x = 0; x < bitmap.width(); ++x) n += pixelAt(bitmap, int32_t(x), int32_t(y)) != 0;
    return n;
}

TEST(Painter, BeginClearsEveryPixelOfTheTargetAndNoPadding)
{
    // 4-pixel rows 24 bytes apart: 8 bytes after each row belong to the
    // caller (a view into a wider image).
    std::vector<uint8_t> memory(5 * 24, 0xAB);
    // The 0xAB fill marks padding: 16 of each 24 bytes are pixels (4 pixels × 4 bytes), and the
    // other 8 must survive the painter's clear.
    Bitmap target;
    target.wrap(memory.data(), 4, 5, 24, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    for (size_t i = 0; i < memory.size(); ++i) ASSERT_EQ(memory[i], i % 24 < 16 ? 0 : 0xAB) << i;
    // With no draw region set, the clip covers the whole 4 × 5 target.
    EXPECT_EQ(painter.clipBoundingRect(), Rect(0, 0, 4, 5));

    // Refilling with 0x11 shows that begin on the same target clears again, not only the
    // constructor.
    std::memset(memory.data(), 0x11, memory.size());
    EXPECT_TRUE(painter.begin(target));
    for (size_t i = 0; i < memory.size(); ++i) ASSERT_EQ(memory[i], i % 24 < 16 ? 0 : 0x11) << i;
}

// Targets with and without bytes between rows, smaller and larger than the
// blocks rows are cleared in: every pixel is cleared, no padding byte is
// touched, and nothing past the last row is written (the address sanitizer
// watches the end of the memory).
TEST(Painter, BeginClearsTargetsOfEveryLayout)
{
    struct Case {
        uint32_t width, height, stride;
    };
    // Strides equal to width × 4 (28, 1024, 1200, 4) have no padding; 24 and 1204 leave padding
    // after each row, and the 1 × 70000 target has very many one-pixel rows.
    const Case cases[] = {{7, 3, 28}, {4, 5, 24}, {256, 256, 1024}, {300, 300, 1200}, {300, 300, 1204}, {1, 70000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.stride << " bytes a row");
        // The buffer ends exactly at the last row's stride, so any write past the last row leaves
        // the allocation.
        std::vector<uint8_t> memory(size_t(c.stride) * c.height, 0xAB);
        Bitmap target;
        target.wrap(memory.data(), c.width, c.height, c.stride, BitmapFormat::ARGB32Premultiplied);
        Painter painter(target);
        size_t wrong = 0;
        // A byte belongs to a pixel when its offset within the row is below width × 4 and must
        // then be zero; every other byte must still be 0xAB.
        for (size_t i = 0; i < memory.size(); ++i) wrong += memory[i] != (i % c.stride < c.width * 4 ? 0 : 0xAB);
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(Painter, KeptPixelsAreClearedOnlyUnderTheGivenSpans)
{
    Bitmap target = Bitmap::allocate(8, 4, BitmapFormat::ARGB32Premultiplied);
    fill(target, 0x11223344u);
    // PixelsAsTheyAre keeps the fill, so all 8 × 4 = 32 pixels are still nonzero before clearRle.
    Painter painter(target, BeginWith::PixelsAsTheyAre);
    EXPECT_EQ(countNonZero(target), 32);
    // Partial coverage clears as fully; the span past the right edge is cut
    // there and the one below the target is left out.
    painter.clearRle(runsOf({{1, 0, 2, 255}, {3, 0, 1, 7}, {6, 2, 5, 128}, {0, 9, 3, 255}}));
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            // Traced: row 0 loses x 1-2 and x 3 (coverage 7 still clears fully); row 2 loses x
            // 6-7, the rest of its five-pixel span lying past x 7; the span on row 9 touches
            // nothing.
            const bool cleared = (y == 0 && x >= 1 && x <= 3) || (y == 2 && x >= 6);
            EXPECT_EQ(pixelAt(target, x, y), cleared ? 0u : 0x11223344u) << x << "," << y;
        }
    }
}

TEST(Painter, SolidColourSpansBlendByCoverage)
{
    struct Case {
        const char* name;
        Color color;
        BlendMode mode;
        uint32_t background;
        uint8_t coverage;
        uint32_t expected;
    };
    // Coverage scales every premultiplied channel: opaque red at coverage 128 gives 0x80 in both
    // alpha and red.
    const Case cases[] = {
        {"opaque full coverage", kOpaqueRed, BlendMode::SrcOver, 0, 255, 0xFFFF0000u},
        {"opaque half coverage", kOpaqueRed, BlendMode::SrcOver, 0, 128, 0x80800000u},
        {"opaque over blue", kOpaqueRed, BlendMode::SrcOver, 0xFF0000FFu, 255, 0xFFFF0000u},
        // Red at alpha 128 premultiplies to (128, 128, 0, 0); blue keeps 127/255.
        {"half alpha over blue", {128, 255, 0, 0}, BlendMode::SrcOver, 0xFF0000FFu, 255, 0xFF80007Fu},
        // Factor 128 × 255 / 255 + 127 = 255: an opaque matte keeps everything.
        {"dest-in partial", kOpaqueRed, BlendMode::DestIn, 0xFFFFFFFFu, 128, 0xFFFFFFFFu},
        // Transparent source under coverage 128: factor 127 keeps the rest.
        {"dest-in transparent partial", {0, 0, 0, 0}, BlendMode::DestIn, 0xFFFFFFFFu, 128, 0x7F7F7F7Fu},
        {"dest-out partial", kOpaqueRed, BlendMode::DestOut, 0xFFFFFFFFu, 128, 0x7F7F7F7Fu},
        {"dest-out full", kOpaqueRed, BlendMode::DestOut, 0xFFFFFFFFu, 255, 0},
        {"src transparent clears", {0, 0, 0, 0}, BlendMode::Src, 0xFFFFFFFFu, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap target = Bitmap::allocate(8, 3, BitmapFormat::ARGB32Premultiplied);
        // The painter is made before the fill because constructing it clears the target.
        Painter painter(target);
        fill(target, c.background);
        painter.setBlendMode(c.mode);
        painter.setBrush(Brush(c.color));
        // One span of four pixels, x 2-5 on row 1; every other pixel must keep the background.
        painter.drawRle(Point{}, runsOf({{2, 1, 4, c.coverage}}));
        for (int32_t y = 0; y < 3; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = y == 1 && x >= 2 && x < 6;
                EXPECT_EQ(pixelAt(target, x, y), inside ? c.expected : c.background) << x << "," << y;
            }
        }
    }
}

// Spans of one pixel are blended by the painter itself: every mode, colour,
// coverage and background must come out as the reference blend functions
// give it, and the neighbours stay untouched.
TEST(Painter, OnePixelSpansBlendAsTheReferenceFunctions)
{
    // The colours cover opaque, half, nearly transparent, fully transparent and nearly opaque
    // alphas; 0x80402010 is a translucent premultiplied background, every channel at or below its
    // alpha.
    const Color colors[] = {kOpaqueRed, {128, 255, 0, 0}, {1, 10, 200, 30}, {0, 0, 0, 0}, {254, 3, 90, 250}};
    const uint8_t coverages[] = {1, 77, 128, 254, 255};
    const uint32_t backgrounds[] = {0, 0xFF0000FFu, 0x80402010u, 0xFFFFFFFFu};
    const BlendMode modes[] = {BlendMode::Src, BlendMode::SrcOver, BlendMode::DestIn, BlendMode::DestOut};
    // 4 modes × 5 colours × 5 coverages × 4 backgrounds make 400 one-pixel draws, each on a fresh
    // three-pixel row.
    for (const BlendMode mode : modes) {
        for (const Color& color : colors) {
            for (const uint8_t coverage : coverages) {
                for (const uint32_t background : backgrounds) {
                    Bitmap target = Bitmap::allocate(3, 1, BitmapFormat::ARGB32Premultiplied);
                    Painter painter(target);
                    fill(target, background);
                    painter.setBlendMode(mode);
                    painter.setBrush(Brush(color));
                    // The span sits on the middle pixel so that both neighbours can show any write
                    // beyond it.
                    painter.drawRle(Point{}, runsOf({{1, 0, 1, coverage}}));
                    uint32_t expected = background;
                    // An opaque colour over anything is a plain fill.
                    const BlendMode used = mode == BlendMode::SrcOver && color.a == 255 ? BlendMode::Src : mode;
                    // The reference blends the background copy in place, chosen by the mode as an
                    // integer index, with the premultiplied colour and the span's coverage.
                    scalarBlendFunctions().color[int(used)](&expected, 1, color.premultiplied(), coverage);
                    const uint32_t got[3] = {pixelAt(target, 0, 0), pixelAt(target, 1, 0), pixelAt(target, 2, 0)};
                    EXPECT_EQ(got[1], expected)
                        << int(mode) << " " << int(color.a) << " " << int(coverage) << " " << background;
                    EXPECT_EQ(got[0], background);
                    EXPECT_EQ(got[2], background);
                }
            }
        }
    }
}

TEST(Painter, OnePixelSpansOfAnyColourCoverageAndBackgroundBlendAsTheReference)
{
    // A fixed seed makes every run draw the same 3000 trials.
    std::mt19937 random(20261216);
    for (int trial = 0; trial < 3000; ++trial) {
        // Every third trial is opaque, which the painter turns into a plain fill; the rest have
        // random alpha.
        const Color color{uint8_t(trial % 3 == 0 ? 255 : random()), uint8_t(random()), uint8_t(random()),
                          uint8_t(random())};
        // Every seventh trial has full coverage and the rest 1 to 254, so both full and partial
        // coverage are met.
        const uint8_t coverage = uint8_t(trial % 7 == 0 ? 255 : 1 + random() % 254);
        const uint32_t background = trial % 5 == 0 ? 0u : uint32_t(random());
        Bitmap target = Bitmap::allocate(1, 1, BitmapFormat::ARGB32Premultiplied);
        Painter painter(target);
        fill(target, background);
        // No blend mode is set here, so the reference below rests on a fresh painter blending in
        // SrcOver.
        painter.setBrush(Brush(color));
        painter.drawRle(Point{}, runsOf({{0, 0, 1, coverage}}));
        uint32_t expected = background;
        const BlendMode used = color.a == 255 ? BlendMode::Src : BlendMode::SrcOver;
        scalarBlendFunctions().color[int(used)](&expected, 1, color.premultiplied(), coverage);
        ASSERT_EQ(pixelAt(target, 0, 0), expected) << trial;
    }
}

// Runs of single pixels are blended several at a time: whatever the mix of
// single pixels (side by side, apart, across rows, the same pixel again)
// and longer spans, the result must be that of blending span after span with
// the reference functions, on targets addressed any way, with the draw
// region moved and under an opacity (which scales each span's coverage).
TEST(Painter, BatchesOfSpansBlendAsSpanAfterSpanWithTheReference)
{
    struct Case {
        const char* name;
        uint32_t width, height;
        Rect region;
    };
    // The third case places the region at x 8150 of a row 8200 pixels wide, so byte offsets within
    // a row pass 32767.
    const Case cases[] = {
        {"small target", 37, 9, Rect(0, 0, 37, 9)},
        {"region moved into the target", 37, 9, Rect(5, 2, 30, 7)},
        {"rows too long for 16-bit addressing", 8200, 3, Rect(8150, 0, 50, 3)},
    };
    const Color colors[] = {kOpaqueRed, {128, 255, 0, 0}, {200, 10, 200, 30}};
    const BlendMode modes[] = {BlendMode::Src, BlendMode::SrcOver, BlendMode::DestIn};
    // Opacity scales each span's coverage; at 3 the products become tiny, so their rounding must
    // match the reference too.
    const uint8_t opacities[] = {255, 128, 3};
    std::mt19937 random(1216);
    for (const Case& c : cases) {
        for (const BlendMode mode : modes) {
            for (const Color& color : colors) {
                for (int trial = 0; trial < 24; ++trial) {
                    const uint8_t opacity = opacities[trial % 3];
                    SCOPED_TRACE(testing::Message() << c.name << ", mode " << int(mode) << ", alpha " << int(color.a)
                                                    << ", opacity " << int(opacity) << ", trial " << trial);
                    const int32_t width = c.region.width(), height = c.region.height();
                    std::vector<Span> spans;
                    for (int16_t y = 0; y < height; ++y) {
                        // Each row starts at x 0, 1 or 2; spans are one pixel long three times in
                        // four, otherwise 2 to 20 long, and are cut at the region's right edge.
                        int32_t x = int32_t(random() % 3);
                        while (x < width) {
                            const int32_t len = std::min<int32_t>(random() % 4 == 0 ? 2 + random() % 19 : 1, width - x);
                            // One coverage in five is full; the rest are random and may be zero.
                            const uint8_t coverage = uint8_t(random() % 5 == 0 ? 255 : random());
                            spans.push_back({int16_t(x), y, uint16_t(len), coverage});
                            // Now and then the same pixel again.
                            if (trial % 4 == 3 && len == 1 && random() % 3 == 0)
                                spans.push_back({int16_t(x), y, 1, uint8_t(random())});
                            // One span in three is followed by a gap of 0 to 3 pixels, so single
                            // pixels come both side by side and apart.
                            x += len + (random() % 3 == 0 ? int32_t(random() % 4) : 0);
                        }
                    }
                    Bitmap target = Bitmap::allocate(c.width, c.height, BitmapFormat::ARGB32Premultiplied);
                    Painter painter(target);
                    std::vector<uint32_t> expected(size_t(c.width) * c.height);
                    for (uint32_t y = 0; y < c.height; ++y)
                        for (uint32_t x = 0; x < c.width; ++x)
                            expected[y * c.width + x] = pixels(target, int32_t(y))[x] = uint32_t(random());
                    // An opaque colour in SrcOver is compared as Src, since the painter draws it
                    // as a plain fill.
                    const BlendMode used = mode == BlendMode::SrcOver && color.a == 255 ? BlendMode::Src : mode;
                    const ColorBlendFunction reference = scalarBlendFunctions().color[int(used)];
                    for (const Span& s : spans) {
                        // Spans are relative to the region, so the reference index adds the
                        // region's left and top; spans never leave the region, and each region
                        // lies inside its target.
                        const size_t at = size_t(s.y + c.region.top) * c.width + size_t(s.x + c.region.left);
                        // The reference takes coverage already scaled by opacity: coverage 200 at
                        // opacity 128 becomes div255(25600), about 100.
                        reference(&expected[at], s.len, color.premultiplied(), div255(s.coverage * uint32_t(opacity)));
                    }
                    // The painter is set up only after the expected image is built; drawRle must
                    // then match span after span, a repeated pixel being blended twice.
                    painter.setDrawRegion(c.region);
                    painter.setBlendMode(mode);
                    painter.setBrush(Brush(color));
                    painter.setOpacity(opacity);
                    SpanRuns runs;
                    runs.addSpans(spans.data(), int32_t(spans.size()));
                    painter.drawRle(Point{}, runs);
                    for (uint32_t y = 0; y < c.height; ++y)
                        for (uint32_t x = 0; x < c.width; ++x)
                            ASSERT_EQ(pixelAt(target, int32_t(x), int32_t(y)), expected[y * c.width + x])
                                << x << "," << y;
                }
            }
        }
    }
}

TEST(Painter, NothingIsDrawnWithoutABrushOrSpans)
{
    Bitmap target = Bitmap::allocate(4, 4, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    // No brush has been set yet, so this draw must do nothing.
    painter.drawRle(Point{}, runsOf({{0, 0, 4, 255}}));
    painter.setBrush(Brush(kOpaqueRed));
    painter.drawRle(Point{}, SpanRuns());
    // A clipped draw with either run set empty draws nothing, in both argument orders.
    painter.drawRle(runsOf({{0, 0, 4, 255}}), SpanRuns());
    painter.drawRle(SpanRuns(), runsOf({{0, 0, 4, 255}}));
    // An empty brush, and brushes holding null gradient or texture pointers, draw nothing either.
    painter.setBrush(Brush());
    painter.drawRle(Point{}, runsOf({{0, 0, 4, 255}}));
    painter.setBrush(Brush(static_cast<const Gradient*>(nullptr)));
    painter.drawRle(Point{}, runsOf({{0, 0, 4, 255}}));
    painter.setBrush(Brush(static_cast<const Texture*>(nullptr)));
    painter.drawRle(Point{}, runsOf({{0, 0, 4, 255}}));
    // The constructor cleared the target, so any drawn pixel would be nonzero.
    EXPECT_EQ(countNonZero(target), 0);
}

TEST(Painter, DrawRegionOffsetsAndLimitsSpans)
{
    Bitmap target = Bitmap::allocate(10, 10, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setDrawRegion(Rect(2, 3, 4, 4));
    // The clip is reported in region coordinates: the region's own 4 × 4 size at the origin.
    EXPECT_EQ(painter.clipBoundingRect(), Rect(0, 0, 4, 4));
    painter.setBrush(Brush(kOpaqueRed));
    painter.drawRle(Point{}, runsOf({
                                 {0, 0, 1, 255},  // region origin
                                 {3, 1, 5, 255},  // reaches past the region's right edge
                                 {-2, 2, 3, 255}, // starts left of the region
                                 {1, 4, 2, 255},  // below the region
                             }));
    std::vector<std::pair<int, int>> drawn;
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            if (pixelAt(target, x, y)) drawn.emplace_back(x, y);
    // Traced: (0, 0) lands at (2, 3); the span at x 3 keeps only region x 3, target (5, 4); the
    // span from -2 keeps only region x 0, target (2, 5); row 4 lies below the region's height of 4
    // and is dropped.
    const std::vector<std::pair<int, int>> expected = {{2, 3}, {5, 4}, {2, 5}};
    EXPECT_EQ(drawn, expected);
}

TEST(Painter, RegionsReachingOutsideTheTargetDrawOnlyInside)
{
    // Regions partly or wholly off the target, and spans across all of them.
    const Rect regions[] = {Rect(-3, -2, 20, 20), Rect(5, 5, 100, 100), Rect(50, 50, 4, 4),
                            Rect::fromEdges(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)};
    for (const Rect& region : regions) {
        Bitmap target = Bitmap::allocate(8, 8, BitmapFormat::ARGB32Premultiplied);
        Painter painter(target);
        painter.setDrawRegion(region);
        painter.setBrush(Brush(kOpaqueRed));
        std::vector<Span> rows;
        // Each row starts 10 pixels left of the region's corner and is 200 long; rows run from 4
        // above the corner to 39 below it.
        for (int16_t y = -4; y < 40; ++y) rows.push_back({-10, y, 200, 255});
        SpanRuns runs;
        runs.addSpans(rows.data(), int32_t(rows.size()));
        painter.drawRle(Point{}, runs);
        // The runs clipping themselves and a 30 × 30 opaque bitmap from (-1, -1) add draws of
        // other kinds; both stay within the spans' reach, so the expected set below is the same.
        painter.drawRle(runs, runs);
        painter.drawBitmap(Point{-1, -1}, numberedBitmap(30, 30), 255);
        // Draws are placed at the region's corner: the spans reach 190 pixels
        // right and 40 down from it, so exactly the target's pixels inside
        // the region and within that reach are drawn. Writes outside the
        // 8 x 8 pixels are the address sanitizer's to find.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const bool inside = x >= region.left && x < region.right && y >= region.top && y < region.bottom &&
                                    int64_t(x) - region.left < 190 && int64_t(y) - region.top < 40;
                EXPECT_EQ(pixelAt(target, x, y) != 0, inside)
                    << x << "," << y << " of the region at " << region.left << "," << region.top;
            }
    }
}

TEST(Painter, ClippedDrawUsesTheProductOfBothCoverages)
{
    Bitmap target = Bitmap::allocate(10, 2, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setBrush(Brush(Color{255, 255, 255, 255}));
    painter.setBlendMode(BlendMode::Src);
    // Coverage 255 × 128 gives 128 on columns 4-5 only.
    painter.drawRle(runsOf({{0, 0, 6, 255}}), runsOf({{4, 0, 5, 128}, {0, 1, 3, 255}}));
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(pixelAt(target, x, 0), (x == 4 || x == 5) ? 0x80808080u : 0u) << x;
    for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(pixelAt(target, x, 1), 0u) << x;
}

TEST(Painter, LinearGradientRunGoesFromFirstToLastStop)
{
    Gradient gradient;
    gradient.stops = {{0, kOpaqueRed}, {1, kOpaqueBlue}};
    gradient.geometry[2] = 1024; // (0, 0) to (1024, 0)
    Bitmap target = Bitmap::allocate(1024, 1, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setBrush(Brush(&gradient));
    // The run's 1024 pixels cover the gradient from end to end, so pixel 512 sits at its middle.
    painter.drawRle(Point{}, runsOf({{0, 0, 1024, 255}}));
    const uint32_t* row = pixels(target);
    EXPECT_EQ(row[0], 0xFFFF0000u);
    // At the middle red and blue are each within 3 of 128; alpha stays 255 because both stops are
    // opaque.
    EXPECT_NEAR(int((row[512] >> 16) & 0xFF), 128, 3);
    EXPECT_NEAR(int(row[512] & 0xFF), 128, 3);
    EXPECT_EQ(row[512] >> 24, 255u);
    // The last pixel is only required within 2 of pure blue, since its centre sits half a pixel
    // before the end.
    EXPECT_LE((row[1023] >> 16) & 0xFF, 2u);
    EXPECT_GE(row[1023] & 0xFF, 253u);
}

TEST(Painter, GradientSpansLongerThanAFetchChunkStayContinuous)
{
    Gradient gradient;
    gradient.stops = {{0, kOpaqueRed}, {1, kOpaqueBlue}};
    // A ramp of 255 steps over 5000 pixels moves about 0.05 of a step per pixel, so any seam
    // between fetch chunks would show as a jump or a drop.
    gradient.geometry[2] = 5000;
    Bitmap target = Bitmap::allocate(5000, 1, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setBrush(Brush(&gradient));
    painter.drawRle(Point{}, runsOf({{0, 0, 5000, 255}}));
    const uint32_t* row = pixels(target);
    for (int x = 1; x < 5000; ++x) {
        ASSERT_GE(row[x] & 0xFF, row[x - 1] & 0xFF) << x;
        // The difference is taken unsigned, after the check above has ruled out a decrease.
        ASSERT_LE((row[x] & 0xFF) - (row[x - 1] & 0xFF), 1u) << x;
    }
    EXPECT_GE(row[4999] & 0xFF, 253u);
}

TEST(Painter, LinearGradientConstantAlongRowsPaintsItsFetchedPixels)
{
    // Gradients whose colour changes only down the rows (or nowhere) are
    // painted a run at a time; every pixel must be what blending the fetched
    // pixels one by one gives, in every mode, over a varied background.
    struct Case {
        const char* name;
        float geometry[4];
        Matrix matrix;
    };
    Matrix nearlyUpright;
    nearlyUpright.rotate(1e-7f);
    nearlyUpright.translate(0.3f, -2);
    Matrix scaled;
    scaled.scale(3, 0.5f);
    const Case cases[] = {
        {"down the rows", {0, 2, 0, 14}, Matrix()},
        {"up the rows, scaled", {0, 40, 0, 1}, scaled},
        {"nearly upright", {5, 0, 5, 16}, nearlyUpright},
        {"both ends at one point", {3, 3, 3, 3}, Matrix()},
    };
    const Color half{128, 200, 60, 10};
    const BlendMode modes[] = {BlendMode::Src, BlendMode::SrcOver, BlendMode::DestIn, BlendMode::DestOut};
    // Rows are longer than one fetch chunk, so the long spans below cross a chunk boundary.
    constexpr int32_t kWidth = kFetchChunk + 64, kHeight = 16;
    std::mt19937 random(20261217);
    for (const Case& c : cases) {
        for (const BlendMode mode : modes) {
            SCOPED_TRACE(c.name);
            Gradient gradient;
            // Stops run from transparent through a translucent colour to opaque blue, and the
            // gradient's own opacity is 0.9, so the fetched pixels are translucent.
            gradient.stops = {{0, Color{0, 0, 0, 0}}, {0.4f, half}, {1, kOpaqueBlue}};
            gradient.opacity = 0.9f;
            std::copy(std::begin(c.geometry), std::end(c.geometry), gradient.geometry);
            gradient.matrix = c.matrix;
            Bitmap target = Bitmap::allocate(kWidth, kHeight, BitmapFormat::ARGB32Premultiplied);
            Painter painter(target);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x) pixels(target, y)[x] = uint32_t(random()) | 0xFF000000u;
            std::vector<uint32_t> expected(size_t(kWidth) * kHeight);
            for (int32_t y = 0; y < kHeight; ++y)
                std::memcpy(&expected[size_t(y) * kWidth], pixels(target, y), size_t(kWidth) * 4);
            painter.setBlendMode(mode);
            painter.setBrush(Brush(&gradient));
            std::vector<Span> spans;
            for (int16_t y = 0; y < kHeight; ++y) {
                // Row y gets a one-pixel span at x y with coverage 40 + 10y, then a full-coverage
                // span from x y + 1, kFetchChunk + 30 long on odd rows and 7 on even ones; the
                // spans never overlap, so their order does not matter.
                spans.push_back({int16_t(y), y, 1, uint8_t(40 + 10 * y)});
                spans.push_back({int16_t(y + 1), y, uint16_t(y % 2 ? kFetchChunk + 30 : 7), 255});
            }
            SpanRuns runs;
            runs.addSpans(spans.data(), int32_t(spans.size()));
            for (const Span& s : spans) {
                std::vector<uint32_t> fetched(s.len);
                // The reference fetches in chunks of kFetchChunk at the span's own row and x, from
                // the gradient data the painter holds for its brush, then blends the whole span
                // with this mode's buffer function.
                for (int32_t done = 0; done < s.len; done += kFetchChunk) {
                    const int32_t chunk = std::min<int32_t>(s.len - done, kFetchChunk);
                    fetchLinearGradient(fetched.data() + done, painter.spanData().gradient, s.y, s.x + done, chunk);
                }
                scalarBlendFunctions().buffer[int(mode)](&expected[size_t(s.y) * kWidth + s.x], s.len, fetched.data(),
                                                         s.coverage);
            }
            painter.drawRle(Point{}, runs);
            for (int32_t y = 0; y < kHeight; ++y)
                for (int32_t x = 0; x < kWidth; ++x)
                    ASSERT_EQ(pixelAt(target, x, y), expected[size_t(y) * kWidth + x])
                        << int(mode) << " " << x << "," << y;
        }
    }
}

TEST(Painter, RadialGradientRunsFromCentreToEdge)
{
    Gradient gradient;
    gradient.type = Gradient::Radial;
    gradient.stops = {{0, kOpaqueRed}, {1, kOpaqueBlue}};
    const float geometry[6] = {20, 20, 20, 20, 16, 0};
    std::copy(std::begin(geometry), std::end(geometry), gradient.geometry);
    Bitmap target = Bitmap::allocate(40, 40, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setBrush(Brush(&gradient));
    // Pixel centres sit at half-pixel positions on the drawn row, which puts pixel 20 about √0.5 ≈
    // 0.7 from the centre and pixel 35 about 15.5.
    painter.drawRle(Point{}, runsOf({{0, 20, 40, 255}}));
    const uint32_t centre = pixelAt(target, 20, 20);
    EXPECT_GE((centre >> 16) & 0xFF, 240u);        // 0.7 of 16 pixels out: almost pure red
    const uint32_t edge = pixelAt(target, 35, 20); // 15.5 of 16 pixels out
    EXPECT_GE(edge & 0xFF, 240u);
    EXPECT_EQ(pixelAt(target, 39, 20), 0xFF0000FFu); // padded beyond the edge
}

TEST(Painter, TextureTranslationMapsTargetToTexturePixels)
{
    Texture texture;
    texture.bitmap = numberedBitmap(4, 4);
    // The texture's 4 × 4 pixels land at x 10-13, y 5-8; outside them the texture gives
    // transparent pixels, so exactly 16 pixels are drawn.
    texture.matrix.translate(10, 5);
    Bitmap target = Bitmap::allocate(20, 12, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setBrush(Brush(&texture));
    painter.drawRle(Point{}, fullRows(20, 12));
    EXPECT_EQ(pixelAt(target, 10, 5), pixelAt(texture.bitmap, 0, 0));
    EXPECT_EQ(pixelAt(target, 13, 8), pixelAt(texture.bitmap, 3, 3));
    EXPECT_EQ(pixelAt(target, 9, 5), 0u);
    EXPECT_EQ(pixelAt(target, 14, 5), 0u);
    EXPECT_EQ(countNonZero(target), 16);
}

TEST(Painter, ScaledTextureBlendsTheNearestPixelsAroundEachPixelCentre)
{
    // A two-pixel image scaled by 4: target pixel x has its centre at image
    // position (x + 0.5) / 4, between the centres 0.5 and 1.5 of the two
    // image pixels; beyond them the edge pixels hold.
    const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, red = 0xFFFF0000u;
    const struct {
        const char* name;
        uint32_t first, second;
        bool vertical;
        uint32_t alpha[8], red[8];
    } cases[] = {
        {"across", black, white, false, {255, 255, 255, 255, 255, 255, 255, 255}, {0, 0, 31, 95, 159, 223, 255, 255}},
        {"down", black, white, true, {255, 255, 255, 255, 255, 255, 255, 255}, {0, 0, 31, 95, 159, 223, 255, 255}},
        // Premultiplied: towards a transparent pixel the colour fades with
        // its alpha and stays pure red.
        {"to transparent", red, 0, false, {255, 255, 223, 159, 95, 31, 0, 0}, {255, 255, 223, 159, 95, 31, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Texture texture;
        texture.bitmap = Bitmap::allocate(c.vertical ? 1 : 2, c.vertical ? 2 : 1, BitmapFormat::ARGB32Premultiplied);
        pixels(texture.bitmap)[0] = c.first;
        pixels(texture.bitmap, c.vertical ? 1 : 0)[c.vertical ? 0 : 1] = c.second;
        texture.matrix.scale(4, 4);
        Bitmap target = Bitmap::allocate(8, 8, BitmapFormat::ARGB32Premultiplied);
        Painter painter(target);
        painter.setBrush(Brush(&texture));
        painter.drawRle(Point{}, fullRows(8, 8));
        for (int32_t i = 0; i < 8; ++i) {
            const uint32_t p = c.vertical ? pixelAt(target, 2, i) : pixelAt(target, i, 2);
            EXPECT_EQ(p >> 24, c.alpha[i]) << i;
            EXPECT_EQ((p >> 16) & 0xFF, c.red[i]) << i;
            EXPECT_EQ(p & 0xFF, c.second == 0 ? 0u : c.red[i]) << i;
        }
    }
}

TEST(Painter, TextureMovedByHalfAPixelAveragesNeighbours)
{
    Texture texture;
    texture.bitmap = Bitmap::allocate(2, 1, BitmapFormat::ARGB32Premultiplied);
    // 0xFE rather than 0xFF makes the halfway average exact: (0 + 254) / 2 = 127.
    pixels(texture.bitmap)[0] = 0xFF000000u;
    pixels(texture.bitmap)[1] = 0xFFFEFEFEu;
    texture.matrix.translate(0.5f, 0);
    Bitmap target = Bitmap::allocate(4, 1, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    painter.setBrush(Brush(&texture));
    painter.drawRle(Point{}, fullRows(4, 1));
    EXPECT_EQ(pixelAt(target, 0, 0), 0xFF000000u);
    // Target pixel 1 has its centre at 1.5, image position 1.0, midway between the image centres
    // 0.5 and 1.5; pixel 0 maps to 0.0 and pixel 2 to 2.0, where the edge pixels hold.
    EXPECT_EQ(pixelAt(target, 1, 0), 0xFF7F7F7Fu);
    EXPECT_EQ(pixelAt(target, 2, 0), 0xFFFEFEFEu);
}

TEST(Painter, TextureWithSingularOrHostileMatrixStaysInsideTheImage)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Bitmap image = numberedBitmap(5, 4);
    Bitmap target = Bitmap::allocate(16, 16, BitmapFormat::ARGB32Premultiplied);
    const SpanRuns runs = fullRows(16, 16);

    Texture singular;
    singular.bitmap = image;
    singular.matrix.scale(0, 0); // not invertible: drawn as if untransformed
    Painter painter(target);
    painter.setBrush(Brush(&singular));
    painter.drawRle(Point{}, runs);
    EXPECT_EQ(pixelAt(target, 2, 3), pixelAt(image, 2, 3));
    // x 5 lies past the 5-pixel-wide image, so nothing is drawn there.
    EXPECT_EQ(pixelAt(target, 5, 0), 0u);

    // Each of the six matrix entries in turn becomes NaN, an infinity or a huge value; no pixel is
    // checked, and the draws must only keep within the image's memory.
    for (float v : {nan, inf, -inf, 1e20f, -1e20f}) {
        for (int slot = 0; slot < 6; ++slot) {
            Texture hostile;
            hostile.bitmap = image;
            hostile.matrix.rotate(30);
            float* entries[] = {&hostile.matrix.m11, &hostile.matrix.m12, &hostile.matrix.m21,
                                &hostile.matrix.m22, &hostile.matrix.m31, &hostile.matrix.m32};
            *entries[slot] = v;
            // begin clears the target again before each of these draws.
            painter.begin(target);
            painter.setBrush(Brush(&hostile));
            painter.drawRle(Point{}, runs);
        }
    }
}

TEST(Painter, DrawBitmapCompositesWithAlpha)
{
    struct Case {
        const char* name;
        uint32_t source, background;
        int32_t alpha;
        uint32_t expected;
    };
    // The image's 3 × 2 pixels land at x 1-3, y 1-2; alpha scales the source as coverage does and
    // is clamped to 255 above it.
    const Case cases[] = {
        {"opaque at full alpha is copied", 0xFF123456u, 0xFF0000FFu, 255, 0xFF123456u},
        {"translucent at full alpha", 0x80800000u, 0, 255, 0x80800000u},
        // Red × 128 / 255 = 128, then blue keeps 127/255.
        {"alpha 128 over nothing", 0xFFFF0000u, 0, 128, 0x80800000u},
        {"alpha 128 over blue", 0xFFFF0000u, 0xFF0000FFu, 128, 0xFF80007Fu},
        {"alpha 0 leaves the target", 0xFFFF0000u, 0xFF0000FFu, 0, 0xFF0000FFu},
        {"transparent source leaves the target", 0, 0xFF0000FFu, 128, 0xFF0000FFu},
        {"alpha above 255 is full", 0xFF123456u, 0, 1000, 0xFF123456u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap image = Bitmap::allocate(3, 2, BitmapFormat::ARGB32Premultiplied);
        fill(image, c.source);
        Bitmap target = Bitmap::allocate(5, 4, BitmapFormat::ARGB32Premultiplied);
        Painter painter(target);
        fill(target, c.background);
        painter.drawBitmap(Point{1, 1}, image, c.alpha);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 5; ++x) {
                const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
                EXPECT_EQ(pixelAt(target, x, y), inside ? c.expected : c.background) << x << "," << y;
            }
        }
    }
}

TEST(Painter, DrawBitmapPlacesSourcePixelsAtTheTarget)
{
    Bitmap image = numberedBitmap(6, 5);
    Bitmap target = Bitmap::allocate(10, 10, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);

    // Placed at (3, 2), the 6 × 5 image covers x 3-8, y 2-6: 30 pixels.
    painter.drawBitmap(Point{3, 2}, image, 255);
    EXPECT_EQ(pixelAt(target, 3, 2), pixelAt(image, 0, 0));
    EXPECT_EQ(pixelAt(target, 8, 6), pixelAt(image, 5, 4));
    EXPECT_EQ(countNonZero(target), 30);

    // A part of the bitmap to another place: source (2, 1) lands at (0, 0).
    painter.begin(target);
    // This form takes the destination rect, the image and the source rect; both rects are 3 × 2,
    // so no scaling is needed.
    painter.drawBitmap(Rect(0, 0, 3, 2), image, Rect(2, 1, 3, 2), 255);
    EXPECT_EQ(pixelAt(target, 0, 0), pixelAt(image, 2, 1));
    EXPECT_EQ(pixelAt(target, 2, 1), pixelAt(image, 4, 2));
    EXPECT_EQ(countNonZero(target), 6);

    // Hanging off the top-left corner: only the visible part is drawn.
    painter.begin(target);
    // From (-4, -3), only image columns 4-5 and rows 3-4 fall on the target: 4 pixels.
    painter.drawBitmap(Point{-4, -3}, image, 255);
    EXPECT_EQ(pixelAt(target, 0, 0), pixelAt(image, 4, 3));
    EXPECT_EQ(countNonZero(target), 4);
}

TEST(Painter, DrawBitmapRefusesWhatItCannotCopy)
{
    Bitmap image = numberedBitmap(4, 4);
    Bitmap alphaOnly = Bitmap::allocate(4, 4, BitmapFormat::Alpha8);
    Bitmap empty = Bitmap::allocate(9000, 9000, BitmapFormat::ARGB32Premultiplied); // over the cap
    Bitmap target = Bitmap::allocate(8, 8, BitmapFormat::ARGB32Premultiplied);
    Painter painter(target);
    // Each draw here must leave the target untouched: a 4 × 4 source into a 2 × 2 destination, a
    // default bitmap, an Alpha8 image, the 9000 × 9000 bitmap, and a source rect outside the
    // image.
    painter.drawBitmap(Rect(0, 0, 2, 2), image, Rect(0, 0, 4, 4), 255); // would need scaling
    painter.drawBitmap(Point{}, Bitmap(), 255);
    painter.drawBitmap(Point{}, alphaOnly, 255);
    painter.drawBitmap(Point{}, empty, 255);
    painter.drawBitmap(Rect(0, 0, 4, 4), image, Rect(10, 10, 4, 4), 255); // source outside the image
    EXPECT_EQ(countNonZero(target), 0);

    // Drawing a bitmap does not leave its pixels behind as the brush.
    painter.drawBitmap(Point{}, image, 255);
    painter.begin(target);
    // No brush was ever set on this painter, so the row must stay clear.
    painter.drawRle(Point{}, runsOf({{0, 0, 8, 255}}));
    EXPECT_EQ(countNonZero(target), 0);
}

TEST(Painter, TargetsThatAreNotThirtyTwoBitAreLeftAlone)
{
    Bitmap alphaOnly = Bitmap::allocate(6, 6, BitmapFormat::Alpha8);
    Painter painter(alphaOnly);
    painter.setBrush(Brush(kOpaqueRed));
    painter.drawRle(Point{}, runsOf({{0, 0, 6, 255}, {0, 5, 6, 255}}));
    painter.drawBitmap(Point{}, numberedBitmap(6, 6), 255);
    // Every byte of the Alpha8 target, padding included, must still be zero after both draws.
    for (uint32_t i = 0; i < alphaOnly.stride() * 6; ++i) ASSERT_EQ(alphaOnly.data()[i], 0);

    // A wrapped buffer whose stride is shorter than its rows is drawn only as
    // far as the stride reaches.
    std::vector<uint32_t> memory(4 * 3, 0);
    Bitmap narrow;
    // Twelve words of memory: width 10 but a stride of 16 bytes, which is 4 pixels, so row 2
    // starts at word 8 and ends at the end of the memory.
    narrow.wrap(reinterpret_cast<uint8_t*>(memory.data()), 10, 3, 16, BitmapFormat::ARGB32Premultiplied);
    Painter narrowPainter(narrow);
    narrowPainter.setBrush(Brush(kOpaqueRed));
    narrowPainter.drawRle(Point{}, runsOf({{0, 2, 10, 255}}));
    // Only words 8-11 are written; any write further along the row would lie past the buffer.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(memory[size_t(8 + x)], 0xFFFF0000u);

    // A painter over a default bitmap draws nothing and reports an empty clip.
    Painter nullPainter{Bitmap()};
    nullPainter.setBrush(Brush(kOpaqueRed));
    nullPainter.drawRle(Point{}, runsOf({{0, 0, 6, 255}}));
    EXPECT_EQ(nullPainter.clipBoundingRect(), Rect());
}

} // namespace
} // namespace brix
