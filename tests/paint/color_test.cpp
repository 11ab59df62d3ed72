/*
 * Checks that `Color::premultiplied` packs alpha, red, green and blue into one word, each colour
 * channel scaled by alpha / 255 with the fraction dropped.
 */
#include <gtest/gtest.h>

#include "paint/color.h"

namespace brix {
namespace {

TEST(Color, PremultipliedScalesChannelsByAlphaTruncating)
{
    struct Case {
        Color color;
        uint32_t expected;
    };
    // Alpha 0 zeroes every channel, and alpha 255 passes the channels through unchanged.
    const Case cases[] = {
        {{255, 255, 0, 0}, 0xFFFF0000u},   {{128, 255, 255, 255}, 0x80808080u},
        {{128, 1, 254, 100}, 0x80007F32u}, // 1·128/255 = 0, 254·128/255 = 127, 100·128/255 = 50
        {{0, 255, 255, 255}, 0x00000000u}, {{255, 18, 52, 86}, 0xFF123456u},
    };
    for (const Case& c : cases) EXPECT_EQ(c.color.premultiplied(), c.expected) << std::hex << c.expected;
}

} // namespace
} // namespace brix
