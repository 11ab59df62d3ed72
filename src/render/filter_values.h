// Parameter helpers shared by a layer's effects and styles: both read
// animated values a document may leave non-finite, and both turn distances
// into the whole pixels their filters reach.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/saturate.h"
#include "model/animated_value.h"
#include "paint/pixel_filters.h"

namespace brix::filter_values {

constexpr float kDegrees = 3.14159265358979f / 180.0f;
// Blurs below this change no pixel noticeably.
constexpr float kMinSigma = 0.2f;
// Passes a blur or shadow makes over the pixels, each paid for like an
// offscreen of the bitmap's size.
constexpr int32_t kFilterPasses = 8;

inline float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Each channel held to [0, 1]; a non-finite channel is 0.
inline FilterColor unitColor(const ColorF& c)
{
    auto unit = [](float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; };
    return {unit(c.r), unit(c.g), unit(c.b)};
}

// Whole pixels covering a distance; rounding noise (a sine of 180°) adds no
// pixel.
inline int32_t reachOf(float pixels) { return clampToInt32(int64_t(std::ceil(std::min(pixels, 1e9f) - 1e-3f))); }

} // namespace brix::filter_values
