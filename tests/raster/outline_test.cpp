#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "raster/outline.h"

namespace brix {
namespace {

// The documented conversion, worked out in double: NaN is 0, the rest is
// held to +-2^19, scaled by 64 and truncated toward zero.
int32_t expectedFixed(float v)
{
    if (std::isnan(v)) return 0;
    const double held = std::fmax(-524288.0, std::fmin(524288.0, double(v)));
    return int32_t(std::trunc(held * 64.0));
}

TEST(Outline, EveryPointOfACurveConvertsAsItsCoordinatesDo)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] = {0.0f,      -0.0f,     1.5f,      -1.5f,    0.015625f, -0.015625f,    0.0156f,
                            -0.0156f,  1e-9f,     -1e-9f,    511.999f, -511.999f, 524288.0f,     524289.5f,
                            -524290.f, 3e38f,     -3e38f,    inf,      -inf,      std::nanf(""), 123.4567f,
                            -98.7654f, 8388607.f, -1.0f / 3, 2.0f / 3};
    const size_t n = sizeof(values) / sizeof(values[0]);
    Outline outline;
    ASSERT_TRUE(outline.grow(int32_t(3 * n), 1));
    outline.moveTo({0, 0});
    // Each value in every one of the six coordinate slots of a curve.
    for (size_t i = 0; i < n; ++i) {
        const float a = values[i], b = values[(i + 1) % n], c = values[(i + 2) % n];
        const float d = values[(i + 3) % n], e = values[(i + 4) % n], f = values[(i + 5) % n];
        outline.cubicTo({a, b}, {c, d}, {e, f});
    }
    outline.end();
    ASSERT_FALSE(outline.overflowed());
    ASSERT_EQ(outline.pointCount, int32_t(3 * n + 1));
    for (size_t i = 0; i < n; ++i) {
        const float coords[6] = {values[i],           values[(i + 1) % n], values[(i + 2) % n],
                                 values[(i + 3) % n], values[(i + 4) % n], values[(i + 5) % n]};
        for (int k = 0; k < 3; ++k) {
            const int32_t at = int32_t(1 + 3 * i + k);
            SCOPED_TRACE(testing::Message() << "curve " << i << ", point " << k);
            EXPECT_EQ(outline.points[at].x, expectedFixed(coords[2 * k]));
            EXPECT_EQ(outline.points[at].y, expectedFixed(coords[2 * k + 1]));
            EXPECT_EQ(outline.points[at].x, toFixed266(coords[2 * k]));
            EXPECT_EQ(outline.points[at].y, toFixed266(coords[2 * k + 1]));
            EXPECT_EQ(outline.tags[at], k == 2 ? OutlineTagOn : OutlineTagCubic);
        }
    }
}

TEST(Outline, ACurveNeedsRoomForAllThreePoints)
{
    struct Case {
        int32_t room; // points the outline has room for
        bool fits;
    };
    const Case cases[] = {{4, true}, {3, false}, {2, false}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        Outline outline;
        // Room is made for the points asked for plus one per contour.
        ASSERT_TRUE(outline.grow(c.room - 1, 1));
        ASSERT_EQ(outline.pointCapacity, uint32_t(c.room));
        outline.moveTo({1, 1});
        outline.cubicTo({2, 2}, {3, 3}, {4, 4});
        EXPECT_EQ(outline.overflowed(), !c.fits);
        EXPECT_LE(uint32_t(outline.pointCount), outline.pointCapacity);
        if (c.fits) {
            EXPECT_EQ(outline.pointCount, 4);
            EXPECT_EQ(outline.points[3], (fixed::Vector{256, 256}));
        }
        // A second curve never fits; nothing is added past the overflow.
        const int32_t before = outline.pointCount;
        outline.cubicTo({5, 5}, {6, 6}, {7, 7});
        EXPECT_TRUE(outline.overflowed());
        if (!c.fits) {
            EXPECT_EQ(outline.pointCount, before);
        }
    }
}

} // namespace
} // namespace brix
