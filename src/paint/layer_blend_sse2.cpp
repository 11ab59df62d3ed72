// Blend modes four pixels at a time with SSE2, the baseline of every x86
// target we build. The separable modes run the one-pixel code's float
// arithmetic step for step on four pixels at once (the same operations in the
// same order give the same bits; std::min(a, b) is _mm_min_ps(b, a)), so every
// byte equals the reference's. The modes that mix whole colours (hue,
// saturation, colour, luminosity) stay with the reference.
#include "paint/layer_blend.h"

#if defined(__SSE2__)

#  include <emmintrin.h>

#  include "paint/pixel_lanes_sse2.h"

namespace brix {

namespace {

using lanes4::alphaFactors;
using lanes4::load;
using lanes4::mulPixels;
using lanes4::store;

inline __m128 select(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

// One channel of four pixels as floats 0..255.
inline __m128 channel(__m128i p, int shift)
{
    return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(p, _mm_cvtsi32_si128(shift)), _mm_set1_epi32(0xFF)));
}

// The reference's toByte: clamped to 0..1, then truncated from v × 255 + 0.5.
inline __m128i toByte(__m128 v)
{
    const __m128 c = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(c, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f)));
}

// The separable modes on one channel of four pixels: source s over backdrop
// b, straight colours in 0..1.
template <LayerBlendMode kMode>
inline __m128 separable(__m128 s, __m128 b)
{
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f), half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps();
    switch (kMode) {
    case LayerBlendMode::Multiply: return _mm_mul_ps(s, b);
    case LayerBlendMode::Screen: return _mm_sub_ps(_mm_add_ps(s, b), _mm_mul_ps(s, b));
    case LayerBlendMode::Overlay:
    case LayerBlendMode::HardLight: {
        const __m128 low = _mm_mul_ps(_mm_mul_ps(two, s), b);
        const __m128 high = _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(two, _mm_sub_ps(one, s)), _mm_sub_ps(one, b)));
        const __m128 which = kMode == LayerBlendMode::Overlay ? b : s;
        return select(_mm_cmple_ps(which, half), low, high);
    }
    case LayerBlendMode::Darken: return _mm_min_ps(b, s);
    case LayerBlendMode::Lighten: return _mm_max_ps(b, s);
    case LayerBlendMode::ColorDodge: {
        const __m128 r = select(_mm_cmpge_ps(s, one), one, _mm_min_ps(_mm_div_ps(b, _mm_sub_ps(one, s)), one));
        return select(_mm_cmple_ps(b, zero), zero, r);
    }
    case LayerBlendMode::ColorBurn: {
        const __m128 r =
            select(_mm_cmple_ps(s, zero), zero, _mm_sub_ps(one, _mm_min_ps(_mm_div_ps(_mm_sub_ps(one, b), s), one)));
        return select(_mm_cmpge_ps(b, one), one, r);
    }
    case LayerBlendMode::SoftLight: {
        const __m128 low =
            _mm_sub_ps(b, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(two, s)), b), _mm_sub_ps(one, b)));
        const __m128 cubic =
            _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_mul_ps(_mm_set1_ps(16.0f), b), _mm_set1_ps(12.0f)), b),
                                  _mm_set1_ps(4.0f)),
                       b);
        const __m128 d = select(_mm_cmple_ps(b, _mm_set1_ps(0.25f)), cubic, _mm_sqrt_ps(b));
        const __m128 high = _mm_add_ps(b, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(two, s), one), _mm_sub_ps(d, b)));
        return select(_mm_cmple_ps(s, half), low, high);
    }
    case LayerBlendMode::Difference: return _mm_and_ps(_mm_sub_ps(s, b), _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    case LayerBlendMode::Exclusion: return _mm_sub_ps(_mm_add_ps(s, b), _mm_mul_ps(_mm_mul_ps(two, s), b));
    case LayerBlendMode::Add: return _mm_min_ps(_mm_add_ps(s, b), one);
    default: return s;
    }
}

// Four scaled source pixels s blended onto four backdrop pixels d.
template <LayerBlendMode kMode>
inline __m128i blendPixels(__m128i d, __m128i s)
{
    const __m128 k255 = _mm_set1_ps(255.0f), one = _mm_set1_ps(1.0f);
    const __m128 sa = _mm_div_ps(channel(s, 24), k255), ba = _mm_div_ps(channel(d, 24), k255);
    const __m128 sr = _mm_div_ps(channel(s, 16), k255), sg = _mm_div_ps(channel(s, 8), k255),
                 sb = _mm_div_ps(channel(s, 0), k255);
    const __m128 br = _mm_div_ps(channel(d, 16), k255), bg = _mm_div_ps(channel(d, 8), k255),
                 bb = _mm_div_ps(channel(d, 0), k255);
    // Where the backdrop is transparent the mix counts for nothing (and its
    // straight colour is undefined).
    const __m128 backdropShown = _mm_cmpneq_ps(ba, _mm_setzero_ps());
    const __m128 mr = _mm_and_ps(backdropShown, separable<kMode>(_mm_div_ps(sr, sa), _mm_div_ps(br, ba)));
    const __m128 mg = _mm_and_ps(backdropShown, separable<kMode>(_mm_div_ps(sg, sa), _mm_div_ps(bg, ba)));
    const __m128 mb = _mm_and_ps(backdropShown, separable<kMode>(_mm_div_ps(sb, sa), _mm_div_ps(bb, ba)));
    const __m128 both = _mm_mul_ps(sa, ba);
    const __m128 a = _mm_sub_ps(_mm_add_ps(sa, ba), both);
    const __m128 keepSource = _mm_sub_ps(one, ba), keepBackdrop = _mm_sub_ps(one, sa);
    auto mixed = [&](__m128 sc, __m128 bc, __m128 m) {
        return _mm_add_ps(_mm_add_ps(_mm_mul_ps(sc, keepSource), _mm_mul_ps(bc, keepBackdrop)), _mm_mul_ps(both, m));
    };
    const __m128i a8 = toByte(a);
    // Bytes in 32-bit lanes: a 16-bit minimum is the 32-bit one.
    const __m128i r8 = _mm_min_epi16(toByte(mixed(sr, br, mr)), a8);
    const __m128i g8 = _mm_min_epi16(toByte(mixed(sg, bg, mg)), a8);
    const __m128i b8 = _mm_min_epi16(toByte(mixed(sb, bb, mb)), a8);
    return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a8, 24), _mm_slli_epi32(r8, 16)),
                        _mm_or_si128(_mm_slli_epi32(g8, 8), b8));
}

// The source scaled by the constant alpha as the reference rounds it.
inline __m128i scaledSource(__m128i s, __m128i alpha, bool scale) { return scale ? mulPixels(s, alpha, alpha) : s; }

template <LayerBlendMode kMode>
void blendRowOf(uint32_t* backdrop, const uint32_t* source, int32_t n, uint32_t alpha)
{
    const bool scale = alpha < 255;
    const __m128i alpha16 = _mm_set1_epi16(int16_t(alpha));
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = scaledSource(load(source + i), alpha16, scale);
        // Pixels whose scaled source is transparent keep their backdrop.
        const __m128i hidden = _mm_cmpeq_epi32(_mm_srli_epi32(s, 24), zero);
        if (_mm_movemask_epi8(hidden) == 0xFFFF) continue;
        const __m128i d = load(backdrop + i);
        __m128i out;
        if (kMode == LayerBlendMode::Normal) {
            __m128i lo, hi;
            alphaFactors(_mm_xor_si128(s, _mm_set1_epi32(-1)), lo, hi);
            out = _mm_adds_epu8(s, mulPixels(d, lo, hi));
        } else {
            out = blendPixels<kMode>(d, s);
        }
        store(backdrop + i, _mm_or_si128(_mm_and_si128(hidden, d), _mm_andnot_si128(hidden, out)));
    }
    if (i < n) blendRowScalar(backdrop + i, source + i, n - i, kMode, alpha);
}

void blendRowSse2(uint32_t* backdrop, const uint32_t* source, int32_t n, LayerBlendMode mode, uint32_t alpha)
{
    if (alpha == 0) return;
    if (alpha > 255) alpha = 255;
    switch (mode) {
    case LayerBlendMode::Normal: return blendRowOf<LayerBlendMode::Normal>(backdrop, source, n, alpha);
    case LayerBlendMode::Multiply: return blendRowOf<LayerBlendMode::Multiply>(backdrop, source, n, alpha);
    case LayerBlendMode::Screen: return blendRowOf<LayerBlendMode::Screen>(backdrop, source, n, alpha);
    case LayerBlendMode::Overlay: return blendRowOf<LayerBlendMode::Overlay>(backdrop, source, n, alpha);
    case LayerBlendMode::Darken: return blendRowOf<LayerBlendMode::Darken>(backdrop, source, n, alpha);
    case LayerBlendMode::Lighten: return blendRowOf<LayerBlendMode::Lighten>(backdrop, source, n, alpha);
    case LayerBlendMode::ColorDodge: return blendRowOf<LayerBlendMode::ColorDodge>(backdrop, source, n, alpha);
    case LayerBlendMode::ColorBurn: return blendRowOf<LayerBlendMode::ColorBurn>(backdrop, source, n, alpha);
    case LayerBlendMode::HardLight: return blendRowOf<LayerBlendMode::HardLight>(backdrop, source, n, alpha);
    case LayerBlendMode::SoftLight: return blendRowOf<LayerBlendMode::SoftLight>(backdrop, source, n, alpha);
    case LayerBlendMode::Difference: return blendRowOf<LayerBlendMode::Difference>(backdrop, source, n, alpha);
    case LayerBlendMode::Exclusion: return blendRowOf<LayerBlendMode::Exclusion>(backdrop, source, n, alpha);
    case LayerBlendMode::Add: return blendRowOf<LayerBlendMode::Add>(backdrop, source, n, alpha);
    default: return blendRowScalar(backdrop, source, n, mode, alpha);
    }
}

} // namespace

LayerBlendRowFunction sse2BlendRow() { return blendRowSse2; }

} // namespace brix

#else

namespace brix {

LayerBlendRowFunction sse2BlendRow() { return nullptr; }

} // namespace brix

#endif
