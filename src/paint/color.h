// A straight (not premultiplied) colour and its premultiplied pixel.
#pragma once

#include <cstdint>

#include "base/saturate.h"

namespace brix {

// A colour channel or opacity on the 0-1 scale as a byte: multiplied by 255
// and truncated; values outside the scale saturate (an opacity of 101 %
// must not wrap around to nearly transparent).
inline uint8_t unitToByte(float v) { return saturateCast<uint8_t>(double(v) * 255.0); }

struct Color {
    uint8_t a = 0, r = 0, g = 0, b = 0;

    constexpr Color() = default;
    constexpr Color(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) : a(alpha), r(red), g(green), b(blue) {}

    // The premultiplied ARGB word: every channel scaled by alpha / 255,
    // truncating.
    constexpr uint32_t premultiplied() const
    {
        return uint32_t(a) << 24 | uint32_t(r * a / 255) << 16 | uint32_t(g * a / 255) << 8 | uint32_t(b * a / 255);
    }

    constexpr bool operator==(Color o) const { return a == o.a && r == o.r && g == o.g && b == o.b; }
    constexpr bool operator!=(Color o) const { return !(*this == o); }
};

} // namespace brix
