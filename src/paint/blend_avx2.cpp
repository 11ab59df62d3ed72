// The blend functions eight pixels at a time with AVX2, for x86-64
// processors that have it; the rest of the module stays SSE2 code. Only the
// functions marked kAvx2 below are compiled for AVX2: the inline helpers of
// the shared headers keep the baseline target (a copy of one compiled for
// AVX2 could otherwise be the one the linker keeps for every caller), and the
// processor query that guards these functions is baseline code too.
//
// 256-bit unpacks and packs work within each 128-bit half: pixels 0-1 and 4-5
// travel together, as do 2-3 and 6-7, and the pack puts them back in order,
// so every helper is the SSE2 one with twice the lanes and gives the same
// bytes as the one-pixel code.
#include "paint/blend.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#  include <immintrin.h>

#  include "paint/pixel_lanes_avx2.h"

#  include <cstring>

namespace brix {

namespace {

using lanes8::alphaFactors;
using lanes8::div255Epi16;
using lanes8::load;
using lanes8::mulPixels;
using lanes8::store;

BRIX_AVX2 inline __m256i interpolatePixels(__m256i p, __m256i a, __m256i q, __m256i b)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = div255Epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), a),
                                                    _mm256_mullo_epi16(_mm256_unpacklo_epi8(q, zero), b)));
    const __m256i hi = div255Epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), a),
                                                    _mm256_mullo_epi16(_mm256_unpackhi_epi8(q, zero), b)));
    return _mm256_packus_epi16(lo, hi);
}

BRIX_AVX2 inline __m256i srcOver(__m256i s, __m256i d)
{
    __m256i lo, hi;
    alphaFactors(_mm256_xor_si256(s, _mm256_set1_epi32(-1)), lo, hi);
    return _mm256_add_epi32(s, mulPixels(d, lo, hi));
}

BRIX_AVX2 inline void mixFactors(__m256i x, __m256i ca, __m256i rest, __m256i& lo, __m256i& hi)
{
    alphaFactors(x, lo, hi);
    lo = _mm256_add_epi16(div255Epi16(_mm256_mullo_epi16(lo, ca)), rest);
    hi = _mm256_add_epi16(div255Epi16(_mm256_mullo_epi16(hi, ca)), rest);
}

// Fewer than eight pixels left: four at a time, then one at a time.
const BlendFunctionTable& remainder()
{
    const BlendFunctionTable* sse2 = sse2BlendFunctions();
    return sse2 ? *sse2 : scalarBlendFunctions();
}

BRIX_AVX2 void colorSrc(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    int32_t i = 0;
    const __m256i c = _mm256_set1_epi32(int32_t(color));
    if (ca == 255) {
        for (; i + 8 <= length; i += 8) store(dest + i, c);
    } else {
        const __m256i a = _mm256_set1_epi16(int16_t(ca)), b = _mm256_set1_epi16(int16_t(255 - ca));
        for (; i + 8 <= length; i += 8) store(dest + i, interpolatePixels(c, a, load(dest + i), b));
    }
    // The remainder inline: runs of a few pixels (a shape's anti-aliased
    // edges) are most calls.
    if (ca == 255) {
        for (; i < length; ++i) dest[i] = color;
    } else {
        for (; i < length; ++i) dest[i] = interpolate255(color, ca, dest[i], 255 - ca);
    }
}

BRIX_AVX2 void colorSrcOver(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    // The colour under the constant alpha, by the same vector arithmetic.
    __m256i c = _mm256_set1_epi32(int32_t(color));
    if (ca != 255) c = mulPixels(c, _mm256_set1_epi16(int16_t(ca)));
    const uint32_t alpha = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(c))) >> 24;
    if (alpha == 0) return;
    int32_t i = 0;
    const __m256i keep = _mm256_set1_epi16(int16_t(255 - alpha));
    for (; i + 8 <= length; i += 8) store(dest + i, _mm256_add_epi32(c, mulPixels(load(dest + i), keep)));
    const uint32_t over = uint32_t(_mm_cvtsi128_si32(_mm256_castsi256_si128(c)));
    for (; i < length; ++i) dest[i] = over + byteMul(dest[i], 255 - alpha);
}

// Destination scaled by one factor for the whole run: alpha(color), or its
// complement, mixed with 255 under the constant alpha.
template <bool kInverted>
BRIX_AVX2 void colorDestScale(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    const uint32_t x = kInverted ? 255 - (color >> 24) : color >> 24;
    uint32_t factor = x;
    if (ca != 255) {
        const uint32_t v = ca * x + 128;
        factor = ((v + (v >> 8)) >> 8) + 255 - ca;
    }
    if (factor == 255) return;
    int32_t i = 0;
    const __m256i f = _mm256_set1_epi16(int16_t(factor));
    for (; i + 8 <= length; i += 8) store(dest + i, mulPixels(load(dest + i), f));
    const BlendMode mode = kInverted ? BlendMode::DestOut : BlendMode::DestIn;
    if (i < length) remainder().color[int(mode)](dest + i, length - i, color, ca);
}

BRIX_AVX2 void bufferSrc(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    if (length <= 0) return;
    if (ca == 255) {
        std::memcpy(dest, src, size_t(length) * 4);
        return;
    }
    int32_t i = 0;
    const __m256i a = _mm256_set1_epi16(int16_t(ca)), b = _mm256_set1_epi16(int16_t(255 - ca));
    for (; i + 8 <= length; i += 8) store(dest + i, interpolatePixels(load(src + i), a, load(dest + i), b));
    if (i < length) remainder().buffer[int(BlendMode::Src)](dest + i, length - i, src + i, ca);
}

BRIX_AVX2 void bufferSrcOver(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    int32_t i = 0;
    const __m256i zero = _mm256_setzero_si256();
    if (ca == 255) {
        const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
        for (; i + 8 <= length; i += 8) {
            const __m256i s = load(src + i);
            // Whole groups of opaque or empty source pixels skip the
            // arithmetic.
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(s, opaque), opaque)) == -1) {
                store(dest + i, s);
                continue;
            }
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
            store(dest + i, srcOver(s, load(dest + i)));
        }
    } else {
        const __m256i a = _mm256_set1_epi16(int16_t(ca));
        for (; i + 8 <= length; i += 8) {
            const __m256i s = mulPixels(load(src + i), a);
            if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(s, zero)) == -1) continue;
            store(dest + i, srcOver(s, load(dest + i)));
        }
    }
    for (; i < length; ++i) dest[i] = srcOverPixel(dest[i], src[i], ca);
}

template <bool kInverted>
BRIX_AVX2 void bufferDestScale(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    int32_t i = 0;
    const __m256i invert = kInverted ? _mm256_set1_epi32(-1) : _mm256_setzero_si256();
    if (ca == 255) {
        for (; i + 8 <= length; i += 8) {
            __m256i lo, hi;
            alphaFactors(_mm256_xor_si256(load(src + i), invert), lo, hi);
            store(dest + i, mulPixels(load(dest + i), lo, hi));
        }
    } else {
        const __m256i a = _mm256_set1_epi16(int16_t(ca)), rest = _mm256_set1_epi16(int16_t(255 - ca));
        for (; i + 8 <= length; i += 8) {
            __m256i lo, hi;
            mixFactors(_mm256_xor_si256(load(src + i), invert), a, rest, lo, hi);
            store(dest + i, mulPixels(load(dest + i), lo, hi));
        }
    }
    const BlendMode mode = kInverted ? BlendMode::DestOut : BlendMode::DestIn;
    if (i < length) remainder().buffer[int(mode)](dest + i, length - i, src + i, ca);
}

constexpr BlendFunctionTable kAvx2Table = {
    {colorSrc, colorSrcOver, colorDestScale<false>, colorDestScale<true>},
    {bufferSrc, bufferSrcOver, bufferDestScale<false>, bufferDestScale<true>},
};

} // namespace

// Baseline code: asks the processor (and, through it, whether the system
// saves the wide registers) before handing out AVX2 functions. The answer is
// fixed for the life of the process, so it is read, not kept.
const BlendFunctionTable* avx2BlendFunctions() { return __builtin_cpu_supports("avx2") ? &kAvx2Table : nullptr; }

} // namespace brix

#else

namespace brix {

const BlendFunctionTable* avx2BlendFunctions() { return nullptr; }

} // namespace brix

#endif
