// The blend functions four pixels at a time with SSE2, the baseline of every
// x86 target we build (the 32-bit module is compiled with -msse2). Every
// function gives the same bytes as its one-pixel counterpart in blend.cpp:
// a channel product c × a / 255 is rounded as (c × a + 128) × 257 >> 16, the
// same quotient byteMul and div255 compute.
#include "paint/blend.h"

#if defined(__SSE2__)

#  include <emmintrin.h>

#  include "paint/pixel_lanes_sse2.h"

#  include <cstring>

#  include "raster/span_runs.h"

namespace brix {

namespace {

using lanes4::alphaFactors;
using lanes4::div255Epi16;
using lanes4::load;
using lanes4::mulPixels;
using lanes4::store;

// (p × a + q × b) / 255 per channel with one constant pair of weights.
inline __m128i interpolatePixels(__m128i p, __m128i a, __m128i q, __m128i b)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = div255Epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), a), _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), b)));
    const __m128i hi = div255Epi16(
        _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), a), _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), b)));
    return _mm_packus_epi16(lo, hi);
}

// s + d × (255 − alpha(s)) for four source and destination pixels; added as
// whole words, as the one-pixel code does.
inline __m128i srcOver(__m128i s, __m128i d)
{
    __m128i lo, hi;
    alphaFactors(_mm_xor_si128(s, _mm_set1_epi32(-1)), lo, hi);
    return _mm_add_epi32(s, mulPixels(d, lo, hi));
}

// The destination's share under constant alpha ca when the factor is each
// pixel's x: x × ca / 255 + 255 − ca, spread over the channel lanes.
inline void mixFactors(__m128i x, __m128i ca, __m128i rest, __m128i& lo, __m128i& hi)
{
    alphaFactors(x, lo, hi);
    lo = _mm_add_epi16(div255Epi16(_mm_mullo_epi16(lo, ca)), rest);
    hi = _mm_add_epi16(div255Epi16(_mm_mullo_epi16(hi, ca)), rest);
}

// The per-pixel remainder of a run, through the reference functions.
const BlendFunctionTable& reference() { return scalarBlendFunctions(); }

void colorSrc(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    int32_t i = 0;
    if (ca == 255) {
        const __m128i c = _mm_set1_epi32(int32_t(color));
        for (; i + 4 <= length; i += 4) store(dest + i, c);
    } else {
        const __m128i c = _mm_set1_epi32(int32_t(color));
        const __m128i a = _mm_set1_epi16(int16_t(ca)), b = _mm_set1_epi16(int16_t(255 - ca));
        for (; i + 4 <= length; i += 4) store(dest + i, interpolatePixels(c, a, load(dest + i), b));
    }
    // The remainder as the reference computes it, inline: runs of one to
    // three pixels (a shape's anti-aliased edges) are most calls.
    if (ca == 255) {
        for (; i < length; ++i) dest[i] = color;
    } else {
        for (; i < length; ++i) dest[i] = interpolate255(color, ca, dest[i], 255 - ca);
    }
}

void colorSrcOver(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    const uint32_t c = ca == 255 ? color : byteMul(color, ca);
    if (alphaOf(c) == 0) return;
    int32_t i = 0;
    const __m128i cv = _mm_set1_epi32(int32_t(c));
    const __m128i keep = _mm_set1_epi16(int16_t(255 - alphaOf(c)));
    for (; i + 4 <= length; i += 4) store(dest + i, _mm_add_epi32(cv, mulPixels(load(dest + i), keep)));
    for (; i < length; ++i) dest[i] = c + byteMul(dest[i], 255 - alphaOf(c));
}

// Destination scaled by one factor for the whole run.
void scaleRun(uint32_t* dest, int32_t length, uint32_t factor)
{
    if (factor == 255) return;
    int32_t i = 0;
    const __m128i f = _mm_set1_epi16(int16_t(factor));
    for (; i + 4 <= length; i += 4) store(dest + i, mulPixels(load(dest + i), f));
    for (; i < length; ++i) dest[i] = byteMul(dest[i], factor);
}

uint32_t mixFactor(uint32_t x, uint32_t ca) { return div255(ca * x) + 255 - ca; }

void colorDestIn(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    scaleRun(dest, length, ca == 255 ? alphaOf(color) : mixFactor(alphaOf(color), ca));
}

void colorDestOut(uint32_t* dest, int32_t length, uint32_t color, uint32_t ca)
{
    scaleRun(dest, length, ca == 255 ? 255 - alphaOf(color) : mixFactor(255 - alphaOf(color), ca));
}

void bufferSrc(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    if (length <= 0) return;
    if (ca == 255) {
        std::memcpy(dest, src, size_t(length) * 4);
        return;
    }
    int32_t i = 0;
    const __m128i a = _mm_set1_epi16(int16_t(ca)), b = _mm_set1_epi16(int16_t(255 - ca));
    for (; i + 4 <= length; i += 4) store(dest + i, interpolatePixels(load(src + i), a, load(dest + i), b));
    if (i < length) reference().buffer[int(BlendMode::Src)](dest + i, length - i, src + i, ca);
}

void bufferSrcOver(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    int32_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    if (ca == 255) {
        const __m128i opaque = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; i + 4 <= length; i += 4) {
            const __m128i s = load(src + i);
            // Whole groups of opaque or empty source pixels (most of them, in
            // a layer) skip the arithmetic.
            const int opaqueMask = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(s, opaque), opaque));
            if (opaqueMask == 0xFFFF) {
                store(dest + i, s);
                continue;
            }
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
            store(dest + i, srcOver(s, load(dest + i)));
        }
    } else {
        const __m128i a = _mm_set1_epi16(int16_t(ca));
        for (; i + 4 <= length; i += 4) {
            const __m128i s = mulPixels(load(src + i), a);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(s, zero)) == 0xFFFF) continue;
            store(dest + i, srcOver(s, load(dest + i)));
        }
    }
    for (; i < length; ++i) dest[i] = srcOverPixel(dest[i], src[i], ca);
}

// Destination scaled per pixel by the source's alpha (or its complement).
template <bool kInverted>
void bufferDestScale(uint32_t* dest, int32_t length, const uint32_t* src, uint32_t ca)
{
    int32_t i = 0;
    const __m128i invert = kInverted ? _mm_set1_epi32(-1) : _mm_setzero_si128();
    if (ca == 255) {
        for (; i + 4 <= length; i += 4) {
            __m128i lo, hi;
            alphaFactors(_mm_xor_si128(load(src + i), invert), lo, hi);
            store(dest + i, mulPixels(load(dest + i), lo, hi));
        }
    } else {
        const __m128i a = _mm_set1_epi16(int16_t(ca)), rest = _mm_set1_epi16(int16_t(255 - ca));
        for (; i + 4 <= length; i += 4) {
            __m128i lo, hi;
            mixFactors(_mm_xor_si128(load(src + i), invert), a, rest, lo, hi);
            store(dest + i, mulPixels(load(dest + i), lo, hi));
        }
    }
    const BlendMode mode = kInverted ? BlendMode::DestOut : BlendMode::DestIn;
    if (i < length) reference().buffer[int(mode)](dest + i, length - i, src + i, ca);
}

} // namespace

const BlendFunctionTable* sse2BlendFunctions()
{
    static constexpr BlendFunctionTable table = {
        {colorSrc, colorSrcOver, colorDestIn, colorDestOut},
        {bufferSrc, bufferSrcOver, bufferDestScale<false>, bufferDestScale<true>},
    };
    return &table;
}

} // namespace brix

#else

namespace brix {

const BlendFunctionTable* sse2BlendFunctions() { return nullptr; }

} // namespace brix

#endif
