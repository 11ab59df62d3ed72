#include "raster/outline.h"

#include <cstdlib>

#include "base/saturate.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace brix {

namespace {

template <typename T>
T* zeroedArray(uint32_t n)
{
    return static_cast<T*>(std::calloc(n, sizeof(T)));
}

// Coordinates are limited to +-2^19 pixels so that every sum and product the
// rasteriser and stroker form stays in range.
constexpr double kLimit = 524288.0;

fixed::Vector toFixed(PointF p) { return fixed::Vector{toFixed266(p.x), toFixed266(p.y)}; }

#if defined(__SSE2__)
// Both coordinates of a point as toFixed266 converts each: NaN becomes 0
// (as the saturating conversion makes it), the rest is held to the limit,
// scaled and truncated; the limit keeps every result inside 32 bits.
inline void storeFixed(const PointF& p, fixed::Vector* out)
{
    static_assert(sizeof(PointF) == 8, "a point is read as two packed floats");
    __m128d d = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&p))));
    d = _mm_and_pd(d, _mm_cmpord_pd(d, d));
    d = _mm_min_pd(_mm_max_pd(d, _mm_set1_pd(-kLimit)), _mm_set1_pd(kLimit));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_cvttpd_epi32(_mm_mul_pd(d, _mm_set1_pd(64.0))));
}
#endif

} // namespace

int32_t toFixed266(float v)
{
    double d = double(v);
    if (d > kLimit) d = kLimit;
    if (d < -kLimit) d = -kLimit;
    return toInt32(d * 64.0);
}

Outline::~Outline()
{
    std::free(points);
    std::free(tags);
    std::free(contourEnds);
    std::free(contourOpen);
    std::free(contourAngles);
}

bool Outline::grow(int32_t pointsNeeded, int32_t contoursNeeded)
{
    pointCount = 0;
    contourCount = 0;
    flags = 0;
    mOverflowed = false;
    if (pointsNeeded < 0 || contoursNeeded < 0) {
        mOverflowed = true;
        return false;
    }
    const int64_t total = int64_t(pointsNeeded) + contoursNeeded;
    if (total > INT32_MAX) {
        mOverflowed = true;
        return false;
    }
    // Capacity is kept between requests: outlines of the same size (the
    // usual case from one frame to the next) allocate nothing.
    if (total > pointCapacity) {
        std::free(points);
        std::free(tags);
        points = zeroedArray<fixed::Vector>(uint32_t(total));
        tags = zeroedArray<uint8_t>(uint32_t(total));
        pointCapacity = (points && tags) ? uint32_t(total) : 0;
        if (!pointCapacity) {
            std::free(points);
            std::free(tags);
            points = nullptr;
            tags = nullptr;
        }
    }
    if (uint32_t(contoursNeeded) > contourCapacity) {
        std::free(contourEnds);
        std::free(contourOpen);
        std::free(contourAngles);
        contourEnds = zeroedArray<int32_t>(uint32_t(contoursNeeded));
        contourOpen = zeroedArray<uint8_t>(uint32_t(contoursNeeded));
        contourAngles = zeroedArray<fixed::Angle>(uint32_t(contoursNeeded));
        contourCapacity = (contourEnds && contourOpen && contourAngles) ? uint32_t(contoursNeeded) : 0;
        if (!contourCapacity) {
            std::free(contourEnds);
            std::free(contourOpen);
            std::free(contourAngles);
            contourEnds = nullptr;
            contourOpen = nullptr;
            contourAngles = nullptr;
        }
    }
    // calloc of zero entries may legitimately return null; only a request
    // for entries that was not met is a failure.
    mOverflowed = (total > 0 && pointCapacity < uint32_t(total)) ||
                  (contoursNeeded > 0 && contourCapacity < uint32_t(contoursNeeded));
    return !mOverflowed;
}

bool Outline::appendPoint(fixed::Vector p, uint8_t tag)
{
    if (mOverflowed || uint32_t(pointCount) >= pointCapacity) {
        mOverflowed = true;
        return false;
    }
    points[pointCount] = p;
    tags[pointCount] = tag;
    ++pointCount;
    return true;
}

void Outline::moveTo(PointF p)
{
    if (mOverflowed) return;
    if (pointCount > 0) {
        if (uint32_t(contourCount) >= contourCapacity) {
            mOverflowed = true;
            return;
        }
        contourEnds[contourCount] = pointCount - 1;
        ++contourCount;
    }
    if (uint32_t(contourCount) >= contourCapacity) {
        mOverflowed = true;
        return;
    }
    contourOpen[contourCount] = 1;
    contourAngles[contourCount] = 0;
    appendPoint(toFixed(p), OutlineTagOn);
}

void Outline::setContourAngle(fixed::Angle angle)
{
    if (mOverflowed || pointCount == 0 || uint32_t(contourCount) >= contourCapacity) return;
    contourAngles[contourCount] = angle;
}

void Outline::lineTo(PointF p) { appendPoint(toFixed(p), OutlineTagOn); }

void Outline::cubicTo(PointF c1, PointF c2, PointF p)
{
#if defined(__SSE2__)
    // Curves are most of what paths hold: the three points are converted
    // two coordinates at a time and stored behind one room check.
    if (!mOverflowed && pointCapacity - uint32_t(pointCount) >= 3) {
        fixed::Vector* out = points + pointCount;
        uint8_t* tag = tags + pointCount;
        storeFixed(c1, out);
        storeFixed(c2, out + 1);
        storeFixed(p, out + 2);
        tag[0] = OutlineTagCubic;
        tag[1] = OutlineTagCubic;
        tag[2] = OutlineTagOn;
        pointCount += 3;
        return;
    }
#endif
    appendPoint(toFixed(c1), OutlineTagCubic);
    appendPoint(toFixed(c2), OutlineTagCubic);
    appendPoint(toFixed(p), OutlineTagOn);
}

void Outline::close()
{
    if (mOverflowed || uint32_t(contourCount) >= contourCapacity) {
        mOverflowed = true;
        return;
    }
    contourOpen[contourCount] = 0;
    const int32_t start = contourCount > 0 ? contourEnds[contourCount - 1] + 1 : 0;
    if (start >= pointCount) return;
    appendPoint(points[start], OutlineTagOn);
}

void Outline::end()
{
    if (mOverflowed || pointCount == 0) return;
    if (uint32_t(contourCount) >= contourCapacity) {
        mOverflowed = true;
        return;
    }
    contourEnds[contourCount] = pointCount - 1;
    ++contourCount;
}

} // namespace brix
