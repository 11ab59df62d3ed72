// Loads, stores, alpha spreading and channel products shared by the SSE2 pixel loops.
#pragma once

#if defined(__SSE2__)

#  include <emmintrin.h>

#  include <cstdint>

namespace brix::lanes4 {

inline __m128i load(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Each pixel's alpha spread over its four 16-bit channel lanes: the factors
// for pixels 0-1 and 2-3.
inline void alphaFactors(__m128i p, __m128i& lo, __m128i& hi)
{
    const __m128i a = _mm_srli_epi32(p, 24);                   // 0 0 0 a per pixel
    const __m128i a2 = _mm_or_si128(a, _mm_slli_epi32(a, 16)); // a in both 16-bit halves
    lo = _mm_shuffle_epi32(a2, _MM_SHUFFLE(1, 1, 0, 0));
    hi = _mm_shuffle_epi32(a2, _MM_SHUFFLE(3, 3, 2, 2));
}

// Eight 16-bit products x × 257 >> 16 after adding the rounding half: exactly
// round(x / 255) for x up to 255 × 255.
inline __m128i div255Epi16(__m128i x)
{
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Four pixels, each channel multiplied by the matching 16-bit factor (one
// factor per channel, factorLo for pixels 0-1, factorHi for pixels 2-3).
inline __m128i mulPixels(__m128i p, __m128i factorLo, __m128i factorHi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = div255Epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), factorLo));
    const __m128i hi = div255Epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), factorHi));
    return _mm_packus_epi16(lo, hi);
}

inline __m128i mulPixels(__m128i p, __m128i factor) { return mulPixels(p, factor, factor); }

} // namespace brix::lanes4

#endif
