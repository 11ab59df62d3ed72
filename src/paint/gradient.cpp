#include "paint/gradient.h"

#include <cmath>
#include <new>

#include "base/saturate.h"
#include "paint/blend.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace brix {

namespace {

// Opacity above 1 would give colour channels above alpha; NaN counts as 0.
float clampedOpacity(float opacity)
{
    if (!(opacity > 0.0f)) return 0.0f;
    return opacity > 1.0f ? 1.0f : opacity;
}

// A stop's straight colour, its alpha scaled by the opacity, as an ARGB word.
uint32_t straightPixel(const GradientStop& stop, float opacity)
{
    const Color& c = stop.color;
    return uint32_t(uint8_t(opacity * c.a)) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
}

uint32_t premultiply(uint32_t straight)
{
    return Color(uint8_t(straight >> 24), uint8_t(straight >> 16), uint8_t(straight >> 8), uint8_t(straight))
        .premultiplied();
}

uint32_t stopPixel(const GradientStop& stop, float opacity) { return premultiply(straightPixel(stop, opacity)); }

// Table index of a position already scaled to 0 … 1023.
inline uint32_t tableAt(const GradientFetchData& data, float scaled)
{
    return data.table[applySpread(toInt32(scaled + 0.5f), data.spread)];
}

// Table index of a 24.8 fixed-point position.
inline uint32_t tableAtFixed(const GradientFetchData& data, int32_t f)
{
    return data.table[applySpread(int32_t((int64_t(f) + 128) >> 8), data.spread)];
}

// Range within which 24.8 fixed point holds a scaled position.
constexpr float kFixedMin = -4194304.0f;
constexpr float kFixedMax = 4194303.0f;

// A change per pixel below this leaves a whole run at its first colour.
constexpr float kConstantRunStep = 0.00001f;

} // namespace

void buildTable(const std::vector<GradientStop>& stops, float opacity, uint32_t* dest, int32_t n)
{
    if (n <= 0) return;
    if (stops.empty()) {
        memfill(dest, 0, n);
        return;
    }
    const float alpha = clampedOpacity(opacity);
    const double incr = 1.0 / n;
    double pos = 1.5 * incr;
    int32_t i = 1;

    dest[0] = stopPixel(stops[0], alpha);
    while (double(stops[0].position) >= pos && i < n) {
        dest[i++] = dest[0];
        pos += incr;
    }
    for (size_t j = 1; j < stops.size(); ++j) {
        const GradientStop& prev = stops[j - 1];
        const GradientStop& cur = stops[j];
        // Colour and alpha blend separately, straight, and are premultiplied
        // afterwards: blending premultiplied pixels would pull the hue
        // towards the more opaque stop.
        const uint32_t from = straightPixel(prev, alpha);
        const uint32_t to = straightPixel(cur, alpha);
        const float delta = 1.0f / (cur.position - prev.position);
        while (double(cur.position) > pos && i < n) {
            // Weights summing to 256 keep the end colours exact, so a blend
            // of opaque stops stays opaque. Infinite stop positions can make
            // the fraction NaN.
            int32_t t = toInt32((pos - prev.position) * delta * 256.0);
            t = t < 0 ? 0 : (t > 255 ? 255 : t);
            dest[i++] = premultiply(interpolate(from, uint32_t(256 - t), to, uint32_t(t)));
            pos += incr;
        }
    }
    const uint32_t last = stopPixel(stops.back(), alpha);
    while (i < n) dest[i++] = last;
    dest[n - 1] = last;
}

uint64_t gradientTableKey(const std::vector<GradientStop>& stops, float opacity)
{
    const double alpha = clampedOpacity(opacity);
    uint64_t key = 0;
    for (size_t i = 0; i < stops.size() && i < 3; ++i)
        key += saturateCast<uint64_t>(alpha * double(stops[i].color.premultiplied()));
    return key;
}

GradientTableRef GradientTableCache::find(uint64_t key, const std::vector<GradientStop>& stops) const
{
    for (const Entry& e : mEntries)
        if (e.key == key && e.table->stops == stops) return e.table;
    return GradientTableRef();
}

void GradientTableCache::insert(uint64_t key, GradientTableRef table)
{
    if (mEntries.size() >= kCapacity) mEntries.erase(mEntries.begin(), mEntries.begin() + kEvictCount);
    mEntries.push_back({key, std::move(table)});
}

GradientTableCache& gradientTableCache()
{
    thread_local GradientTableCache cache;
    return cache;
}

GradientTableRef tableFor(const Gradient& gradient)
{
    GradientTableCache& cache = gradientTableCache();
    const uint64_t key = gradientTableKey(gradient.stops, gradient.opacity);
    if (GradientTableRef hit = cache.find(key, gradient.stops)) return hit;

    RefPtr<GradientTable> fresh = makeRef<GradientTable>();
    if (!fresh) return GradientTableRef();
    fresh->stops = gradient.stops;
    buildTable(gradient.stops, gradient.opacity, fresh->pixels, kGradientTableSize);
    GradientTableRef table(fresh.get());
    cache.insert(key, table);
    return table;
}

void GradientFetchData::setupLinear()
{
    LinearSetup& s = linear;
    s.dx = geometry[2] - geometry[0];
    s.dy = geometry[3] - geometry[1];
    s.l = s.dx * s.dx + s.dy * s.dy;
    s.off = 0;
    if (s.l != 0) {
        s.dx /= s.l;
        s.dy /= s.l;
        s.off = -s.dx * geometry[0] - s.dy * geometry[1];
    }
}

float GradientFetchData::linearRowStep() const
{
    return (inverse.m11 * linear.dx + inverse.m12 * linear.dy) * (kGradientTableSize - 1);
}

bool GradientFetchData::linearRunsAreConstant() const
{
    if (linear.l == 0) return true;
    if (inverse.m13 != 0 || inverse.m23 != 0) return false;
    return std::fabs(linearRowStep()) < kConstantRunStep;
}

void GradientFetchData::setupRadial()
{
    RadialSetup& s = radial;
    const float fradius = geometry[5];
    s.dx = geometry[0] - geometry[2];
    s.dy = geometry[1] - geometry[3];
    s.dr = geometry[4] - fradius;
    s.sqrfr = fradius * fradius;
    s.a = s.dr * s.dr - s.dx * s.dx - s.dy * s.dy;
    s.inv2a = 1.0f / (2.0f * s.a);
    s.extended = std::fabs(fradius) > 1e-6f || s.a <= 0;
}

namespace {

// A run of the fixed-point positions f, f + step, ... one pixel at a time.
void linearFixedRun(uint32_t* out, const GradientFetchData& data, int32_t f, int32_t step, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        out[i] = tableAtFixed(data, f);
        f += step;
    }
}

using LinearFixedRun = void (*)(uint32_t* out, const GradientFetchData& data, int32_t f, int32_t step, int32_t length);

// Every fetcher shares the setup and the rarely taken paths; only the
// fixed-point run, where nearly all pixels go, differs.
template <LinearFixedRun kRun>
void fetchLinear(uint32_t* out, const GradientFetchData& data, int32_t y, int32_t x, int32_t length)
{
    if (length <= 0) return;
    const LinearSetup& g = data.linear;
    if (g.l == 0) {
        memfill(out, data.table[0], length);
        return;
    }
    const Matrix& m = data.inverse;
    const float cy = float(y) + 0.5f, cx = float(x) + 0.5f;
    float rx = cy * m.m21 + cx * m.m11 + m.m31;
    float ry = cy * m.m22 + cx * m.m12 + m.m32;

    if (m.m13 != 0 || m.m23 != 0) {
        float rw = cy * m.m23 + cx * m.m13 + m.m33;
        for (int32_t i = 0; i < length; ++i) {
            const float t = (rx / rw) * g.dx + (ry / rw) * g.dy + g.off;
            out[i] = tableAt(data, t * (kGradientTableSize - 1));
            rx += m.m11;
            ry += m.m12;
            rw += m.m13;
            if (rw == 0) rw += m.m13;
        }
        return;
    }

    const float inc = data.linearRowStep();
    float t = (rx * g.dx + ry * g.dy + g.off) * (kGradientTableSize - 1);
    if (std::fabs(inc) < kConstantRunStep) {
        memfill(out, tableAtFixed(data, toInt32(t * 256.0f)), length);
        return;
    }
    const float end = t + inc * float(length);
    // Both ends must fit: a far-away start with a near end would overflow the
    // fixed-point position.
    if (t > kFixedMin && t < kFixedMax && end > kFixedMin && end < kFixedMax) {
        kRun(out, data, toInt32(t * 256.0f), toInt32(inc * 256.0f), length);
        return;
    }
    for (int32_t i = 0; i < length; ++i) {
        out[i] = tableAt(data, t);
        t += inc;
    }
}

constexpr float kRadialScale = kGradientTableSize - 1;

// The colour at a point relative to the focus: the larger root of the
// gradient's quadratic, transparent where there is none or where it lies on
// the circle's negative radius.
uint32_t radialPixel(const GradientFetchData& data, float px, float py)
{
    const RadialSetup& g = data.radial;
    const float fradius = data.geometry[5];
    const float b = 2 * (g.dr * fradius + px * g.dx + py * g.dy);
    const float det = b * b - 4 * g.a * (g.sqrfr - (px * px + py * py));
    if (!(det >= 0)) return 0;
    const float root = std::sqrt(det);
    const float s0 = (root - b) * g.inv2a, s1 = (-b - root) * g.inv2a;
    const float s = s0 > s1 ? s0 : s1;
    return s * g.dr + fradius >= 0 ? tableAt(data, s * kRadialScale) : 0;
}

// A span under a perspective transform: each pixel solved on its own.
void fetchRadialProjective(uint32_t* out, const GradientFetchData& data, float rx, float ry, float rw, int32_t length)
{
    const float fx = data.geometry[2], fy = data.geometry[3];
    const Matrix& m = data.inverse;
    for (int32_t i = 0; i < length; ++i) {
        out[i] = rw != 0 ? radialPixel(data, rx / rw - fx, ry / rw - fy) : 0;
        rx += m.m11;
        ry += m.m12;
        rw += m.m13;
    }
}

// The quadratic's scaled discriminant and linear term at one pixel and how
// they advance to the next.
struct RadialSteps {
    float det, ddet, dddet, b, db;
};

// The colour at a pixel from its discriminant and linear term.
inline uint32_t radialAffinePixel(const GradientFetchData& data, float det, float b)
{
    const RadialSetup& g = data.radial;
    if (g.extended) {
        if (!(det >= 0)) return 0;
        const float s = std::sqrt(det) - b;
        return data.geometry[5] + g.dr * s >= 0 ? tableAt(data, s * kRadialScale) : 0;
    }
    // The focus lies inside the circle, so the discriminant is never
    // negative except by rounding in the finite differences.
    const float s = std::sqrt(det > 0 ? det : 0.0f) - b;
    return tableAt(data, s * kRadialScale);
}

void radialAffineRun(uint32_t* out, const GradientFetchData& data, RadialSteps r, int32_t length)
{
    for (int32_t i = 0; i < length; ++i) {
        out[i] = radialAffinePixel(data, r.det, r.b);
        r.det += r.ddet;
        r.b += r.db;
        r.ddet += r.dddet;
    }
}

using RadialAffineRun = void (*)(uint32_t* out, const GradientFetchData& data, RadialSteps r, int32_t length);

// A span under an affine transform: the quadratic's discriminant advances
// by finite differences, three additions per pixel.
template <RadialAffineRun kRun>
void fetchRadialAffine(uint32_t* out, const GradientFetchData& data, float rx, float ry, int32_t length)
{
    const RadialSetup& g = data.radial;
    const float fx = data.geometry[2], fy = data.geometry[3], fradius = data.geometry[5];
    const Matrix& m = data.inverse;
    const float px = rx - fx, py = ry - fy;
    const float ia = g.inv2a;
    const float ia2 = ia * ia;
    const float a4 = 4 * g.a;
    float b = 2 * (g.dr * fradius + px * g.dx + py * g.dy);
    float db = 2 * (m.m11 * g.dx + m.m12 * g.dy);
    const float rr = px * px + py * py;
    const float drr = m.m11 * m.m11 + m.m12 * m.m12;
    const float det = (b * b - a4 * (g.sqrfr - rr)) * ia2;
    const float ddet = (2 * b * db + db * db + a4 * (2 * (px * m.m11 + py * m.m12) + drr)) * ia2;
    const float dddet = (2 * db * db + a4 * 2 * drr) * ia2;
    b *= ia;
    db *= ia;
    kRun(out, data, RadialSteps{det, ddet, dddet, b, db}, length);
}

template <RadialAffineRun kRun>
void fetchRadial(uint32_t* out, const GradientFetchData& data, int32_t y, int32_t x, int32_t length)
{
    if (length <= 0) return;
    if (std::fabs(data.radial.a) <= 1e-6f) {
        memfill(out, 0, length);
        return;
    }
    const Matrix& m = data.inverse;
    const float cy = float(y) + 0.5f, cx = float(x) + 0.5f;
    const float rx = cy * m.m21 + cx * m.m11 + m.m31;
    const float ry = cy * m.m22 + cx * m.m12 + m.m32;
    if (m.m13 != 0 || m.m23 != 0) {
        fetchRadialProjective(out, data, rx, ry, cy * m.m23 + cx * m.m13 + m.m33, length);
        return;
    }
    fetchRadialAffine<kRun>(out, data, rx, ry, length);
}

#if defined(__SSE2__)

// Table indices of four 24.8 fixed-point or scaled float positions, mapped
// into the table as applySpread maps one.
template <Spread kSpread>
inline __m128i spreadIndices(__m128i i)
{
    const __m128i last = _mm_set1_epi32(kGradientTableSize - 1);
    switch (kSpread) {
    case Spread::Repeat: return _mm_and_si128(i, last);
    case Spread::Reflect: {
        // 2047 - j is j with its low eleven bits flipped.
        const __m128i j = _mm_and_si128(i, _mm_set1_epi32(2 * kGradientTableSize - 1));
        const __m128i upper = _mm_cmpgt_epi32(j, last);
        return _mm_xor_si128(j, _mm_and_si128(upper, _mm_set1_epi32(2 * kGradientTableSize - 1)));
    }
    default: {
        i = _mm_andnot_si128(_mm_srai_epi32(i, 31), i); // negative to 0
        const __m128i over = _mm_cmpgt_epi32(i, last);
        return _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, i));
    }
    }
}

// Four table pixels; SSE2 has no gather.
inline __m128i lookup(const uint32_t* table, __m128i indices)
{
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), indices);
    return _mm_setr_epi32(int32_t(table[at[0]]), int32_t(table[at[1]]), int32_t(table[at[2]]), int32_t(table[at[3]]));
}

inline void store(uint32_t* out, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v); }

template <Spread kSpread>
int32_t linearFixedGroups(uint32_t* out, const uint32_t* table, int32_t f, int32_t step, int32_t length)
{
    // Wrapping sums, as the positions of a run checked to fit never wrap.
    const uint32_t uf = uint32_t(f), ustep = uint32_t(step);
    __m128i position =
        _mm_setr_epi32(int32_t(uf), int32_t(uf + ustep), int32_t(uf + 2 * ustep), int32_t(uf + 3 * ustep));
    const __m128i groupStep = _mm_set1_epi32(int32_t(4 * ustep));
    const __m128i half = _mm_set1_epi32(128);
    int32_t i = 0;
    for (; i + 4 <= length; i += 4) {
        store(out + i, lookup(table, spreadIndices<kSpread>(_mm_srai_epi32(_mm_add_epi32(position, half), 8))));
        position = _mm_add_epi32(position, groupStep);
    }
    return i;
}

void linearFixedRunSse2(uint32_t* out, const GradientFetchData& data, int32_t f, int32_t step, int32_t length)
{
    int32_t done = 0;
    switch (data.spread) {
    case Spread::Repeat: done = linearFixedGroups<Spread::Repeat>(out, data.table, f, step, length); break;
    case Spread::Reflect: done = linearFixedGroups<Spread::Reflect>(out, data.table, f, step, length); break;
    default: done = linearFixedGroups<Spread::Pad>(out, data.table, f, step, length); break;
    }
    linearFixedRun(out + done, data, int32_t(uint32_t(f) + uint32_t(done) * uint32_t(step)), step, length - done);
}

// toInt32 of four floats: truncation, NaN to 0, beyond the range to its ends.
inline __m128i toInt32Saturated(__m128 v)
{
    const __m128i truncated = _mm_cvttps_epi32(v); // 0x80000000 for NaN and out of range
    const __m128i over = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(2147483648.0f)));
    const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(v, v));
    const __m128i saturated =
        _mm_or_si128(_mm_andnot_si128(over, truncated), _mm_and_si128(over, _mm_set1_epi32(INT32_MAX)));
    return _mm_andnot_si128(nan, saturated);
}

template <Spread kSpread, bool kExtended>
void radialGroups(uint32_t* out, const GradientFetchData& data, const float* dets, const float* bs, int32_t count)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 scale = _mm_set1_ps(kRadialScale), half = _mm_set1_ps(0.5f);
    const __m128 fradius = _mm_set1_ps(data.geometry[5]), dr = _mm_set1_ps(data.radial.dr);
    for (int32_t k = 0; k + 4 <= count; k += 4) {
        __m128 det = _mm_load_ps(dets + k);
        if (!kExtended) det = _mm_and_ps(_mm_cmpgt_ps(det, zero), det); // NaN and negatives to 0
        const __m128 s = _mm_sub_ps(_mm_sqrt_ps(det), _mm_load_ps(bs + k));
        const __m128i index = spreadIndices<kSpread>(toInt32Saturated(_mm_add_ps(_mm_mul_ps(s, scale), half)));
        __m128i pixels = lookup(data.table, index);
        if (kExtended) {
            const __m128 inside =
                _mm_and_ps(_mm_cmpge_ps(det, zero), _mm_cmpge_ps(_mm_add_ps(fradius, _mm_mul_ps(dr, s)), zero));
            pixels = _mm_and_si128(pixels, _mm_castps_si128(inside));
        }
        store(out + k, pixels);
    }
}

template <Spread kSpread>
void radialGroups(uint32_t* out, const GradientFetchData& data, const float* dets, const float* bs, int32_t count)
{
    if (data.radial.extended) radialGroups<kSpread, true>(out, data, dets, bs, count);
    else radialGroups<kSpread, false>(out, data, dets, bs, count);
}

// The finite differences are summed one pixel after the other, exactly as
// the one-pixel run does, a block at a time; the roots and table indices of
// the block then go four at a time.
void radialAffineRunSse2(uint32_t* out, const GradientFetchData& data, RadialSteps r, int32_t length)
{
    constexpr int32_t kBlock = 64;
    alignas(16) float dets[kBlock], bs[kBlock];
    for (int32_t start = 0; start < length; start += kBlock) {
        const int32_t n = length - start < kBlock ? length - start : kBlock;
        for (int32_t k = 0; k < n; ++k) {
            dets[k] = r.det;
            bs[k] = r.b;
            r.det += r.ddet;
            r.b += r.db;
            r.ddet += r.dddet;
        }
        const int32_t groups = n & ~3;
        switch (data.spread) {
        case Spread::Repeat: radialGroups<Spread::Repeat>(out + start, data, dets, bs, groups); break;
        case Spread::Reflect: radialGroups<Spread::Reflect>(out + start, data, dets, bs, groups); break;
        default: radialGroups<Spread::Pad>(out + start, data, dets, bs, groups); break;
        }
        for (int32_t k = groups; k < n; ++k) out[start + k] = radialAffinePixel(data, dets[k], bs[k]);
    }
}

#endif

} // namespace

const GradientFetchers& scalarGradientFetchers()
{
    static constexpr GradientFetchers fetchers = {fetchLinear<linearFixedRun>, fetchRadial<radialAffineRun>};
    return fetchers;
}

const GradientFetchers* sse2GradientFetchers()
{
#if defined(__SSE2__)
    static constexpr GradientFetchers fetchers = {fetchLinear<linearFixedRunSse2>, fetchRadial<radialAffineRunSse2>};
    return &fetchers;
#else
    return nullptr;
#endif
}

namespace {

// The fastest set this build has, chosen in one place for both kinds.
const GradientFetchers& fastestGradientFetchers()
{
    const GradientFetchers* sse2 = sse2GradientFetchers();
    return sse2 ? *sse2 : scalarGradientFetchers();
}

} // namespace

void fetchLinearGradient(uint32_t* out, const GradientFetchData& data, int32_t y, int32_t x, int32_t length)
{
    fastestGradientFetchers().linear(out, data, y, x, length);
}

void fetchRadialGradient(uint32_t* out, const GradientFetchData& data, int32_t y, int32_t x, int32_t length)
{
    fastestGradientFetchers().radial(out, data, y, x, length);
}

} // namespace brix
