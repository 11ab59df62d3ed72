/*
 * Checks the pixel storage behind painting. The `allocate`, `reset` and `wrap` tests check each
 * way of getting a bitmap, along with its stride, size, rect, format and starting bytes. Copies
 * and moves are shown to share one store that outlives any single holder. The luminosity tests
 * turn premultiplied colour into alpha in place. A `RasterBuffer` prepared from a bitmap walks its
 * rows by stride.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "paint/bitmap.h"

namespace brix {
namespace {

// One allocation request and the row stride in bytes it must produce.
struct LayoutCase {
    uint32_t width, height;
    BitmapFormat format;
    uint32_t stride;
};

TEST(Bitmap, AllocatePadsRowsToWholeWordsAndZeroFills)
{
    // The strides work out as follows: three 4-byte pixels take 12 bytes, already whole words;
    // three `Alpha8` bytes pad to 4; five pad to 8; one `ARGB32` pixel takes 4.
    const LayoutCase cases[] = {
        {3, 2, BitmapFormat::ARGB32Premultiplied, 12},
        {3, 2, BitmapFormat::Alpha8, 4},
        {5, 1, BitmapFormat::Alpha8, 8},
        {1, 1, BitmapFormat::ARGB32, 4},
    };
    for (const LayoutCase& c : cases) {
        // Two cases share width 3, so the failing assertion's format value tells them apart.
        SCOPED_TRACE(c.width);
        Bitmap bitmap = Bitmap::allocate(c.width, c.height, c.format);
        ASSERT_TRUE(bitmap.valid());
        EXPECT_EQ(bitmap.stride(), c.stride);
        EXPECT_EQ(bitmap.size(), (Size{int32_t(c.width), int32_t(c.height)}));
        EXPECT_EQ(bitmap.rect(), Rect(0, 0, int32_t(c.width), int32_t(c.height)));
        EXPECT_EQ(bitmap.format(), c.format);
        ASSERT_NE(bitmap.data(), nullptr);
        // Comparing stride × height bytes checks that the row padding is zeroed too, not only the
        // pixels.
        std::vector<uint8_t> zeros(size_t(c.stride) * c.height, 0);
        EXPECT_EQ(std::memcmp(bitmap.data(), zeros.data(), zeros.size()), 0);
    }
}

TEST(Bitmap, AllocateWithAZeroArgumentGivesANullBitmap)
{
    // A zero width, a zero height, the `Invalid` format and default construction must all land in
    // the same null state.
    const Bitmap nulls[] = {
        Bitmap::allocate(0, 5, BitmapFormat::ARGB32Premultiplied),
        Bitmap::allocate(5, 0, BitmapFormat::ARGB32Premultiplied),
        Bitmap::allocate(5, 5, BitmapFormat::Invalid),
        Bitmap(),
    };
    for (const Bitmap& b : nulls) {
        EXPECT_FALSE(b.valid());
        EXPECT_EQ(b.data(), nullptr);
        EXPECT_EQ(b.size(), Size{});
        EXPECT_EQ(b.rect(), Rect());
        EXPECT_EQ(b.stride(), 0u);
        EXPECT_EQ(b.format(), BitmapFormat::Invalid);
    }
}

TEST(Bitmap, SizesOverTheCapGiveAValidEmptyBitmap)
{
    struct Case {
        uint32_t width, height;
    };
    // Rows here are 8192 × 4 = 32768 bytes, so 4096 rows make exactly 134217728 bytes, the cap,
    // and 4097 rows pass it by one row. In the last case a single row needs 0x80000000 × 4 bytes.
    const Case cases[] = {
        {8192, 4097},               // one row over 128 MiB
        {0xFFFFFFFFu, 0xFFFFFFFFu}, // row bytes × height does not fit in 64 bits
        {0x80000000u, 1},           // one row alone is over the cap
    };
    for (const Case& c : cases) {
        Bitmap bitmap = Bitmap::allocate(c.width, c.height, BitmapFormat::ARGB32Premultiplied);
        // Unlike the null results above, `valid()` stays true while data, size and stride are all
        // empty.
        EXPECT_TRUE(bitmap.valid());
        EXPECT_EQ(bitmap.data(), nullptr);
        EXPECT_EQ(bitmap.size(), Size{});
        EXPECT_EQ(bitmap.stride(), 0u);
    }
    // Exactly at the cap is allowed.
    Bitmap atCap = Bitmap::allocate(8192, 4096, BitmapFormat::ARGB32Premultiplied);
    EXPECT_NE(atCap.data(), nullptr);
}

TEST(Bitmap, ResetKeepsPixelsOnlyWhenNothingChanges)
{
    Bitmap bitmap = Bitmap::allocate(4, 4, BitmapFormat::ARGB32Premultiplied);
    // Byte 5 lies inside the second pixel. A `reset` to the same size and format must keep both
    // the pointer and this byte.
    bitmap.data()[5] = 0x7f;
    uint8_t* before = bitmap.data();

    bitmap.reset(4, 4, BitmapFormat::ARGB32Premultiplied);
    EXPECT_EQ(bitmap.data(), before);
    EXPECT_EQ(bitmap.data()[5], 0x7f);

    // New dimensions give a fresh zero-filled store, with a stride of 6 × 4 = 24 bytes.
    bitmap.reset(6, 3, BitmapFormat::ARGB32Premultiplied);
    EXPECT_EQ(bitmap.size(), (Size{6, 3}));
    EXPECT_EQ(bitmap.stride(), 24u);
    for (uint32_t i = 0; i < 24 * 3; ++i) ASSERT_EQ(bitmap.data()[i], 0) << i;

    Bitmap fresh;
    // Calling `reset` on a default bitmap allocates as `allocate` would: 2 pixels × 4 = 8 bytes
    // per row.
    fresh.reset(2, 2, BitmapFormat::ARGB32Premultiplied);
    EXPECT_TRUE(fresh.valid());
    EXPECT_EQ(fresh.stride(), 8u);

    // A failed re-allocation keeps the data but drops the pixels.
    bitmap.reset(8192, 4097, BitmapFormat::ARGB32Premultiplied);
    EXPECT_TRUE(bitmap.valid());
    EXPECT_EQ(bitmap.data(), nullptr);
    EXPECT_EQ(bitmap.size(), Size{});
}

TEST(Bitmap, CopiesShareOneStoreThatOutlivesTheOriginal)
{
    Bitmap copy;
    {
        Bitmap original = Bitmap::allocate(2, 2, BitmapFormat::ARGB32Premultiplied);
        // After assignment both share one store, so the write through `original` below is read
        // back through `copy` once `original` and `moved` are gone.
        copy = original;
        EXPECT_TRUE(copy.sharesDataWith(original));
        original.data()[0] = 9;
        Bitmap moved = std::move(original);
        // The moved-from bitmap is left invalid while `moved` holds the same store.
        EXPECT_FALSE(original.valid());
        EXPECT_TRUE(moved.sharesDataWith(copy));
    }
    ASSERT_TRUE(copy.valid());
    EXPECT_EQ(copy.data()[0], 9);
    const Bitmap& self = copy; // assigning a bitmap to itself keeps its pixels
    copy = self;
    EXPECT_EQ(copy.data()[0], 9);
}

TEST(Bitmap, WrapUsesTheCallersPixelsAndStride)
{
    // Ten words make two rows of 20 bytes, five pixels each.
    uint32_t pixels[2 * 5] = {};
    Bitmap bitmap = Bitmap::allocate(1, 1, BitmapFormat::ARGB32Premultiplied);
    Bitmap sharer = bitmap;
    // Width 3 needs only 12 bytes per row, yet the stride stays the caller's 20.
    bitmap.wrap(reinterpret_cast<uint8_t*>(pixels), 3, 2, 20, BitmapFormat::ARGB32Premultiplied);
    EXPECT_EQ(bitmap.data(), reinterpret_cast<uint8_t*>(pixels));
    EXPECT_EQ(bitmap.stride(), 20u);
    EXPECT_EQ(bitmap.size(), (Size{3, 2}));
    // The store is wrapped in place, so every holder sees the new pixels.
    EXPECT_EQ(sharer.data(), bitmap.data());

    Bitmap fresh;
    // Width 5 fills each 20-byte row exactly.
    fresh.wrap(reinterpret_cast<uint8_t*>(pixels), 5, 2, 20, BitmapFormat::ARGB32Premultiplied);
    EXPECT_TRUE(fresh.valid());
    EXPECT_EQ(fresh.data(), reinterpret_cast<uint8_t*>(pixels));
}

TEST(Bitmap, LuminosityTurnsColourIntoAlpha)
{
    struct Case {
        uint32_t pixel, expected;
    };
    // Only alpha is set in each result, from the premultiplied colour channels alone. For
    // 0x80400000 the red is 64, and 64 × 76 / 255 ≈ 19. The malformed case gives the same 76 as
    // opaque red, so input alpha plays no part.
    const Case cases[] = {
        {0xFFFFFFFFu, 0xFF000000u}, // white: the three weights sum to one
        {0xFFFF0000u, 76u << 24},   // red
        {0xFF00FF00u, 149u << 24},  // green
        {0xFF0000FFu, 29u << 24},   // blue
        {0x00000000u, 0x00000000u}, // transparent stays
        {0x80400000u, 19u << 24},   // half-transparent red counts as half as bright
        {0x80808080u, 128u << 24},  // half-transparent white is a half matte
        {0x02020202u, 2u << 24},    // an anti-aliased edge pixel stays faint
        {0x10FF0000u, 76u << 24},   // malformed (red above alpha) stays in range
    };
    // One row, one pixel per case.
    Bitmap bitmap = Bitmap::allocate(uint32_t(std::size(cases)), 1, BitmapFormat::ARGB32Premultiplied);
    auto* row = reinterpret_cast<uint32_t*>(bitmap.data());
    for (size_t i = 0; i < std::size(cases); ++i) row[i] = cases[i].pixel;
    bitmap.updateLuminosity();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(row[i], cases[i].expected) << std::hex << cases[i].pixel;
}

TEST(Bitmap, LuminosityLeavesOtherFormatsAlone)
{
    // `ARGB32` is the non-premultiplied format, and `updateLuminosity` must leave it unchanged.
    Bitmap bitmap = Bitmap::allocate(1, 1, BitmapFormat::ARGB32);
    *reinterpret_cast<uint32_t*>(bitmap.data()) = 0xFFFF0000u;
    bitmap.updateLuminosity();
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(bitmap.data()), 0xFFFF0000u);
}

TEST(Bitmap, LuminosityOfAWrappedBufferStaysWithinItsStride)
{
    // Rows claim four pixels but the stride holds two: only those are read.
    std::vector<uint32_t> memory(4, 0xFFFFFFFFu);
    Bitmap bitmap;
    // Two rows of 8 bytes cover exactly the 16 bytes of memory. Reading four pixels per row would
    // run past them.
    bitmap.wrap(reinterpret_cast<uint8_t*>(memory.data()), 4, 2, 8, BitmapFormat::ARGB32Premultiplied);
    bitmap.updateLuminosity();
    for (uint32_t p : memory) EXPECT_EQ(p, 0xFF000000u);
}

TEST(RasterBuffer, ClearZeroesThePixelsButNotTheRowPadding)
{
    // Three 3-pixel rows 16 bytes apart; the last row ends 4 bytes before
    // the memory does.
    uint8_t pixels[3 * 16];
    std::memset(pixels, 0xAB, sizeof pixels);
    Bitmap bitmap;
    // Width 3 uses 12 bytes of each 16-byte row.
    bitmap.wrap(pixels, 3, 3, 16, BitmapFormat::ARGB32Premultiplied);
    RasterBuffer buffer;
    buffer.prepare(bitmap);
    EXPECT_EQ(buffer.bytesPerPixel, 4u);
    // Row 2 starts at 2 × 16 = 32 bytes.
    EXPECT_EQ(buffer.row(2), reinterpret_cast<uint32_t*>(pixels + 32));
    buffer.clear();
    // Bytes 12 to 15 of every row are padding and must keep 0xAB.
    for (size_t i = 0; i < sizeof pixels; ++i) ASSERT_EQ(pixels[i], i % 16 < 12 ? 0 : 0xAB) << i;
}

} // namespace
} // namespace brix
