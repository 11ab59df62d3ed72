#include "paint/texture_fetch.h"

#include <algorithm>
#include <cmath>

#include "paint/blend.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace brix {

namespace {

// One image coordinate: the pixel index at or before the position and the
// weight (0-256) of the one after it, both indices held to the image so that
// its edge pixels extend beyond it.
struct SampleAxis {
    int32_t first, second;
    uint32_t weight;
};

inline SampleAxis sampleAxis(float position, int32_t low, int32_t high)
{
    // Held to a little past the bounds first: huge or NaN positions from a
    // degenerate matrix must not reach the integer conversion.
    const float lo = float(low) - 1.0f, hi = float(high) + 1.0f;
    if (!(position >= lo)) position = lo;
    if (position > hi) position = hi;
    const float base = std::floor(position);
    const int32_t i = int32_t(base);
    const uint32_t weight = uint32_t(std::min(256.0f, (position - base) * 256.0f));
    return {std::clamp(i, low, high), std::clamp(i + 1, low, high), weight};
}

inline uint32_t samplePixel(const SampledImage& image, float u, float v)
{
    const SampleAxis a = sampleAxis(u, image.left, image.right);
    const SampleAxis b = sampleAxis(v, image.top, image.bottom);
    const uint32_t* row0 = image.buffer.row(b.first);
    const uint32_t* row1 = image.buffer.row(b.second);
    const uint32_t top = interpolate(row0[a.first], 256 - a.weight, row0[a.second], a.weight);
    const uint32_t bottom = interpolate(row1[a.first], 256 - a.weight, row1[a.second], a.weight);
    return interpolate(top, 256 - b.weight, bottom, b.weight);
}

#if defined(__SSE2__)

// Four lanes of sampleAxis, the same float operations in the same order.
struct SampleAxes {
    __m128i first, second, weight;
};

inline __m128i selectEpi32(__m128i mask, __m128i ifSet, __m128i otherwise)
{
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, otherwise));
}

inline __m128i clampEpi32(__m128i v, __m128i low, __m128i high)
{
    v = selectEpi32(_mm_cmplt_epi32(v, low), low, v);
    return selectEpi32(_mm_cmpgt_epi32(v, high), high, v);
}

inline SampleAxes sampleAxes(__m128 position, int32_t low, int32_t high)
{
    // max takes its second operand when the first is NaN, as the scalar
    // test does; equal values are equal either way.
    position = _mm_max_ps(position, _mm_set1_ps(float(low) - 1.0f));
    position = _mm_min_ps(position, _mm_set1_ps(float(high) + 1.0f));
    __m128i i = _mm_cvttps_epi32(position);
    // Truncation rounds negative positions up: one less there is the floor.
    i = _mm_add_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), position)));
    const __m128 base = _mm_cvtepi32_ps(i);
    const __m128 weight = _mm_min_ps(_mm_mul_ps(_mm_sub_ps(position, base), _mm_set1_ps(256.0f)), _mm_set1_ps(256.0f));
    const __m128i lowV = _mm_set1_epi32(low), highV = _mm_set1_epi32(high);
    return {clampEpi32(i, lowV, highV), clampEpi32(_mm_add_epi32(i, _mm_set1_epi32(1)), lowV, highV),
            _mm_cvttps_epi32(weight)};
}

// Per-channel weights of two pixels from four 32-bit weights: lanes 0-1
// (low) or 2-3 (high), each repeated over the pixel's four channels.
inline void spreadWeights(__m128i weights, __m128i& low, __m128i& high)
{
    const __m128i w16 = _mm_packs_epi32(weights, weights); // w0 w1 w2 w3 w0 w1 w2 w3
    const __m128i pairs = _mm_unpacklo_epi16(w16, w16);    // w0 w0 w1 w1 w2 w2 w3 w3
    low = _mm_unpacklo_epi32(pairs, pairs);
    high = _mm_unpackhi_epi32(pairs, pairs);
}

// The two image rows a target row samples when the matrix does not turn the
// row (m12 = 0), with their vertical weights spread as spreadWeights lays
// them out.
struct SampledRows {
    const uint32_t* top;
    const uint32_t* bottom;
    __m128i weight; // in lane 0
    __m128i weightLo, weightHi;
};

inline SampledRows sampledRows(const SampledImage& image, const Matrix& m, int32_t x, float rowV)
{
    const float firstCx = float(x) + 0.5f;
    const SampleAxes v = sampleAxes(_mm_set1_ps(m.m12 * firstCx + rowV), image.top, image.bottom);
    SampledRows rows;
    rows.top = image.buffer.row(_mm_cvtsi128_si32(v.first));
    rows.bottom = image.buffer.row(_mm_cvtsi128_si32(v.second));
    rows.weight = v.weight;
    spreadWeights(v.weight, rows.weightLo, rows.weightHi);
    return rows;
}

// (p × (256 - w) + q × w) >> 8 per 16-bit channel: products and sums stay
// below 2^16, as in the packed scalar interpolation.
inline __m128i mixEpi16(__m128i p, __m128i q, __m128i w)
{
    const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(256), w);
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(p, keep), _mm_mullo_epi16(q, w)), 8);
}

// Four texels (top-left, top-right, bottom-left, bottom-right) of four
// pixels mixed by their horizontal weights, then the rows by the vertical
// weights, all spread as spreadWeights lays them out.
inline __m128i bilinearMixSpread(__m128i a, __m128i b, __m128i c, __m128i d, __m128i wuLo, __m128i wuHi, __m128i wvLo,
                                 __m128i wvHi)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i topLo = mixEpi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), wuLo);
    const __m128i topHi = mixEpi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), wuHi);
    const __m128i bottomLo = mixEpi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero), wuLo);
    const __m128i bottomHi = mixEpi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero), wuHi);
    return _mm_packus_epi16(mixEpi16(topLo, bottomLo, wvLo), mixEpi16(topHi, bottomHi, wvHi));
}

inline __m128i bilinearMix(__m128i a, __m128i b, __m128i c, __m128i d, __m128i uWeight, __m128i wvLo, __m128i wvHi)
{
    __m128i wuLo, wuHi;
    spreadWeights(uWeight, wuLo, wuHi);
    return bilinearMixSpread(a, b, c, d, wuLo, wuHi, wvLo, wvHi);
}

// Without rotation or shear every pixel of a row samples the same two image
// rows at the same weight (m12 × x adds nothing to the row position): the
// vertical axis is worked out once per call, by the same float operations
// and lane arithmetic as every pixel would.
void fetchScaledSse2(const SampledImage& image, const Matrix& m, int32_t x, int32_t y, int32_t count, uint32_t* out)
{
    const float cy = float(y) + 0.5f;
    const float rowU = m.m21 * cy + m.m31 - 0.5f;
    const float rowV = m.m22 * cy + m.m32 - 0.5f;
    const SampledRows rows = sampledRows(image, m, x, rowV);
    const uint32_t* row0 = rows.top;
    const uint32_t* row1 = rows.bottom;
    const __m128i wvLo = rows.weightLo, wvHi = rows.weightHi;
    const __m128 m11 = _mm_set1_ps(m.m11);
    const __m128 rowUs = _mm_set1_ps(rowU);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x + k), _mm_setr_epi32(0, 1, 2, 3));
        const __m128 cx = _mm_add_ps(_mm_cvtepi32_ps(xs), _mm_set1_ps(0.5f));
        const SampleAxes u = sampleAxes(_mm_add_ps(_mm_mul_ps(m11, cx), rowUs), image.left, image.right);
        alignas(16) int32_t u0[4], u1[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(u0), u.first);
        _mm_store_si128(reinterpret_cast<__m128i*>(u1), u.second);
        const __m128i a =
            _mm_setr_epi32(int32_t(row0[u0[0]]), int32_t(row0[u0[1]]), int32_t(row0[u0[2]]), int32_t(row0[u0[3]]));
        const __m128i b =
            _mm_setr_epi32(int32_t(row0[u1[0]]), int32_t(row0[u1[1]]), int32_t(row0[u1[2]]), int32_t(row0[u1[3]]));
        const __m128i c =
            _mm_setr_epi32(int32_t(row1[u0[0]]), int32_t(row1[u0[1]]), int32_t(row1[u0[2]]), int32_t(row1[u0[3]]));
        const __m128i d =
            _mm_setr_epi32(int32_t(row1[u1[0]]), int32_t(row1[u1[1]]), int32_t(row1[u1[2]]), int32_t(row1[u1[3]]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bilinearMix(a, b, c, d, u.weight, wvLo, wvHi));
    }
    for (; k < count; ++k) {
        const float cx = float(x + k) + 0.5f;
        out[k] = samplePixel(image, m.m11 * cx + rowU, m.m12 * cx + rowV);
    }
}

void fetchTransformedSse2Impl(const SampledImage& image, const Matrix& m, int32_t x, int32_t y, int32_t count,
                              uint32_t* out)
{
    if (m.m12 == 0.0f) {
        fetchScaledSse2(image, m, x, y, count, out);
        return;
    }
    const float cy = float(y) + 0.5f;
    const float rowU = m.m21 * cy + m.m31 - 0.5f;
    const float rowV = m.m22 * cy + m.m32 - 0.5f;
    const __m128 m11 = _mm_set1_ps(m.m11), m12 = _mm_set1_ps(m.m12);
    const __m128 rowUs = _mm_set1_ps(rowU), rowVs = _mm_set1_ps(rowV);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x + k), _mm_setr_epi32(0, 1, 2, 3));
        const __m128 cx = _mm_add_ps(_mm_cvtepi32_ps(xs), _mm_set1_ps(0.5f));
        const SampleAxes u = sampleAxes(_mm_add_ps(_mm_mul_ps(m11, cx), rowUs), image.left, image.right);
        const SampleAxes v = sampleAxes(_mm_add_ps(_mm_mul_ps(m12, cx), rowVs), image.top, image.bottom);
        alignas(16) int32_t u0[4], u1[4], v0[4], v1[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(u0), u.first);
        _mm_store_si128(reinterpret_cast<__m128i*>(u1), u.second);
        _mm_store_si128(reinterpret_cast<__m128i*>(v0), v.first);
        _mm_store_si128(reinterpret_cast<__m128i*>(v1), v.second);
        alignas(16) uint32_t tl[4], tr[4], bl[4], br[4];
        for (int j = 0; j < 4; ++j) {
            const uint32_t* row0 = image.buffer.row(v0[j]);
            const uint32_t* row1 = image.buffer.row(v1[j]);
            tl[j] = row0[u0[j]];
            tr[j] = row0[u1[j]];
            bl[j] = row1[u0[j]];
            br[j] = row1[u1[j]];
        }
        const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(tl));
        const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(tr));
        const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(bl));
        const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(br));
        __m128i wvLo, wvHi;
        spreadWeights(v.weight, wvLo, wvHi);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bilinearMix(a, b, c, d, u.weight, wvLo, wvHi));
    }
    for (; k < count; ++k) {
        const float cx = float(x + k) + 0.5f;
        out[k] = samplePixel(image, m.m11 * cx + rowU, m.m12 * cx + rowV);
    }
}

#endif

} // namespace

void fetchTransformedScalar(const SampledImage& image, const Matrix& m, int32_t x, int32_t y, int32_t count,
                            uint32_t* out)
{
    const float cy = float(y) + 0.5f;
    // Image positions less half a pixel: pixel k's centre sits at k + 0.5.
    const float rowU = m.m21 * cy + m.m31 - 0.5f;
    const float rowV = m.m22 * cy + m.m32 - 0.5f;
    for (int32_t k = 0; k < count; ++k) {
        const float cx = float(x + k) + 0.5f;
        out[k] = samplePixel(image, m.m11 * cx + rowU, m.m12 * cx + rowV);
    }
}

TextureFetchFunction fetchTransformedSse2()
{
#if defined(__SSE2__)
    return fetchTransformedSse2Impl;
#else
    return nullptr;
#endif
}

TextureFetchFunction fetchTransformed()
{
    const TextureFetchFunction sse2 = fetchTransformedSse2();
    return sse2 ? sse2 : fetchTransformedScalar;
}

#if defined(__SSE2__)

bool ScaledColumns::prepare(const SampledImage& image, const Matrix& m, int32_t x, int32_t count)
{
    mCount = 0;
    if (m.m12 != 0.0f || m.m21 != 0.0f || count <= 0 || count > kMaxColumns || image.right <= image.left) return false;
    mX = x;
    mCount = count;
    // As every fetch works the columns out: with no shear the row's share of
    // the column position (m21 × centre) adds nothing, so row 0 stands for
    // every row.
    const float rowU = m.m21 * 0.5f + m.m31 - 0.5f;
    const __m128 m11 = _mm_set1_ps(m.m11), rowUs = _mm_set1_ps(rowU);
    const __m128i right = _mm_set1_epi32(image.right);
    for (int32_t k = 0; k < count; k += 4) {
        const __m128i xs = _mm_add_epi32(_mm_set1_epi32(x + k), _mm_setr_epi32(0, 1, 2, 3));
        const __m128 cx = _mm_add_ps(_mm_cvtepi32_ps(xs), _mm_set1_ps(0.5f));
        const SampleAxes u = sampleAxes(_mm_add_ps(_mm_mul_ps(m11, cx), rowUs), image.left, image.right);
        // The pair read is always a column and the next. Where both texels
        // are the edge pixel, any weight gives that pixel: the pair starting
        // there at weight 0, or, at the right edge, the one ending there at
        // weight 256.
        const __m128i same = _mm_cmpeq_epi32(u.first, u.second);
        const __m128i atRight = _mm_and_si128(same, _mm_cmpeq_epi32(u.first, right));
        const __m128i first = _mm_add_epi32(u.first, atRight); // minus one at the right edge
        const __m128i weight = selectEpi32(same, _mm_and_si128(atRight, _mm_set1_epi32(256)), u.weight);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mFirst + k), first);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(mWeight + k), _mm_packs_epi32(weight, weight));
    }
    return true;
}

void ScaledColumns::fetch(const SampledImage& image, const Matrix& m, int32_t x, int32_t y, int32_t count,
                          uint32_t* out) const
{
    const float cy = float(y) + 0.5f;
    const float rowV = m.m22 * cy + m.m32 - 0.5f;
    const SampledRows rows = sampledRows(image, m, x, rowV);
    const uint32_t* row0 = rows.top;
    const uint32_t* row1 = rows.bottom;
    const __m128i wvLo = rows.weightLo, wvHi = rows.weightHi;
    const int32_t* first = mFirst + (x - mX);
    const uint16_t* weight = mWeight + (x - mX);
    int32_t k = 0;
    for (; k + 4 <= count; k += 4) {
        const int32_t* f = first + k;
        const auto pair = [](const uint32_t* row, int32_t at) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + at));
        };
        // (left, right) texel pairs of pixels 0-1 and 2-3, then all lefts
        // and all rights.
        const __m128 top01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(row0, f[0]), pair(row0, f[1])));
        const __m128 top23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(row0, f[2]), pair(row0, f[3])));
        const __m128 bottom01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(row1, f[0]), pair(row1, f[1])));
        const __m128 bottom23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pair(row1, f[2]), pair(row1, f[3])));
        const __m128i a = _mm_castps_si128(_mm_shuffle_ps(top01, top23, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i b = _mm_castps_si128(_mm_shuffle_ps(top01, top23, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i c = _mm_castps_si128(_mm_shuffle_ps(bottom01, bottom23, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i d = _mm_castps_si128(_mm_shuffle_ps(bottom01, bottom23, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weight + k));
        const __m128i pairs = _mm_unpacklo_epi16(w, w); // w0 w0 w1 w1 w2 w2 w3 w3
        const __m128i wuLo = _mm_unpacklo_epi32(pairs, pairs), wuHi = _mm_unpackhi_epi32(pairs, pairs);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), bilinearMixSpread(a, b, c, d, wuLo, wuHi, wvLo, wvHi));
    }
    const uint32_t wv = uint32_t(_mm_cvtsi128_si32(rows.weight));
    for (; k < count; ++k) {
        const int32_t f = first[k];
        const uint32_t wu = weight[k];
        const uint32_t top = interpolate(row0[f], 256 - wu, row0[f + 1], wu);
        const uint32_t bottom = interpolate(row1[f], 256 - wu, row1[f + 1], wu);
        out[k] = interpolate(top, 256 - wv, bottom, wv);
    }
}

#else

bool ScaledColumns::prepare(const SampledImage&, const Matrix&, int32_t, int32_t)
{
    mCount = 0;
    return false;
}

void ScaledColumns::fetch(const SampledImage&, const Matrix&, int32_t, int32_t, int32_t, uint32_t*) const {}

#endif

} // namespace brix
