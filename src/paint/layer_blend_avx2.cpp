// Blend modes eight pixels at a time with AVX2, for x86-64 processors that
// have it: the SSE2 version (see layer_blend_sse2.cpp) with twice the lanes,
// the same operations in the same order, so the bytes equal the reference's.
// Only the functions marked BRIX_AVX2 are compiled for AVX2; the processor
// query that guards them is baseline code. 256-bit unpacks and packs work
// within each 128-bit half and the pack puts the pixels back in order.
#include "paint/layer_blend.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#  include <immintrin.h>

#  include "paint/pixel_lanes_avx2.h"

namespace brix {

namespace {

using lanes8::alphaFactors;
using lanes8::load;
using lanes8::mulPixels;
using lanes8::store;

BRIX_AVX2 inline __m256 cmple(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LE_OQ); }
BRIX_AVX2 inline __m256 cmpge(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
BRIX_AVX2 inline __m256 cmpneq(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_NEQ_UQ); }

BRIX_AVX2 inline __m256 select(__m256 mask, __m256 yes, __m256 no)
{
    return _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no));
}

// One channel of four pixels as floats 0..255.
BRIX_AVX2 inline __m256 channel(__m256i p, int shift)
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(p, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(0xFF)));
}

// The reference's toByte: clamped to 0..1, then truncated from v × 255 + 0.5.
BRIX_AVX2 inline __m256i toByte(__m256 v)
{
    const __m256 c = _mm256_min_ps(_mm256_set1_ps(1.0f), _mm256_max_ps(_mm256_setzero_ps(), v));
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(c, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// The separable modes on one channel of eight pixels: source s over backdrop
// b, straight colours in 0..1.
template <LayerBlendMode kMode>
BRIX_AVX2 inline __m256 separable(__m256 s, __m256 b)
{
    const __m256 one = _mm256_set1_ps(1.0f), two = _mm256_set1_ps(2.0f), half = _mm256_set1_ps(0.5f);
    const __m256 zero = _mm256_setzero_ps();
    switch (kMode) {
    case LayerBlendMode::Multiply: return _mm256_mul_ps(s, b);
    case LayerBlendMode::Screen: return _mm256_sub_ps(_mm256_add_ps(s, b), _mm256_mul_ps(s, b));
    case LayerBlendMode::Overlay:
    case LayerBlendMode::HardLight: {
        const __m256 low = _mm256_mul_ps(_mm256_mul_ps(two, s), b);
        const __m256 high =
            _mm256_sub_ps(one, _mm256_mul_ps(_mm256_mul_ps(two, _mm256_sub_ps(one, s)), _mm256_sub_ps(one, b)));
        const __m256 which = kMode == LayerBlendMode::Overlay ? b : s;
        return select(cmple(which, half), low, high);
    }
    case LayerBlendMode::Darken: return _mm256_min_ps(b, s);
    case LayerBlendMode::Lighten: return _mm256_max_ps(b, s);
    case LayerBlendMode::ColorDodge: {
        const __m256 r = select(cmpge(s, one), one, _mm256_min_ps(_mm256_div_ps(b, _mm256_sub_ps(one, s)), one));
        return select(cmple(b, zero), zero, r);
    }
    case LayerBlendMode::ColorBurn: {
        const __m256 r = select(cmple(s, zero), zero,
                                _mm256_sub_ps(one, _mm256_min_ps(_mm256_div_ps(_mm256_sub_ps(one, b), s), one)));
        return select(cmpge(b, one), one, r);
    }
    case LayerBlendMode::SoftLight: {
        const __m256 low = _mm256_sub_ps(
            b, _mm256_mul_ps(_mm256_mul_ps(_mm256_sub_ps(one, _mm256_mul_ps(two, s)), b), _mm256_sub_ps(one, b)));
        const __m256 cubic = _mm256_mul_ps(
            _mm256_add_ps(
                _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(16.0f), b), _mm256_set1_ps(12.0f)), b),
                _mm256_set1_ps(4.0f)),
            b);
        const __m256 d = select(cmple(b, _mm256_set1_ps(0.25f)), cubic, _mm256_sqrt_ps(b));
        const __m256 high =
            _mm256_add_ps(b, _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(two, s), one), _mm256_sub_ps(d, b)));
        return select(cmple(s, half), low, high);
    }
    case LayerBlendMode::Difference:
        return _mm256_and_ps(_mm256_sub_ps(s, b), _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF)));
    case LayerBlendMode::Exclusion: return _mm256_sub_ps(_mm256_add_ps(s, b), _mm256_mul_ps(_mm256_mul_ps(two, s), b));
    case LayerBlendMode::Add: return _mm256_min_ps(_mm256_add_ps(s, b), one);
    default: return s;
    }
}

// One channel of the result: source and backdrop where only one shows, the
// mix where both do.
BRIX_AVX2 inline __m256 mixed(__m256 sc, __m256 bc, __m256 m, __m256 keepSource, __m256 keepBackdrop, __m256 both)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(sc, keepSource), _mm256_mul_ps(bc, keepBackdrop)),
                         _mm256_mul_ps(both, m));
}

// Eight scaled source pixels s blended onto eight backdrop pixels d.
template <LayerBlendMode kMode>
BRIX_AVX2 inline __m256i blendPixels(__m256i d, __m256i s)
{
    const __m256 k255 = _mm256_set1_ps(255.0f), one = _mm256_set1_ps(1.0f);
    const __m256 sa = _mm256_div_ps(channel(s, 24), k255), ba = _mm256_div_ps(channel(d, 24), k255);
    const __m256 sr = _mm256_div_ps(channel(s, 16), k255), sg = _mm256_div_ps(channel(s, 8), k255),
                 sb = _mm256_div_ps(channel(s, 0), k255);
    const __m256 br = _mm256_div_ps(channel(d, 16), k255), bg = _mm256_div_ps(channel(d, 8), k255),
                 bb = _mm256_div_ps(channel(d, 0), k255);
    // Where the backdrop is transparent the mix counts for nothing (and its
    // straight colour is undefined).
    const __m256 backdropShown = cmpneq(ba, _mm256_setzero_ps());
    const __m256 mr = _mm256_and_ps(backdropShown, separable<kMode>(_mm256_div_ps(sr, sa), _mm256_div_ps(br, ba)));
    const __m256 mg = _mm256_and_ps(backdropShown, separable<kMode>(_mm256_div_ps(sg, sa), _mm256_div_ps(bg, ba)));
    const __m256 mb = _mm256_and_ps(backdropShown, separable<kMode>(_mm256_div_ps(sb, sa), _mm256_div_ps(bb, ba)));
    const __m256 both = _mm256_mul_ps(sa, ba);
    const __m256 a = _mm256_sub_ps(_mm256_add_ps(sa, ba), both);
    const __m256 keepSource = _mm256_sub_ps(one, ba), keepBackdrop = _mm256_sub_ps(one, sa);
    const __m256i a8 = toByte(a);
    // Bytes in 32-bit lanes: a 16-bit minimum is the 32-bit one.
    const __m256i r8 = _mm256_min_epi16(toByte(mixed(sr, br, mr, keepSource, keepBackdrop, both)), a8);
    const __m256i g8 = _mm256_min_epi16(toByte(mixed(sg, bg, mg, keepSource, keepBackdrop, both)), a8);
    const __m256i b8 = _mm256_min_epi16(toByte(mixed(sb, bb, mb, keepSource, keepBackdrop, both)), a8);
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a8, 24), _mm256_slli_epi32(r8, 16)),
                           _mm256_or_si256(_mm256_slli_epi32(g8, 8), b8));
}

// The source scaled by the constant alpha as the reference rounds it.
BRIX_AVX2 inline __m256i scaledSource(__m256i s, __m256i alpha, bool scale)
{
    return scale ? mulPixels(s, alpha, alpha) : s;
}

template <LayerBlendMode kMode>
BRIX_AVX2 void blendRowOf(uint32_t* backdrop, const uint32_t* source, int32_t n, uint32_t alpha)
{
    const bool scale = alpha < 255;
    const __m256i alpha16 = _mm256_set1_epi16(int16_t(alpha));
    const __m256i zero = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = scaledSource(load(source + i), alpha16, scale);
        // Pixels whose scaled source is transparent keep their backdrop.
        const __m256i hidden = _mm256_cmpeq_epi32(_mm256_srli_epi32(s, 24), zero);
        if (_mm256_movemask_epi8(hidden) == -1) continue;
        const __m256i d = load(backdrop + i);
        __m256i out;
        if (kMode == LayerBlendMode::Normal) {
            __m256i lo, hi;
            alphaFactors(_mm256_xor_si256(s, _mm256_set1_epi32(-1)), lo, hi);
            out = _mm256_adds_epu8(s, mulPixels(d, lo, hi));
        } else {
            out = blendPixels<kMode>(d, s);
        }
        store(backdrop + i, _mm256_or_si256(_mm256_and_si256(hidden, d), _mm256_andnot_si256(hidden, out)));
    }
    if (i < n) blendRowScalar(backdrop + i, source + i, n - i, kMode, alpha);
}

BRIX_AVX2 void blendRowAvx2(uint32_t* backdrop, const uint32_t* source, int32_t n, LayerBlendMode mode, uint32_t alpha)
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

// Baseline code: asks the processor before handing out AVX2 code; the answer
// is fixed for the life of the process, so it is read, not kept.
LayerBlendRowFunction avx2BlendRow() { return __builtin_cpu_supports("avx2") ? blendRowAvx2 : nullptr; }

} // namespace brix

#else

namespace brix {

LayerBlendRowFunction avx2BlendRow() { return nullptr; }

} // namespace brix

#endif
