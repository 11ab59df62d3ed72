// Loads, stores, alpha spreading and channel products shared by the AVX2 pixel loops. Only the
// functions marked BRIX_AVX2 are compiled for AVX2, so the files that use
// them stay baseline code elsewhere and must guard the calls with a processor
// query.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#  include <immintrin.h>

#  include <cstdint>

#  define BRIX_AVX2 __attribute__((target("avx2")))

namespace brix::lanes8 {

BRIX_AVX2 inline __m256i load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
BRIX_AVX2 inline void store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Each pixel's alpha over its four 16-bit channel lanes, in the order the
// 256-bit unpacks use: pixels 0-1 and 4-5 (lo), 2-3 and 6-7 (hi).
BRIX_AVX2 inline void alphaFactors(__m256i p, __m256i& lo, __m256i& hi)
{
    const __m256i a = _mm256_srli_epi32(p, 24);
    const __m256i a2 = _mm256_or_si256(a, _mm256_slli_epi32(a, 16));
    lo = _mm256_shuffle_epi32(a2, _MM_SHUFFLE(1, 1, 0, 0));
    hi = _mm256_shuffle_epi32(a2, _MM_SHUFFLE(3, 3, 2, 2));
}

// Sixteen 16-bit products x × 257 >> 16 after adding the rounding half:
// exactly round(x / 255) for x up to 255 × 255.
BRIX_AVX2 inline __m256i div255Epi16(__m256i x)
{
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// Eight pixels, each channel multiplied by the matching 16-bit factor
// (factorLo for pixels 0-1 and 4-5, factorHi for 2-3 and 6-7).
BRIX_AVX2 inline __m256i mulPixels(__m256i p, __m256i factorLo, __m256i factorHi)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = div255Epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(p, zero), factorLo));
    const __m256i hi = div255Epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(p, zero), factorHi));
    return _mm256_packus_epi16(lo, hi);
}

BRIX_AVX2 inline __m256i mulPixels(__m256i p, __m256i factor) { return mulPixels(p, factor, factor); }

} // namespace brix::lanes8

#endif
