/*
 * Checks that the fast texture fetch paths give exactly the same bytes as fetchTransformedScalar.
 * The SSE2 function and the ScaledColumns precomputed-column path are both run over random
 * premultiplied images, random affine matrices and hand-picked degenerate ones. The tests that
 * need SSE2 skip when fetchTransformedSse2 returns nothing. RandomImage's view points into its own
 * pixel vector, so that view is only valid while the vector keeps its storage. The last test pins
 * bilinear blending and edge extension to known values on a two-pixel image.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "paint/texture_fetch.h"

namespace brix {
namespace {

// An image of random premultiplied pixels with its bounds.
struct RandomImage {
    // Owns the storage that view.buffer.first points into.
    std::vector<uint32_t> pixels;
    SampledImage view;

    // Each colour channel is drawn from 0 up to its pixel's alpha, so no channel exceeds alpha and
    // every pixel is a valid premultiplied value. When alpha is 0, all channels are 0.
    RandomImage(uint32_t width, uint32_t height, std::mt19937& random)
    {
        pixels.resize(size_t(width) * height);
        for (uint32_t& p : pixels) {
            const uint32_t a = random() % 256;
            const uint32_t r = random() % (a + 1), g = random() % (a + 1), b = random() % (a + 1);
            p = a << 24 | r << 16 | g << 8 | b;
        }
        view.buffer.format = BitmapFormat::ARGB32Premultiplied;
        view.buffer.width = width;
        view.buffer.height = height;
        // Rows are tightly packed: an image 5 pixels wide has 20 bytes per line.
        view.buffer.bytesPerLine = width * 4;
        view.buffer.first = reinterpret_cast<uint8_t*>(pixels.data());
        view.left = 0;
        view.top = 0;
        // The bounds are inclusive: a width of 5 gives right = 4.
        view.right = int32_t(width) - 1;
        view.bottom = int32_t(height) - 1;
    }
};

// The linear part ranges over [-3, 3], which covers mirroring, enlarging, reducing, rotating and
// shearing. The translation of ±40 pixels, combined with target origins from -100 to 99, lands
// samples both inside and outside images of up to 37×23 pixels.
Matrix randomMatrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> scale(-3.0f, 3.0f), offset(-40.0f, 40.0f);
    Matrix m;
    m.m11 = scale(random);
    m.m12 = scale(random);
    m.m21 = scale(random);
    m.m22 = scale(random);
    m.m31 = offset(random);
    m.m32 = offset(random);
    return m;
}

TEST(TextureFetch, VectorisedSamplingMatchesTheReferenceByteForByte)
{
    // A null function means the target has no SSE2 path.
    const TextureFetchFunction sse2 = fetchTransformedSse2();
    if (!sse2) GTEST_SKIP() << "no SSE2 on this target";
    // A fixed seed makes a failing round reproducible from the round number in the failure
    // message.
    std::mt19937 random(20261215);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Matrices that also reach the edges, run far past them, sample exact
    // pixel centres, or are degenerate; half of the random ones neither
    // rotate nor shear (every pixel of a row on the same image rows).
    std::vector<Matrix> special(6);
    // Each special matrix sets only a few fields and leaves the rest at their defaults: a halved
    // scale, huge offsets, a NaN scale with an infinite offset, a near-zero scale and shear, a NaN
    // vertical offset, and a negative-zero shear with an infinite negative scale.
    special[0].m11 = 0.5f;
    special[0].m22 = 0.5f;
    special[1].m31 = -1e9f;
    special[1].m32 = 1e9f;
    special[2].m11 = nan;
    special[2].m31 = inf;
    special[3].m11 = 1e-7f;
    special[3].m12 = -1e-7f;
    special[3].m31 = 0.25f;
    special[4].m22 = 0.75f;
    special[4].m32 = nan;
    special[5].m12 = -0.0f;
    special[5].m22 = -inf;
    for (int round = 0; round < 600; ++round) {
        const RandomImage image(1 + random() % 37, 1 + random() % 23, random);
        Matrix m = round < int(special.size()) ? special[size_t(round)] : randomMatrix(random);
        // Odd random rounds set m12 to zero: +0.0 when round % 4 is 1 and -0.0 when it is 3, so
        // both signs of zero are exercised.
        if (round >= int(special.size()) && round % 2 == 1) m.m12 = round % 4 == 1 ? 0.0f : -0.0f;
        const int32_t x = int32_t(random() % 200) - 100, y = int32_t(random() % 200) - 100;
        // A count of 0 is included, in which case neither routine may write anything.
        const int32_t count = int32_t(random() % 67);
        // Both buffers are one pixel longer than count and start with the same fill value. Equal
        // buffers therefore also show that neither routine writes past count pixels.
        std::vector<uint32_t> expected(size_t(count) + 1, 0xDEADBEEFu), actual(size_t(count) + 1, 0xDEADBEEFu);
        fetchTransformedScalar(image.view, m, x, y, count, expected.data());
        sse2(image.view, m, x, y, count, actual.data());
        ASSERT_EQ(actual, expected) << "round " << round << ", " << count << " pixels from " << x << "," << y;
    }
}

// Columns worked out once for a range must give, for any row and any part of
// the range, the bytes of sampling every pixel on its own: mirrored,
// enlarged, reduced, far off or degenerate scales, images two pixels wide
// and wider, and pixels past every edge.
TEST(TextureFetch, ColumnsWorkedOutOnceSampleAsEveryPixelOnItsOwn)
{
    if (!fetchTransformedSse2()) GTEST_SKIP() << "no SSE2 on this target";
    std::mt19937 random(1217);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::uniform_real_distribution<float> scale(-3.0f, 3.0f), offset(-40.0f, 40.0f);
    const float specialScales[] = {0.5f, 1.0f, -1.0f, 1.953125f, 1e-7f, 0.0f, -0.0f, nan, inf, 1e9f};
    // One object is reused for every round, so each prepare call has to replace whatever the
    // previous round left behind.
    ScaledColumns columns;
    for (int round = 0; round < 400; ++round) {
        // Images are at least 2 pixels wide, because prepare refuses one-pixel-wide images.
        const RandomImage image(2 + random() % 37, 1 + random() % 23, random);
        Matrix m;
        const size_t special = sizeof(specialScales) / sizeof(specialScales[0]);
        // The first ten rounds take their horizontal scale from the special list; later rounds
        // draw it at random.
        m.m11 = round < int(special) ? specialScales[round] : scale(random);
        m.m22 = scale(random);
        // Every seventh round uses a whole-number horizontal offset.
        m.m31 = round % 7 == 0 ? float(int(offset(random))) : offset(random);
        m.m32 = offset(random);
        // Every fifth round sets a negative-zero shear, which prepare must still accept.
        if (round % 5 == 4) m.m21 = -0.0f;
        const int32_t x = int32_t(random() % 200) - 100;
        const int32_t width = 1 + int32_t(random() % 90);
        ASSERT_TRUE(columns.prepare(image.view, m, x, width)) << "round " << round;
        for (int row = 0; row < 4; ++row) {
            const int32_t y = int32_t(random() % 200) - 100;
            // The sub-range stays inside the prepared one. For example, x = -10, width = 5 and
            // from = -8 give a count of 0 to 3, so the last pixel is at most -6 = x + width - 1.
            const int32_t from = x + int32_t(random() % uint32_t(width));
            const int32_t count = int32_t(random() % uint32_t(x + width - from + 1));
            std::vector<uint32_t> expected(size_t(count) + 1, 0xDEADBEEFu), actual(size_t(count) + 1, 0xDEADBEEFu);
            fetchTransformedScalar(image.view, m, from, y, count, expected.data());
            columns.fetch(image.view, m, from, y, count, actual.data());
            ASSERT_EQ(actual, expected) << "round " << round << ", " << count << " pixels from " << from << "," << y;
        }
    }
}

TEST(TextureFetch, ColumnsAreWorkedOutOnlyForScalesWithinReach)
{
    if (!fetchTransformedSse2()) GTEST_SKIP() << "no SSE2 on this target";
    std::mt19937 random(3);
    const RandomImage wide(8, 8, random), narrow(1, 8, random);
    Matrix rotated, sheared, scaled;
    rotated.m12 = 0.5f;
    sheared.m21 = -0.25f;
    scaled.m11 = 2.0f;
    struct Case {
        const char* name;
        const SampledImage& image;
        const Matrix& matrix;
        int32_t count;
        bool prepared;
    };
    // Only a pure scale qualifies, with a range of 1 to kMaxColumns pixels on an image wider than
    // one pixel.
    const Case cases[] = {
        {"scale", wide.view, scaled, 64, true},
        {"the longest range", wide.view, scaled, ScaledColumns::kMaxColumns, true},
        {"a longer range", wide.view, scaled, ScaledColumns::kMaxColumns + 1, false},
        {"no columns", wide.view, scaled, 0, false},
        {"rotation", wide.view, rotated, 64, false},
        {"shear", wide.view, sheared, 64, false},
        {"a one-pixel-wide image", narrow.view, scaled, 64, false},
    };
    ScaledColumns columns;
    // Reusing one object checks that a rejected case returns false even after an earlier case
    // succeeded.
    for (const Case& c : cases) EXPECT_EQ(columns.prepare(c.image, c.matrix, -5, c.count), c.prepared) << c.name;
}

TEST(TextureFetch, SamplesBlendNeighboursByDistanceAndExtendTheEdges)
{
    // Two pixels, opaque black then opaque white.
    std::mt19937 random(1);
    RandomImage image(2, 1, random);
    image.pixels = {0xFF000000u, 0xFFFFFFFFu};
    // After the pixels are replaced, the view is pointed again at the vector's current storage.
    image.view.buffer.first = reinterpret_cast<uint8_t*>(image.pixels.data());
    struct Case {
        const char* name;
        float shift;           // image x of target pixel 0's centre is 0.5 + shift
        uint32_t first, fifth; // target pixels 0 and 4
    };
    const Case cases[] = {
        {"on the first centre", 0.0f, 0xFF000000u, 0xFFFFFFFFu},
        {"on the second centre", 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu},
        {"half way", 0.5f, 0xFF7F7F7Fu, 0xFFFFFFFFu},
        {"a quarter of the way", 0.25f, 0xFF3F3F3Fu, 0xFFFFFFFFu},
        {"left of the image", -5.0f, 0xFF000000u, 0xFF000000u},
        {"right of the image", 7.0f, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    // The reference function and the best available dispatch are held to the same expected values.
    for (const TextureFetchFunction fetch : {fetchTransformedScalar, fetchTransformed()}) {
        for (const Case& c : cases) {
            Matrix m;
            // With a shift of 0.5, pixel 0 samples at x = 1.0, midway between both centres, giving
            // 0x7F per channel. Pixel 4 samples at 5.0, past the right edge, so it takes the edge
            // pixel and is white. A shift of -5 puts pixel 0 at -4.5 and pixel 4 at -0.5, both
            // left of the image, so both are black.
            m.m31 = c.shift;
            uint32_t out[5];
            fetch(image.view, m, 0, 0, 5, out);
            EXPECT_EQ(out[0], c.first) << c.name;
            EXPECT_EQ(out[4], c.fifth) << c.name;
        }
    }
}

} // namespace
} // namespace brix
