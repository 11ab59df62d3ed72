// Shared helpers of the rasterisation tests: outlines from point lists and
// rendering into plain vectors of spans.
#pragma once

#include <initializer_list>
#include <vector>

#include "raster/coverage_rasteriser.h"
#include "raster/outline.h"

namespace brix {
namespace rastertest {

// One contour point given directly in 26.6 fixed point, together with the tag that buildTagged
// stores for it, so a test can set each point's tag by hand.
struct TaggedPoint {
    int32_t x, y; // 26.6
    uint8_t tag;
};

// Closed polygons in pixels.
inline void buildPolygons(Outline& o, const std::vector<std::vector<PointF>>& polygons, bool evenOdd = false)
{
    // The points of all polygons are summed so that grow can reserve room for every point and
    // every contour before any point is added.
    int32_t points = 0;
    for (const auto& p : polygons) points += int32_t(p.size());
    o.grow(points, int32_t(polygons.size()));
    for (const auto& p : polygons) {
        o.moveTo(p[0]);
        for (size_t i = 1; i < p.size(); ++i) o.lineTo(p[i]);
        o.close();
    }
    o.end();
    // The flags are assigned after end(), which replaces any flags already set, so the outline
    // uses the winding rule unless evenOdd is true.
    o.flags = evenOdd ? kOutlineEvenOdd : 0;
}

// Contours of explicitly tagged 26.6 points.
inline void buildTagged(Outline& o, const std::vector<std::vector<TaggedPoint>>& contours, bool evenOdd = false)
{
    int32_t points = 0;
    for (const auto& c : contours) points += int32_t(c.size());
    o.grow(points, int32_t(contours.size()));
    for (const auto& c : contours) {
        // Points are appended with their tags as given, with no moveTo or close; the contour's end
        // is then written directly as the index of its last point.
        for (const TaggedPoint& p : c) o.appendPoint(fixed::Vector{p.x, p.y}, p.tag);
        o.contourEnds[o.contourCount++] = o.pointCount - 1;
    }
    o.flags = evenOdd ? kOutlineEvenOdd : 0;
}

// Holds everything one render delivers: the return value, every span in the order it arrived, and
// how many times the box callback ran; box keeps only the rectangle from the last call.
struct Rendered {
    int32_t result = 0;
    std::vector<Span> spans;
    int32_t boxCalls = 0;
    Rect box;

    double totalCoverage() const
    {
        double sum = 0;
        // Sums the area weighted by coverage: a 4-pixel span at 255 adds 4.0, and one at 128 adds
        // about 2.01.
        for (const Span& s : spans) sum += double(s.len) * s.coverage / 255.0;
        return sum;
    }
    // Coverage of one pixel (0 when no span covers it).
    int coverageAt(int x, int y) const
    {
        // Returns the coverage of the first span that holds the pixel; when spans are well ordered
        // it is the only such span.
        for (const Span& s : spans)
            if (s.y == y && x >= s.x && x < s.x + s.len) return s.coverage;
        return 0;
    }
};

inline void collectSpans(int32_t count, const Span* spans, void* user)
{
    auto* r = static_cast<Rendered*>(user);
    r->spans.insert(r->spans.end(), spans, spans + count);
}

inline void collectBox(int32_t x, int32_t y, int32_t w, int32_t h, void* user)
{
    auto* r = static_cast<Rendered*>(user);
    ++r->boxCalls;
    r->box = Rect(x, y, w, h);
}

// Renders anti-aliased in direct mode into a fresh Rendered. A clip, when given, sets RasterClip
// and copies its four edges, and extraFlags is OR-ed into the flags.
inline Rendered render(const Outline& o, const Rect* clip = nullptr, int32_t extraFlags = 0, RasterPool* pool = nullptr)
{
    Rendered r;
    RasterParams p;
    p.outline = &o;
    p.pool = pool;
    p.flags = RasterAntiAliased | RasterDirect | extraFlags;
    p.spanCallback = collectSpans;
    p.boxCallback = collectBox;
    p.userData = &r;
    if (clip) {
        p.flags |= RasterClip;
        p.clipXMin = clip->left;
        p.clipYMin = clip->top;
        p.clipXMax = clip->right;
        p.clipYMax = clip->bottom;
    }
    r.result = renderOutline(p);
    return r;
}

// Rows ascending, x ascending within a row, runs not overlapping.
inline bool wellOrdered(const std::vector<Span>& spans)
{
    for (size_t i = 0; i < spans.size(); ++i) {
        // A zero-length span fails. Any other span must start at or after the end of the previous
        // span in its row, so touching runs pass.
        if (spans[i].len == 0) return false;
        if (i == 0) continue;
        const Span& p = spans[i - 1];
        const Span& s = spans[i];
        if (s.y < p.y || (s.y == p.y && s.x < p.x + p.len)) return false;
    }
    return true;
}

// Corners in the order top left, top right, bottom right, bottom left.
inline std::vector<PointF> rectangle(float l, float t, float r, float b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

} // namespace rastertest
} // namespace brix
