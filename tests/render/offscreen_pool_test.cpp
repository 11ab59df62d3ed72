#include <gtest/gtest.h>

#include "render/layer_item.h"

namespace brix {
namespace {

TEST(OffscreenPool, ReusesTheLastReturnedBitmap)
{
    OffscreenPool pool;
    Bitmap a = pool.take(Size{8, 4});
    Bitmap b = pool.take(Size{8, 4});
    ASSERT_TRUE(a.valid());
    EXPECT_EQ(a.size(), (Size{8, 4}));
    EXPECT_EQ(a.format(), BitmapFormat::ARGB32Premultiplied);
    const Bitmap keepA = a, keepB = b;
    pool.give(a);
    pool.give(b);
    EXPECT_TRUE(pool.take(Size{8, 4}).sharesDataWith(keepB));
    // A pooled bitmap of another size is re-allocated to the size asked for.
    const Bitmap resized = pool.take(Size{3, 5});
    EXPECT_TRUE(resized.sharesDataWith(keepA));
    EXPECT_EQ(resized.size(), (Size{3, 5}));
}

TEST(OffscreenPool, BitmapsInUseAreCappedInBytes)
{
    // 64 x 64 x 4 = 16 KiB each: four fit under a 64 KiB cap, a fifth not.
    OffscreenPool pool(64 << 10);
    Bitmap held[4];
    for (Bitmap& b : held) {
        b = pool.take(Size{64, 64});
        ASSERT_EQ(b.size(), (Size{64, 64}));
    }
    EXPECT_EQ(pool.liveBytes(), uint64_t(64 << 10));
    const Bitmap over = pool.take(Size{1, 1});
    EXPECT_EQ(over.size(), (Size{0, 0}));
    EXPECT_EQ(over.data(), nullptr);

    // Returning one makes room again.
    pool.give(held[3]);
    held[3] = Bitmap();
    EXPECT_EQ(pool.take(Size{16, 16}).size(), (Size{16, 16}));
}

} // namespace
} // namespace brix
