/*
 * Composites rows of premultiplied ARGB pixels by blend mode. blendRow takes the AVX2 row function
 * when there is one, else the SSE2 one, else blendRowScalar. The scalar path scales each source
 * pixel by the constant alpha, then handles Normal as integer source-over and every other mode
 * through blendPixel. blendPixel turns both pixels into straight colours, mixes them per channel
 * with separable or as whole colours with mix, and weights the mix by both alphas.
 */
#include "paint/layer_blend.h"

#include <algorithm>
#include <cmath>

namespace brix {
namespace {

struct Rgb {
    float r, g, b;
};

// Separable modes: one channel of the source (s) over one of the backdrop
// (b), both straight colours in 0..1.
float separable(LayerBlendMode mode, float s, float b)
{
    switch (mode) {
    case LayerBlendMode::Multiply: return s * b;
    case LayerBlendMode::Screen: return s + b - s * b;
    // Overlay branches on the backdrop and HardLight on the source; otherwise the formulas match.
    case LayerBlendMode::Overlay: return b <= 0.5f ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case LayerBlendMode::Darken: return std::min(s, b);
    case LayerBlendMode::Lighten: return std::max(s, b);
    case LayerBlendMode::ColorDodge:
        if (b <= 0) return 0;
        return s >= 1 ? 1 : std::min(1.0f, b / (1 - s));
    case LayerBlendMode::ColorBurn:
        if (b >= 1) return 1;
        return s <= 0 ? 0 : 1 - std::min(1.0f, (1 - b) / s);
    case LayerBlendMode::HardLight: return s <= 0.5f ? 2 * s * b : 1 - 2 * (1 - s) * (1 - b);
    case LayerBlendMode::SoftLight: {
        if (s <= 0.5f) return b - (1 - 2 * s) * b * (1 - b);
        // d is a cubic in b up to 0.25 and the square root of b above it.
        const float d = b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b);
        return b + (2 * s - 1) * (d - b);
    }
    case LayerBlendMode::Difference: return std::fabs(s - b);
    case LayerBlendMode::Exclusion: return s + b - 2 * s * b;
    case LayerBlendMode::Add: return std::min(1.0f, s + b);
    // Normal and any other code leave the source colour unchanged.
    default: return s;
    }
}

float lum(Rgb c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// Moves every channel toward the luminance until all lie in 0..1, keeping the luminance. The 1e-6
// margins stop a division by a near-zero spread.
Rgb clipColor(Rgb c)
{
    const float l = lum(c);
    const float n = std::min({c.r, c.g, c.b});
    const float x = std::max({c.r, c.g, c.b});
    if (n < 0 && l - n > 1e-6f) {
        const float k = l / (l - n);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    if (x > 1 && x - l > 1e-6f) {
        const float k = (1 - l) / (x - l);
        c = {l + (c.r - l) * k, l + (c.g - l) * k, l + (c.b - l) * k};
    }
    return c;
}

Rgb setLum(Rgb c, float l)
{
    const float d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

float sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

Rgb setSat(Rgb c, float s)
{
    float* ch[3] = {&c.r, &c.g, &c.b};
    // Sorting pointers lets the smallest, middle and largest channels be rewritten in place. For
    // example, (0.2, 0.5, 0.8) at s = 0.3 becomes (0, 0.15, 0.3); a grey input becomes all zeros.
    std::sort(ch, ch + 3, [](const float* a, const float* b) { return *a < *b; });
    float& mn = *ch[0];
    float& mid = *ch[1];
    float& mx = *ch[2];
    if (mx > mn) {
        mid = (mid - mn) * s / (mx - mn);
        mx = s;
    } else {
        mid = mx = 0;
    }
    mn = 0;
    return c;
}

Rgb mix(LayerBlendMode mode, Rgb s, Rgb b)
{
    switch (mode) {
    // Source hue with the backdrop's saturation and luminance.
    case LayerBlendMode::Hue: return setLum(setSat(s, sat(b)), lum(b));
    case LayerBlendMode::Saturation: return setLum(setSat(b, sat(s)), lum(b));
    case LayerBlendMode::Color: return setLum(s, lum(b));
    case LayerBlendMode::Luminosity: return setLum(b, lum(s));
    default: return {separable(mode, s.r, b.r), separable(mode, s.g, b.g), separable(mode, s.b, b.b)};
    }
}

uint32_t channel(uint32_t p, int shift) { return (p >> shift) & 0xFF; }

uint32_t toByte(float v)
{
    const float c = std::min(std::max(v, 0.0f), 1.0f);
    // Rounds half up: 0.5 × 255 + 0.5 = 128.
    return uint32_t(c * 255.0f + 0.5f);
}

// Premultiplied result: source over the backdrop where only one is present,
// the mix (weighted by both alphas) where both are.
uint32_t blendPixel(uint32_t backdrop, uint32_t source, LayerBlendMode mode)
{
    const uint32_t sa8 = source >> 24;
    // A transparent source leaves the backdrop as is, and this also keeps sa from being a divisor
    // of zero.
    if (sa8 == 0) return backdrop;
    const uint32_t ba8 = backdrop >> 24;
    const float sa = float(sa8) / 255.0f, ba = float(ba8) / 255.0f;
    const Rgb sp{float(channel(source, 16)) / 255.0f, float(channel(source, 8)) / 255.0f,
                 float(channel(source, 0)) / 255.0f};
    const Rgb bp{float(channel(backdrop, 16)) / 255.0f, float(channel(backdrop, 8)) / 255.0f,
                 float(channel(backdrop, 0)) / 255.0f};
    Rgb m{0, 0, 0};
    // Over a transparent backdrop the mix stays zero: it is weighted by sa × ba = 0, and dividing
    // by ba would be undefined.
    if (ba8 != 0) {
        const Rgb s{sp.r / sa, sp.g / sa, sp.b / sa};
        const Rgb b{bp.r / ba, bp.g / ba, bp.b / ba};
        m = mix(mode, s, b);
    }
    const float both = sa * ba;
    const float a = sa + ba - both;
    const float r = sp.r * (1 - ba) + bp.r * (1 - sa) + both * m.r;
    const float g = sp.g * (1 - ba) + bp.g * (1 - sa) + both * m.g;
    const float bl = sp.b * (1 - ba) + bp.b * (1 - sa) + both * m.b;
    const uint32_t a8 = toByte(a);
    // Capping each colour byte at the alpha byte keeps the result validly premultiplied.
    return a8 << 24 | std::min(toByte(r), a8) << 16 | std::min(toByte(g), a8) << 8 | std::min(toByte(bl), a8);
}

uint32_t scaled(uint32_t p, uint32_t alpha)
{
    if (alpha >= 255) return p;
    uint32_t out = 0;
    // Each of the four bytes becomes byte × alpha / 255, rounded; for example 200 at alpha 128
    // gives (25600 + 127) / 255 = 100.
    for (int shift = 0; shift < 32; shift += 8) out |= ((channel(p, shift) * alpha + 127) / 255) << shift;
    return out;
}

} // namespace

void blendRowScalar(uint32_t* backdrop, const uint32_t* source, int32_t n, LayerBlendMode mode, uint32_t alpha)
{
    if (alpha == 0) return;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t s = scaled(source[i], alpha);
        if (s >> 24 == 0) continue;
        if (mode == LayerBlendMode::Normal) {
            // Each byte becomes source + backdrop × (255 − sa) / 255, at most 255. For example, sa
            // = 128 over an opaque backdrop gives 128 + 127 = 255.
            const uint32_t inv = 255 - (s >> 24);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= std::min<uint32_t>(255, channel(s, shift) + (channel(backdrop[i], shift) * inv + 127) / 255)
                       << shift;
            backdrop[i] = out;
        } else {
            backdrop[i] = blendPixel(backdrop[i], s, mode);
        }
    }
}

void blendRow(uint32_t* backdrop, const uint32_t* source, int32_t n, LayerBlendMode mode, uint32_t alpha)
{
    // The choice is made on every call; avx2BlendRow asks the processor each time.
    LayerBlendRowFunction fastest = avx2BlendRow();
    if (!fastest) fastest = sse2BlendRow();
    if (!fastest) fastest = blendRowScalar;
    fastest(backdrop, source, n, mode, alpha);
}

} // namespace brix
