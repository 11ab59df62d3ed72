#include "raster/rasteriser.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "base/saturate.h"
#include "raster/coverage_rasteriser.h"
#include "raster/outline.h"
#include "raster/stroker.h"

namespace brix {

struct Rasteriser::State : RefCounted<Rasteriser::State> {
    SpanRuns result;
    Path path;
    bool stroke = false;
    FillRule fillRule = FillRule::Winding;
    CapStyle cap = CapStyle::Flat;
    JoinStyle join = JoinStyle::Miter;
    float width = 0;
    float miterLimit = 0;
    bool transformed = false;
    Matrix toDevice;
    Rect clip;
};

namespace {

// Large enough that the bands of an outline spanning the view rarely
// overflow it and are redone.
constexpr int32_t kRasterPoolBudget = 65536;

struct RasterScratch {
    Outline outline;
    RasterPool pool{kRasterPoolBudget};
};

// The span callback's view of one job: the result being filled and whether
// any append failed (the result is then empty coverage).
struct JobSink {
    SpanRuns* result;
    bool failed = false;
};

void appendSpans(int32_t count, const Span* spans, void* user)
{
    auto* sink = static_cast<JobSink*>(user);
    if (sink->failed) return;
    const int32_t before = sink->result->size();
    sink->result->addSpans(spans, count);
    if (sink->result->size() != before + count) sink->failed = true;
}

void setBox(int32_t x, int32_t y, int32_t width, int32_t height, void* user)
{
    // A box without area means nothing was delivered: the result stays the
    // shared empty set.
    if (width <= 0 || height <= 0) return;
    auto* sink = static_cast<JobSink*>(user);
    sink->result->setBoundingBox(
        Rect::fromEdges(x, y, clampToInt32(int64_t(x) + width), clampToInt32(int64_t(y) + height)));
}

// The box of a path's points (curves lie inside their control points), and
// whether every point is finite.
struct PointBounds {
    bool finite = true;
    double left = 0, top = 0, right = 0, bottom = 0;
};

PointBounds pointBoundsOf(const Path& path)
{
    PointBounds b;
    RectF box;
    b.finite = path.pointBox(box);
    if (!b.finite) return b;
    b.left = box.left;
    b.top = box.top;
    b.right = box.right;
    b.bottom = box.bottom;
    return b;
}

// Whether the outline built from a path with these point bounds lies wholly
// outside the clip, so that scanning it would deliver nothing: the outline is
// then neither built nor stroked. A stroke reaches past its path by at most
// the miter length (miter limit times half the width) or a square cap's
// corner; the margin covers that and the fixed-point rounding with room to
// spare. A mapped stroke is judged by its box mapped to the target.
bool outsideClip(const PointBounds& b, const Rect& clip, double reach, const Matrix* toDevice)
{
    if (clip.empty() || !std::isfinite(reach)) return false;
    double left = b.left - reach, top = b.top - reach, right = b.right + reach, bottom = b.bottom + reach;
    if (toDevice) {
        const double xs[2] = {left, right}, ys[2] = {top, bottom};
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        for (const double x : xs) {
            for (const double y : ys) {
                const double tx = x * toDevice->m11 + y * toDevice->m21 + toDevice->m31;
                const double ty = x * toDevice->m12 + y * toDevice->m22 + toDevice->m32;
                minX = std::min(minX, tx);
                maxX = std::max(maxX, tx);
                minY = std::min(minY, ty);
                maxY = std::max(maxY, ty);
            }
        }
        left = minX;
        top = minY;
        right = maxX;
        bottom = maxY;
    }
    constexpr double kMargin = 2;
    if (!(left == left && top == top && right == right && bottom == bottom)) return false;
    return right + kMargin < clip.left || left - kMargin > clip.right || bottom + kMargin < clip.top ||
           top - kMargin > clip.bottom;
}

// Scans the outline into `result`, replacing what it held.
void scan(const Outline& outline, RasterPool& pool, const Rect& clip, SpanRuns& result)
{
    result.reset();
    JobSink sink{&result};
    RasterParams params;
    params.outline = &outline;
    params.pool = &pool;
    params.flags = RasterAntiAliased | RasterDirect;
    params.spanCallback = appendSpans;
    params.boxCallback = setBox;
    params.userData = &sink;
    if (!clip.empty()) {
        params.flags |= RasterClip;
        params.clipXMin = clip.left;
        params.clipYMin = clip.top;
        params.clipXMax = clip.right;
        params.clipYMax = clip.bottom;
    }
    renderOutline(params);
    if (sink.failed) result.reset();
}

// The per-thread outline the requests build, and the cell pool that
// scans it.
RasterScratch& rasterScratch()
{
    static thread_local RasterScratch holder;
    return holder;
}

} // namespace

void transformOutline(Outline& outline, const Matrix& m)
{
    for (int32_t i = 0; i < outline.pointCount; ++i) {
        const double x = outline.points[i].x / 64.0, y = outline.points[i].y / 64.0;
        const double tx = x * m.m11 + y * m.m21 + m.m31, ty = x * m.m12 + y * m.m22 + m.m32;
        outline.points[i] = fixed::Vector{toFixed266(float(tx)), toFixed266(float(ty))};
    }
}

bool strokeOutline(Outline& outline, CapStyle cap, JoinStyle join, float width, float miterLimit)
{
    // The radius is limited like every coordinate; the miter limit saturates.
    constexpr double kLimit = 524288.0;
    double half = double(width) * 0.5;
    if (half > kLimit) half = kLimit;
    if (half < -kLimit) half = -kLimit;
    outline.strokeRadius = toInt32(half * 64.0);
    outline.strokeMiterLimit = toInt32(double(miterLimit) * 65536.0);
    outline.strokeCap = cap == CapStyle::Square  ? StrokeCapSquare
                        : cap == CapStyle::Round ? StrokeCapRound
                                                 : StrokeCapButt;
    outline.strokeJoin = join == JoinStyle::Bevel   ? StrokeJoinBevel
                         : join == JoinStyle::Round ? StrokeJoinRound
                                                    : StrokeJoinMiterFixed;
    Stroker& stroker = rasterStroker();
    stroker.set(outline.strokeRadius, outline.strokeCap, outline.strokeJoin, outline.strokeMiterLimit);
    stroker.parseOutline(&outline);
    int32_t points = 0, contours = 0;
    stroker.getCounts(points, contours);
    if (!outline.grow(points, contours)) return false;
    stroker.exportTo(outline);
    outline.flags = 0;
    return !outline.overflowed();
}

namespace {

// Contours of a stroke shorter than this are drawn as their caps alone,
// facing their direction in float: a dash this short is below what the
// stroker's fixed-point directions resolve.
constexpr double kDegenerateExtent = 1.0 / 8;

// What the stroke of one contour needs to know before it is converted.
struct ContourShape {
    size_t endElement = 0; // first element of the next contour
    size_t endPoint = 0;   // first point of the next contour
    bool degenerate = false;
    PointF centre;          // of a degenerate contour
    fixed::Angle angle = 0; // its direction of travel
};

// Looks at the contour starting with the MoveTo at element e, point i.
ContourShape contourShape(const Path& path, size_t e, size_t i)
{
    const PointF* pts = path.points();
    const PathElement* elements = path.elements();
    const size_t n = path.elementCount(), pointCount = path.pointCount();
    ContourShape c;
    const PointF first = pts[i];
    size_t k = i + 1, segments = 0;
    bool closed = false;
    double extent = 0, dx = 0, dy = 0;
    size_t j = e + 1;
    for (; j < n && elements[j] != PathElement::MoveTo; ++j) {
        if (elements[j] == PathElement::Close) {
            closed = true;
            continue;
        }
        const size_t count = elements[j] == PathElement::CubicTo ? 3 : 1;
        if (k + count > pointCount) break;
        ++segments;
        for (size_t m = k; m < k + count; ++m) {
            const double ex = double(pts[m].x) - first.x, ey = double(pts[m].y) - first.y;
            extent = std::max(extent, std::hypot(ex, ey));
            const double sx = double(pts[m].x) - pts[m - 1].x, sy = double(pts[m].y) - pts[m - 1].y;
            if (dx == 0 && dy == 0) {
                dx = sx;
                dy = sy;
            }
        }
        k += count;
    }
    c.endElement = j;
    c.endPoint = k;
    // An open contour shorter than the tolerance is a dot; a closed one only
    // when it is a single point (an outline that shrank to nothing draws
    // nothing).
    c.degenerate = closed ? segments <= 1 && extent == 0 : extent < kDegenerateExtent;
    if (c.degenerate) {
        const PointF last = pts[k - 1];
        c.centre = PointF(float((double(first.x) + last.x) * 0.5), float((double(first.y) + last.y) * 0.5));
        const double degrees = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dy, dx) * (180.0 / 3.14159265358979323846);
        c.angle = fixed::Angle(std::lround(degrees * 65536.0));
    }
    return c;
}

} // namespace

bool convertPath(Outline& outline, const Path& path, bool stroked)
{
    const int64_t points = int64_t(path.pointCount()), contours = path.segments();
    if (points + contours > INT32_MAX || !outline.grow(int32_t(points), int32_t(contours))) return false;
    const PointF* pts = path.points();
    const PathElement* elements = path.elements();
    const size_t pointCount = path.pointCount();
    size_t i = 0;
    for (size_t e = 0, n = path.elementCount(); e < n; ++e) {
        switch (elements[e]) {
        case PathElement::MoveTo: {
            if (i + 1 > pointCount) return false;
            if (stroked) {
                const ContourShape c = contourShape(path, e, i);
                if (c.degenerate) {
                    outline.moveTo(c.centre);
                    outline.setContourAngle(c.angle);
                    i = c.endPoint;
                    e = c.endElement - 1;
                    break;
                }
            }
            outline.moveTo(pts[i++]);
            break;
        }
        case PathElement::LineTo:
            if (i + 1 > pointCount) return false;
            outline.lineTo(pts[i++]);
            break;
        case PathElement::CubicTo:
            if (i + 3 > pointCount) return false;
            outline.cubicTo(pts[i], pts[i + 1], pts[i + 2]);
            i += 3;
            break;
        case PathElement::Close: outline.close(); break;
        }
    }
    outline.end();
    return !outline.overflowed();
}

Rasteriser::Rasteriser() = default;

Rasteriser::Rasteriser(const Rasteriser& other) = default;

Rasteriser& Rasteriser::operator=(const Rasteriser& other) = default;

Rasteriser::~Rasteriser() = default;

Rasteriser::State* Rasteriser::state()
{
    if (!mState) mState = makeRef<State>();
    return mState.get();
}

SpanRuns Rasteriser::result() const { return mState ? mState->result : SpanRuns(); }

void Rasteriser::fill(Path path, FillRule rule, const Rect& clip)
{
    State* s = state();
    if (!s) return;
    if (path.isEmpty()) {
        s->result.reset();
        return;
    }
    s->path = std::move(path);
    s->stroke = false;
    s->fillRule = rule;
    s->clip = clip;
    run(*s);
}

void Rasteriser::stroke(Path path, CapStyle cap, JoinStyle join, float width, float miterLimit, const Rect& clip,
                        const Matrix* toDevice)
{
    State* s = state();
    if (!s) return;
    if (path.isEmpty() || std::fabs(width) <= 1e-6f) {
        s->result.reset();
        return;
    }
    s->path = std::move(path);
    s->stroke = true;
    s->cap = cap;
    s->join = join;
    s->width = width;
    s->miterLimit = miterLimit;
    s->transformed = toDevice != nullptr;
    if (toDevice) s->toDevice = *toDevice;
    s->clip = clip;
    run(*s);
}

void Rasteriser::run(State& s)
{
    const Path& p = s.path;
    const int64_t points = int64_t(p.pointCount());
    if (points > kMaxRasterPathPoints || points + p.segments() > kMaxRasterPathPoints) {
        s.path = Path();
        return;
    }
    const PointBounds bounds = pointBoundsOf(p);
    if (!bounds.finite || (s.stroke && !std::isfinite(s.width))) {
        s.result.reset();
        s.path = Path();
        return;
    }
    const double reach = s.stroke ? std::fabs(double(s.width)) * 0.5 * (std::max(double(s.miterLimit), 1.0) + 2) : 0;
    if (outsideClip(bounds, s.clip, reach, s.stroke && s.transformed ? &s.toDevice : nullptr)) {
        s.result.reset();
        s.path = Path();
        return;
    }
    RasterScratch& scratch = rasterScratch();
    Outline& outline = scratch.outline;
    if (!convertPath(outline, p, s.stroke)) {
        s.result.reset();
        s.path = Path();
        return;
    }
    if (s.stroke) {
        if (!strokeOutline(outline, s.cap, s.join, s.width, s.miterLimit)) {
            s.result.reset();
            s.path = Path();
            return;
        }
        if (s.transformed) transformOutline(outline, s.toDevice);
    } else {
        outline.flags = s.fillRule == FillRule::EvenOdd ? kOutlineEvenOdd : 0;
    }
    scan(outline, scratch.pool, s.clip, s.result);
    s.path = Path();
}

} // namespace brix
