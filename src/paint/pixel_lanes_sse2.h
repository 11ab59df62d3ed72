// Loads, stores and alpha spreading shared by the SSE2 pixel loops.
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

} // namespace brix::lanes4

#endif
