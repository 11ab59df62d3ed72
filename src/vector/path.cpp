/*
 * Keeps a path as parallel arrays of points and elements (move, line, cubic, close) in
 * reference-counted storage that copies share until one of them changes it. Every mutator first
 * calls writable() to get storage of its own, then ensureRoom() to make space; when memory or the
 * size limit runs out, the storage drops its contents and refuses further growth until reset().
 * The shape builders (arcs, ovals, rectangles, rounded rectangles, stars, polygons) only emit
 * moveTo, lineTo, cubicTo and close calls. Arcs use one cubic per quarter of the ellipse, trimmed
 * at their ends by parameters found with Newton steps. The length is cached in the shared storage
 * and recomputed only after a change.
 */
#include "vector/path.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/assert.h"
#include "base/saturate.h"
#include "vector/bezier.h"

namespace brix {

// Shared body of a path: points and elements grow separately, and each size never exceeds its
// capacity.
struct Path::Data : RefCounted<Path::Data> {
    PointF* points = nullptr;
    size_t pointSize = 0;
    size_t pointCapacity = 0;
    PathElement* elements = nullptr;
    size_t elementSize = 0;
    size_t elementCapacity = 0;
    // Number of MoveTo elements, counted by appendMove and summed by addPath.
    uint32_t segments = 0;
    // Target of close(): set only by appendMove, so it is the last move made on this path.
    PointF startPoint;
    // Cached result of length(), valid only while lengthDirty is false.
    float length = 0;
    bool lengthDirty = true;
    // Set by close(): the next line or cubic first inserts a move to the origin.
    bool newSegment = false;
    // Storage could not grow: the path stays empty until reset.
    bool failed = false;

    constexpr Data() = default;
    constexpr explicit Data(StaticInstance tag) : RefCounted(tag) {}
    ~Data()
    {
        std::free(points);
        std::free(elements);
    }
};

namespace {

constexpr float kEpsilon = 1e-6f;
// Handle length of each quarter-ellipse cubic, as a fraction of the half width or half height.
constexpr float kCircleK = 0.5522848f;
constexpr float kPi = 3.141592f;
// Far beyond any path this system builds (the rasteriser takes 32767 points),
// and small enough that byte counts cannot overflow.
constexpr size_t kMaxPoints = size_t(1) << 26;

using Data = Path::Data;

// The storage of every default path. It keeps one reference of its own so
// that its count never reaches zero and every mutation detaches from it
// first. Constant-initialised and never destroyed: paths in other static
// objects may let go of it at any point of the exit.
union EmptyData {
    Data data;
    constexpr EmptyData() : data(kStaticInstance) {}
    ~EmptyData() {}
};

// Function-local static, so it exists before any path that uses it; Path() and every moved-from
// path point here.
Data* emptyData()
{
    static EmptyData empty;
    return &empty.data;
}

// Grows to exactly `wanted` items; on failure the old array and capacity are left untouched, so
// the caller still owns and must free them.
template <class T>
bool growArray(T** array, size_t* capacity, size_t wanted)
{
    if (wanted <= *capacity) return true;
    void* grown = std::realloc(*array, wanted * sizeof(T));
    if (!grown) return false;
    *array = static_cast<T*>(grown);
    *capacity = wanted;
    return true;
}

// A copy of d's fields, with or without its contents; null when memory runs
// out.
RefPtr<Data> cloneData(const Data* d, bool withContents)
{
    RefPtr<Data> n = makeRef<Data>();
    if (!n) return nullptr;
    n->segments = d->segments;
    n->startPoint = d->startPoint;
    n->length = d->length;
    n->lengthDirty = d->lengthDirty;
    n->newSegment = d->newSegment;
    n->failed = d->failed;
    // An empty source needs no arrays. If either allocation fails, returning null drops n, and its
    // destructor frees whatever was allocated.
    if (withContents && d->elementSize) {
        if (!growArray(&n->points, &n->pointCapacity, d->pointSize) ||
            !growArray(&n->elements, &n->elementCapacity, d->elementSize))
            return nullptr;
        if (d->pointSize) std::memcpy(n->points, d->points, d->pointSize * sizeof(PointF));
        std::memcpy(n->elements, d->elements, d->elementSize * sizeof(PathElement));
        n->pointSize = d->pointSize;
        n->elementSize = d->elementSize;
    }
    return n;
}

// Point at `angle` radians on a circle around the origin; the star and polygon builders add the
// centre afterwards.
PointF onCircle(float radius, float angle) { return {radius * std::cos(angle), radius * std::sin(angle)}; }

} // namespace

Path::Path() : mData(emptyData()) {}

Path::Path(const Path& other) = default;

// The moved-from path is left on the empty storage, so it stays usable as an empty path.
Path::Path(Path&& other) noexcept : mData(std::move(other.mData)) { other.mData = RefPtr<Data>(emptyData()); }

Path& Path::operator=(const Path& other) = default;

Path& Path::operator=(Path&& other) noexcept
{
    if (this != &other) {
        mData = std::move(other.mData);
        other.mData = RefPtr<Data>(emptyData());
    }
    return *this;
}

Path::~Path() = default;

// Copy-on-write: storage with a single owner is returned as is; shared storage is cloned with its
// contents first. If the clone fails, this path falls back to the empty storage and returns null,
// so the call that asked makes no change and this path loses its contents, while other sharers
// keep theirs.
Data* Path::writable()
{
    if (mData->isExclusive()) return mData.get();
    mData = cloneData(mData.get(), true);
    if (!mData) {
        mData = RefPtr<Data>(emptyData());
        return nullptr;
    }
    return mData.get();
}

// Makes room for n more points and m more elements. On success the caller may write that many
// without further checks; on failure the storage is emptied and marked failed.
bool Path::ensureRoom(Data* d, size_t n, size_t m)
{
    if (d->failed) return false;
    const size_t needPoints = d->pointSize + n, needElements = d->elementSize + m;
    if (needPoints <= d->pointCapacity && needElements <= d->elementCapacity) return true;
    if (needPoints <= kMaxPoints && needElements <= kMaxPoints) {
        // Doubles with a minimum of 16 and a cap of kMaxPoints, unless the need is larger:
        // capacity 10 and need 13 give 20; capacity 0 and need 5 give 16.
        auto grown = [](size_t capacity, size_t need) {
            const size_t doubled = capacity * 2 < 16 ? 16 : capacity * 2;
            return need > doubled ? need : (doubled > kMaxPoints ? kMaxPoints : doubled);
        };
        if (growArray(&d->points, &d->pointCapacity, grown(d->pointCapacity, needPoints)) &&
            growArray(&d->elements, &d->elementCapacity, grown(d->elementCapacity, needElements)))
            return true;
    }
    // Reached past the limit or on a failed realloc; the first array may already have grown, and
    // both are freed. With elementSize 0 and lengthDirty false, length() returns 0.
    std::free(d->points);
    std::free(d->elements);
    d->points = nullptr;
    d->elements = nullptr;
    d->pointSize = d->pointCapacity = d->elementSize = d->elementCapacity = 0;
    d->segments = 0;
    d->length = 0;
    d->lengthDirty = false;
    d->failed = true;
    return false;
}

// The caller must have ensured room for one point and one element.
void Path::appendMove(Data* d, PointF p)
{
    d->newSegment = false;
    d->startPoint = p;
    d->points[d->pointSize++] = p;
    d->elements[d->elementSize++] = PathElement::MoveTo;
    d->segments += 1;
    d->lengthDirty = true;
}

void Path::moveTo(PointF p)
{
    Data* d = writable();
    if (!d || !ensureRoom(d, 1, 1)) return;
    appendMove(d, p);
}

// Room for two of each, because a pending new segment adds a move first.
void Path::lineTo(PointF p)
{
    Data* d = writable();
    if (!d || !ensureRoom(d, 2, 2)) return;
    // After a close the new segment starts at the origin, not at the closed one's start point.
    if (d->newSegment) appendMove(d, PointF());
    d->points[d->pointSize++] = p;
    d->elements[d->elementSize++] = PathElement::LineTo;
    d->lengthDirty = true;
}

void Path::cubicTo(PointF c1, PointF c2, PointF e)
{
    Data* d = writable();
    if (!d || !ensureRoom(d, 4, 2)) return;
    if (d->newSegment) appendMove(d, PointF());
    d->points[d->pointSize++] = c1;
    d->points[d->pointSize++] = c2;
    d->points[d->pointSize++] = e;
    d->elements[d->elementSize++] = PathElement::CubicTo;
    d->lengthDirty = true;
}

// Appends a line back to the start point when the last point is off by kEpsilon or more in either
// axis, then a Close element.
void Path::close()
{
    // Checked before writable() so that closing an empty path never detaches from shared storage.
    if (mData->elementSize == 0) return;
    Data* d = writable();
    if (!d || d->elementSize == 0) return;
    // Every element list starts with a move, which adds a point.
    BRIX_ASSERT(d->pointSize > 0);
    const PointF last = d->points[d->pointSize - 1];
    // lineTo goes through writable() again; d is exclusive by now, so the same storage is used. If
    // that line cannot be added, d is marked failed and the next ensureRoom stops the close.
    if (std::fabs(last.x - d->startPoint.x) >= kEpsilon || std::fabs(last.y - d->startPoint.y) >= kEpsilon)
        lineTo(d->startPoint);
    if (!ensureRoom(d, 0, 1)) return;
    d->elements[d->elementSize++] = PathElement::Close;
    // Makes the next line or cubic begin a new segment with an implicit move.
    d->newSegment = true;
    d->lengthDirty = true;
}

void Path::reset()
{
    Data* d = mData.get();
    // An empty, unfailed path has nothing to clear; this also leaves the shared empty storage
    // alone.
    if (d->elementSize == 0 && !d->failed) return;
    if (!d->isExclusive()) {
        // Shared: start from fresh storage instead of copying what is dropped.
        mData = cloneData(d, false);
        if (!mData) {
            mData = RefPtr<Data>(emptyData());
            return;
        }
        d = mData.get();
    }
    // Exclusive storage keeps its arrays and capacity for reuse; startPoint and newSegment are not
    // cleared.
    d->pointSize = d->elementSize = 0;
    d->segments = 0;
    d->length = 0;
    d->lengthDirty = false;
    d->failed = false;
}

// Grows capacity to the current sizes plus the given counts, exactly rather than by doubling;
// builders call it so that their later appends need no reallocation.
void Path::reserve(size_t pointCount, size_t elementCount)
{
    Data* d = writable();
    if (!d || d->failed) return;
    // Asking ensureRoom for more than kMaxPoints points fails its limit check and puts the path in
    // the failed state.
    if (pointCount > kMaxPoints || elementCount > kMaxPoints) {
        ensureRoom(d, kMaxPoints + 1, 0); // records the failure
        return;
    }
    const size_t needPoints = d->pointSize + pointCount, needElements = d->elementSize + elementCount;
    if (!growArray(&d->points, &d->pointCapacity, needPoints) ||
        !growArray(&d->elements, &d->elementCapacity, needElements))
        ensureRoom(d, kMaxPoints + 1, 0);
}

// Appends other's points and elements unchanged, mapped through matrix when given. Its moves stay
// moves, so its segments stay separate.
void Path::addPath(const Path& other, const Matrix* matrix)
{
    // Adding a path to itself: hold the source so that it survives the detach.
    const Path source(other);
    const Data* s = source.mData.get();
    if (s->elementSize == 0) return;
    Data* d = writable();
    // When other is this path, `source` holds a second reference, so writable() clones and s still
    // reads the old, unchanged storage.
    if (!d || !ensureRoom(d, s->pointSize, s->elementSize)) return;
    if (matrix) matrix->mapPoints(s->points, d->points + d->pointSize, s->pointSize);
    else std::memcpy(d->points + d->pointSize, s->points, s->pointSize * sizeof(PointF));
    std::memcpy(d->elements + d->elementSize, s->elements, s->elementSize * sizeof(PathElement));
    d->pointSize += s->pointSize;
    d->elementSize += s->elementSize;
    // startPoint and newSegment keep this path's values, so a following close() targets this
    // path's last own move.
    d->segments += s->segments;
    d->lengthDirty = true;
}

// Maps every point in place; control points too, which is exact for the matrices Matrix::mapPoints
// applies to cubics' control polygons.
void Path::transform(const Matrix& matrix)
{
    if (mData->elementSize == 0) return;
    Data* d = writable();
    if (!d) return;
    matrix.mapPoints(d->points, d->points, d->pointSize);
    d->lengthDirty = true;
}

// Const, yet it stores the result in the shared storage; every sharer holds the same contents, so
// the cached value holds for all of them.
float Path::length() const
{
    Data* d = mData.get();
    // The empty storage is shared by everyone and never written.
    if (!d->lengthDirty || d->elementSize == 0) return d->elementSize ? d->length : 0.0f;
    float total = 0;
    const PointF* pts = d->points;
    size_t i = 0;
    // i walks the points in step with the elements, so pts[i - 1] is always the end of the
    // previous element.
    for (size_t e = 0; e < d->elementSize; ++e) {
        // A segment with no point before it starts at the origin.
        const PointF prev = i > 0 ? pts[i - 1] : PointF();
        switch (d->elements[e]) {
        case PathElement::MoveTo: i += 1; break;
        case PathElement::LineTo:
            total += distance(prev, pts[i]);
            i += 1;
            break;
        case PathElement::CubicTo:
            // A cubic's length comes from Bezier; example: moveTo(0,0), lineTo(3,4) alone gives 5.
            total += Bezier::fromPoints(prev, pts[i], pts[i + 1], pts[i + 2]).length();
            i += 3;
            break;
        // Close adds nothing: close() already appended any line back to the start.
        case PathElement::Close: break;
        }
    }
    d->length = total;
    d->lengthDirty = false;
    return total;
}

uint32_t Path::segments() const { return mData->segments; }
bool Path::isEmpty() const { return mData->elementSize == 0; }
const PointF* Path::points() const { return mData->points; }
size_t Path::pointCount() const { return mData->pointSize; }

// An empty path gives the default box and true. A non-finite coordinate returns false with the box
// left at its default.
bool Path::pointBox(RectF& box) const
{
    const PointF* pts = points();
    const size_t n = pointCount();
    box = RectF();
    if (n == 0) return true;
    float left = pts[0].x, right = left, top = pts[0].y, bottom = top;
    for (size_t i = 0; i < n; ++i) {
        const float x = pts[i].x, y = pts[i].y;
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    box = RectF::fromEdges(left, top, right, bottom);
    return true;
}
const PathElement* Path::elements() const { return mData->elements; }
size_t Path::elementCount() const { return mData->elementSize; }
// The reference count of the storage, which counts every path sharing it.
int32_t Path::useCount() const { return mData->refCount(); }

// ---- Arcs -------------------------------------------------------------------

namespace {

// Parameter at which the quarter-circle cubic from 0 to 90 degrees reaches
// angle a (0 < a < 90): two Newton steps on x and two on y, averaged.
float tForArcAngle(float a)
{
    const float radians = a / 180.0f * kPi;
    const float c = std::cos(radians), s = std::sin(radians);
    // Starts from the linear guess a / 90, e.g. 0.333 for 30 degrees, then refines it on each
    // coordinate.
    float tc = a / 90.0f;
    for (int i = 0; i < 2; ++i)
        tc = tc - (tc * (tc * (tc * 0.3431456f - 1.3431456f)) + 1.0f - c) / (tc * (tc * 1.0294371f - 2.6862912f));
    float ts = tc;
    for (int i = 0; i < 2; ++i)
        ts = ts - (ts * (ts * (ts * -0.3431456f - 3.3137088f + 3.0f) + 1.6568544f) - s) /
                      (ts * (ts * -1.0294371f + 6.6274176f - 6.0f) + 1.6568544f);
    return (tc + ts) * 0.5f;
}

float parameterForAngle(float a)
{
    // Exact quadrant ends skip the Newton steps and give exact parameters.
    if (std::fabs(a) < kEpsilon) return 0.0f;
    if (std::fabs(a - 90.0f) < kEpsilon) return 1.0f;
    return tForArcAngle(a);
}

// Start and end points of an arc on the cubic approximation rather than the true ellipse, so that
// they match the curves arcCurves emits. With y down, 0 degrees is the right middle, 90 the top
// middle and 180 the left middle.
void ellipseCoords(const RectF& r, float angle, float sweep, PointF* start, PointF* end)
{
    if (r.empty()) {
        *start = *end = PointF();
        return;
    }
    const float w2 = r.width() * 0.5f, h2 = r.height() * 0.5f;
    const float angles[2] = {angle, angle + sweep};
    PointF* out[2] = {start, end};
    for (int k = 0; k < 2; ++k) {
        const float a = angles[k];
        // Wraps into [0, 360): -30 becomes 330.
        const float theta = a - std::floor(a / 360.0f) * 360.0f;
        const float u = theta / 90.0f;
        const int32_t q = toInt32(u);
        const float f = (u - float(q)) * 90.0f;
        float t = parameterForAngle(f);
        // Odd quadrants run the other way on their cubic, so the parameter is mirrored. Example
        // for 90 degrees: q 1, f 0, t becomes 1, giving px 0 and py -1, the top middle.
        if (q & 1) t = 1.0f - t;
        const float mt = 1.0f - t;
        const float b0 = mt * mt * mt, b1 = 3 * t * mt * mt, b2 = 3 * t * t * mt, b3 = t * t * t;
        float px = b0 + b1 + b2 * kCircleK;
        float py = b3 + b2 + b1 * kCircleK;
        // Sign flips move the first-quadrant point into the quadrant q.
        if (q == 1 || q == 2) px = -px;
        if (q == 0 || q == 1) py = -py;
        *out[k] = {r.left + w2 + w2 * px, r.top + h2 + h2 * py};
    }
}

// An arc as a start point and at most five cubics.
struct ArcCurves {
    PointF start;
    // Three points per cubic (two controls and an end): up to five partial quadrants, or twelve
    // points for the four cubics of a full ellipse.
    PointF curve[15];
    int count = 0;
};

// 1: the whole ellipse, counter-clockwise through the top from P12; 2: the
// other way from P0; 0: a partial arc (a sweep past a full turn from
// elsewhere than 0 is clamped to one turn).
int fullEllipseDirection(float startAngle, float& sweep)
{
    // sweep is changed in place when it is clamped, and arcCurves goes on with the clamped value.
    if (sweep > 360.0f) {
        if (startAngle == 0.0f) return 1;
        sweep = 360.0f;
    } else if (sweep < -360.0f) {
        if (startAngle == 0.0f) return 2;
        sweep = -360.0f;
    } else if (startAngle == 0.0f) {
        if (std::fabs(sweep - 360.0f) < kEpsilon) return 1;
        if (std::fabs(sweep + 360.0f) < kEpsilon) return 2;
    }
    return 0;
}

// The quadrants an arc passes, in its direction (delta), and the curve
// parameters where it starts in the first and ends in the last.
struct ArcSpan {
    int64_t startSegment, endSegment;
    float t0, t1;
    int delta;
};

// Example: start 0, sweep 90 gives segments 0 and 1 with endT 0; the end snaps back to segment 0
// with endT 1, so the arc is the whole of quadrant 0 with t0 0 and t1 1. Start 0, sweep -90 turns
// into the whole of segment -1.
ArcSpan arcSpanOf(float startAngle, float sweep)
{
    // Segment numbers are 64-bit so that stepping past saturated values of
    // absurd angles stays defined.
    ArcSpan span;
    span.startSegment = toInt32(std::floor(startAngle / 90.0f));
    span.endSegment = toInt32(std::floor((startAngle + sweep) / 90.0f));
    float startT = (startAngle - 90.0f * float(span.startSegment)) / 90.0f;
    float endT = (startAngle + sweep - 90.0f * float(span.endSegment)) / 90.0f;
    span.delta = sweep > 0 ? 1 : -1;
    if (span.delta == -1) {
        startT = 1.0f - startT;
        endT = 1.0f - endT;
    }
    // A start at the very end of its quadrant begins at the start of the next one in the arc's
    // direction.
    if (std::fabs(startT - 1.0f) <= kEpsilon) {
        startT = 0.0f;
        span.startSegment += span.delta;
    }
    // An end at the very start of its quadrant ends at the end of the previous one, so no
    // zero-length cubic is added.
    if (std::fabs(endT) <= kEpsilon) {
        endT = 1.0f;
        span.endSegment -= span.delta;
    }
    span.t0 = parameterForAngle(90.0f * startT);
    span.t1 = parameterForAngle(90.0f * endT);
    return span;
}

// Quadrant i's cubic (P: the ellipse's 13 points) in the arc's direction,
// cut to the arc in its first and last quadrants.
Bezier arcQuadrant(const PointF* P, int64_t i, const ArcSpan& span)
{
    const bool splitAtStart = std::fabs(span.t0) > kEpsilon;
    const bool splitAtEnd = std::fabs(span.t1 - 1.0f) > kEpsilon;
    // Maps quadrant i to its run in P: i 0 uses P[9..12] (top to right), and i -1, whose low bits
    // are 3, uses P[0..3] (right to bottom). The points are reversed so the cubic runs in the
    // arc's direction.
    const int j = 3 * (3 - int(i & 3));
    Bezier b = span.delta == 1 ? Bezier::fromPoints(P[j + 3], P[j + 2], P[j + 1], P[j])
                               : Bezier::fromPoints(P[j], P[j + 1], P[j + 2], P[j + 3]);
    // A single-quadrant arc is cut on both sides at once; otherwise only the first quadrant loses
    // its start and the last loses its end.
    if (i == span.startSegment) {
        if (i == span.endSegment && splitAtEnd) b = b.onInterval(span.t0, span.t1);
        else if (splitAtStart) b = b.onInterval(span.t0, 1.0f);
    } else if (i == span.endSegment && splitAtEnd) {
        b = b.onInterval(0.0f, span.t1);
    }
    return b;
}

ArcCurves arcCurves(const RectF& r, float startAngle, float sweep)
{
    ArcCurves arc;
    if (r.empty()) return arc;

    const float x = r.left, y = r.top, w = r.width(), h = r.height();
    const float w2 = w * 0.5f, h2 = h * 0.5f, w2k = w2 * kCircleK, h2k = h2 * kCircleK;
    const float cx = x + w2, cy = y + h2;
    // Four quarter cubics sharing their ends: indices 0, 3, 6, 9 and 12 are the right, bottom,
    // left, top and right middles, so P[12] repeats P[0].
    const PointF P[13] = {
        {x + w, cy},   {x + w, cy + h2k}, {cx + w2k, y + h}, {cx, y + h},   {cx - w2k, y + h}, {x, cy + h2k}, {x, cy},
        {x, cy - h2k}, {cx - w2k, y},     {cx, y},           {cx + w2k, y}, {x + w, cy - h2k}, {x + w, cy},
    };

    const int full = fullEllipseDirection(startAngle, sweep);
    if (full) {
        arc.start = full == 1 ? P[12] : P[0];
        for (int i = 0; i < 12; ++i) arc.curve[i] = full == 1 ? P[11 - i] : P[i + 1];
        arc.count = 12;
        return arc;
    }

    const ArcSpan span = arcSpanOf(startAngle, sweep);
    const int64_t end = span.endSegment + span.delta;
    // The span collapsed, as with a zero sweep: at start 0 it becomes segments -1 to 0 with delta
    // -1, so end is -1, and the arc is only the start point P[0] with no curves.
    if (span.startSegment == end) {
        const int j = 3 * (3 - int(span.startSegment & 3));
        arc.start = span.delta == 1 ? P[j + 3] : P[j];
        return arc;
    }
    PointF endPoint;
    // The start comes from ellipseCoords, not from the first cubic, so it matches the end point
    // computed the same way.
    ellipseCoords(r, startAngle, sweep, &arc.start, &endPoint);
    // A start and end at the same parameter in one quadrant leave only the start point.
    if (span.startSegment == span.endSegment && std::fabs(span.t0 - span.t1) < kEpsilon) return arc;

    // A clamped sweep spans at most five quadrants; the bound also keeps
    // float noise of huge angles from running past the curve buffer.
    for (int64_t i = span.startSegment; i != end && arc.count < 15; i += span.delta) {
        const Bezier b = arcQuadrant(P, i, span);
        arc.curve[arc.count++] = b.pt2();
        arc.curve[arc.count++] = b.pt3();
        arc.curve[arc.count++] = b.pt4();
    }
    // The last end point is replaced so the arc stops exactly where ellipseCoords puts it.
    if (arc.count) arc.curve[arc.count - 1] = endPoint;
    return arc;
}

} // namespace

// A line joins the current point to the arc's start unless the path is empty or forceMoveTo asks
// for a new segment.
void Path::arcTo(const RectF& bounds, float startAngle, float sweepLength, bool forceMoveTo)
{
    const ArcCurves arc = arcCurves(bounds, startAngle, sweepLength);
    // One point for the move or line plus three per cubic; one element each.
    reserve(size_t(arc.count) + 1, size_t(arc.count) / 3 + 1);
    if (isEmpty() || forceMoveTo) moveTo(arc.start);
    else lineTo(arc.start);
    for (int i = 0; i + 2 < arc.count; i += 3) cubicTo(arc.curve[i], arc.curve[i + 1], arc.curve[i + 2]);
}

// ---- Closed shapes ----------------------------------------------------------

void Path::addOval(const RectF& r, PathDirection dir)
{
    // Four quarter cubics from the top middle, toward the right edge first when Clockwise. The
    // last end equals the start exactly, so close() adds no line.
    if (r.empty()) return;
    reserve(13, 6);
    const float w2 = r.width() * 0.5f, h2 = r.height() * 0.5f;
    const float cx = r.left + w2, cy = r.top + h2;
    const float w2k = w2 * kCircleK, h2k = h2 * kCircleK;
    const float left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    moveTo(cx, top);
    if (dir == PathDirection::Clockwise) {
        cubicTo({cx + w2k, top}, {right, cy - h2k}, {right, cy});
        cubicTo({right, cy + h2k}, {cx + w2k, bottom}, {cx, bottom});
        cubicTo({cx - w2k, bottom}, {left, cy + h2k}, {left, cy});
        cubicTo({left, cy - h2k}, {cx - w2k, top}, {cx, top});
    } else {
        cubicTo({cx - w2k, top}, {left, cy - h2k}, {left, cy});
        cubicTo({left, cy + h2k}, {cx - w2k, bottom}, {cx, bottom});
        cubicTo({cx + w2k, bottom}, {right, cy + h2k}, {right, cy});
        cubicTo({right, cy - h2k}, {cx + w2k, top}, {cx, top});
    }
    close();
}

void Path::addCircle(float cx, float cy, float radius, PathDirection dir)
{
    addOval(RectF(cx - radius, cy - radius, 2 * radius, 2 * radius), dir);
}

// Starts at the top-right corner; Clockwise runs down the right edge first. Only a rectangle with
// both sides under kEpsilon is skipped, so a zero-height one still adds a closed line.
void Path::addRect(const RectF& r, PathDirection dir)
{
    const float x = r.left, y = r.top, w = r.width(), h = r.height();
    if (std::fabs(w) < kEpsilon && std::fabs(h) < kEpsilon) return;
    // One move, three lines, the closing line and the close.
    reserve(5, 6);
    moveTo(x + w, y);
    if (dir == PathDirection::Clockwise) {
        lineTo(x + w, y + h);
        lineTo(x, y + h);
        lineTo(x, y);
    } else {
        lineTo(x, y);
        lineTo(x, y + h);
        lineTo(x + w, y + h);
    }
    close();
}

// Radii under kEpsilon on either axis give a plain rectangle. Corner boxes are capped at the
// rectangle's size: w 10 and rx 8 give rw 10.
void Path::addRoundRect(const RectF& r, float rx, float ry, PathDirection dir)
{
    if (std::fabs(rx) < kEpsilon || std::fabs(ry) < kEpsilon) {
        addRect(r, dir);
        return;
    }
    const float x = r.left, y = r.top, w = r.width(), h = r.height();
    float rw = 2 * rx, rh = 2 * ry;
    if (2 * rx > w) rw = w;
    if (2 * ry > h) rh = h;
    reserve(17, 10);
    // The straight sides are the lines arcTo draws to each corner arc's start; the first corner
    // arc starts at the right middle of its box.
    moveTo(x + w, y + rh / 2);
    const RectF tr(x + w - rw, y, rw, rh), tl(x, y, rw, rh);
    const RectF bl(x, y + h - rh, rw, rh), br(x + w - rw, y + h - rh, rw, rh);
    if (dir == PathDirection::Clockwise) {
        // Negative sweeps go from the right middle of each corner box through its bottom, each arc
        // one quadrant; the last ends at the starting point.
        arcTo(br, 0, -90, false);
        arcTo(bl, -90, -90, false);
        arcTo(tl, -180, -90, false);
        arcTo(tr, -270, -90, false);
    } else {
        arcTo(tr, 0, 90, false);
        arcTo(tl, 90, 90, false);
        arcTo(bl, 180, 90, false);
        arcTo(br, 270, 90, false);
    }
    close();
}

// A single radius for both axes, capped at half the width and half the height.
void Path::addRoundRect(const RectF& r, float roundness, PathDirection dir)
{
    if (2 * roundness > r.width()) roundness = r.width() / 2;
    if (2 * roundness > r.height()) roundness = r.height() / 2;
    addRoundRect(r, roundness, roundness, dir);
}

namespace {

// The corners of one kind of a star: their distance from the centre and
// their roundness (0 ... 1).
struct StarCorner {
    float radius, roundness;
};

// The handle of a rounded star corner at `at` (from the centre): across the
// radius, as long as the corner's radius and roundness and the number of
// points make it.
PointF starHandle(PointF at, StarCorner corner, float points, float sign)
{
    // The handle turns the direction of `at` by a quarter turn toward `sign`; its length grows
    // with the corner's radius and roundness and shrinks as the point count grows.
    const float angle = std::atan2(at.y, at.x) - 1.570796f * sign;
    return PointF(corner.radius * corner.roundness * 1.7081785f * std::cos(angle) / points,
                  corner.radius * corner.roundness * 1.7081785f * std::sin(angle) / points);
}

// A rounded star edge from corner `from` to corner `to` (relative to the
// centre); the partial point's edges have handles shortened by `scale`.
void roundedStarEdge(Path& path, PointF from, StarCorner fromCorner, PointF to, StarCorner toCorner, float points,
                     float sign, float scale, PointF centre)
{
    // The first control leaves `from` against its handle, the second reaches `to` along its own;
    // all are relative to the centre until offset at the end.
    PointF cp1 = starHandle(from, fromCorner, points, sign);
    PointF cp2 = starHandle(to, toCorner, points, sign);
    if (scale != 1.0f) {
        cp1 *= scale;
        cp2 *= scale;
    }
    path.cubicTo(from - cp1 + centre, to + cp2 + centre, to + centre);
}

// A star being drawn: its two kinds of corner and how its angle steps. A
// fractional point count leaves a partial point, drawn first and last at a
// radius between the inner and outer ones.
struct StarShape {
    StarCorner inner, outer;
    float points, sign;
    float anglePerPoint, halfAngle;
    float partial, partialRadius;
    PointF centre;
    bool rounded;
};

// The first vertex, at the partial point's radius where there is one; moves
// the angle on to the next vertex.
PointF starStart(StarShape& star, float& angle)
{
    // With a partial point, e.g. 5.5 points, partial 0.5 puts the first vertex halfway between the
    // inner and outer radius.
    if (std::fabs(star.partial) >= kEpsilon) {
        angle += star.halfAngle * (1.0f - star.partial) * star.sign;
        star.partialRadius = star.inner.radius + star.partial * (star.outer.radius - star.inner.radius);
        const PointF first = onCircle(star.partialRadius, angle);
        angle += star.anglePerPoint * star.partial * 0.5f * star.sign;
        return first;
    }
    const PointF first = onCircle(star.outer.radius, angle);
    angle += star.halfAngle * star.sign;
    return first;
}

// Vertex i of n: its radius, and the angle to the next one.
float starRadius(const StarShape& star, int i, int n, bool longSide)
{
    // The last vertex repeats the partial point's radius so the outline returns to its first
    // vertex.
    if (std::fabs(star.partialRadius) > kEpsilon && i == n - 1) return star.partialRadius;
    return longSide ? star.outer.radius : star.inner.radius;
}

float starAngleStep(const StarShape& star, int i, int n)
{
    // The step after the second-to-last vertex is the partial point's half width, landing the last
    // vertex at the partial point's angle.
    if (std::fabs(star.partialRadius) > kEpsilon && i == n - 2) return star.anglePerPoint * star.partial * 0.5f;
    return star.halfAngle;
}

// The edge from the previous vertex to vertex i of n.
void addStarEdge(Path& path, const StarShape& star, int i, int n, PointF prev, PointF vertex, bool longSide)
{
    // Vertices with longSide set lie on the outer radius, so their edge runs from an inner corner
    // to an outer one.
    if (!star.rounded) {
        path.lineTo(vertex + star.centre);
        return;
    }
    // The first and last edges meet the partial point, so their handles are scaled down by the
    // partial fraction.
    const bool partialEdge = std::fabs(star.partial) > kEpsilon && (i == 0 || i == n - 1);
    roundedStarEdge(path, prev, longSide ? star.inner : star.outer, vertex, longSide ? star.outer : star.inner,
                    star.points, star.sign, partialEdge ? star.partial : 1.0f, star.centre);
}

} // namespace

void Path::addPolystar(float points, float innerRadius, float outerRadius, float innerRoundness, float outerRoundness,
                       float startAngle, float cx, float cy, PathDirection dir)
{
    // Rejects NaN (it fails the comparison), infinities and counts below one; above 1024 the count
    // is capped.
    if (!(std::fabs(points) <= FLT_MAX) || points < 1) return;
    if (points > 1024) points = 1024;
    StarShape star;
    star.centre = PointF(cx, cy);
    // Start angle 0 puts the first vertex at (0, -radius) from the centre, i.e. above it when y
    // points down.
    float currentAngle = (startAngle - 90.0f) * kPi / 180.0f;
    star.points = points;
    star.anglePerPoint = 6.283184f / points;
    star.halfAngle = star.anglePerPoint * 0.5f;
    star.partial = points - std::floor(points);
    star.partialRadius = 0;
    // Two vertices per point, rounding a partial point up: 5.5 gives 12.
    const int n = toInt32(std::ceil(points) * 2);
    star.sign = dir == PathDirection::Clockwise ? 1.0f : -1.0f;
    star.inner = StarCorner{innerRadius, innerRoundness / 100.0f};
    star.outer = StarCorner{outerRadius, outerRoundness / 100.0f};
    // Roundness is taken in percent and divided by 100; either corner kind being rounded makes
    // every edge a cubic.
    star.rounded = std::fabs(star.inner.roundness) > kEpsilon || std::fabs(star.outer.roundness) > kEpsilon;

    const PointF first = starStart(star, currentAngle);
    // Three points per cubic, or one per line, plus room for the move and a closing line.
    reserve(star.rounded ? size_t(n) * 3 + 2 : size_t(n) + 2, size_t(n) + 3);
    moveTo(first + star.centre);

    PointF prev = first;
    bool longSide = false;
    for (int i = 0; i < n; ++i) {
        const PointF vertex = onCircle(starRadius(star, i, n, longSide), currentAngle);
        addStarEdge(*this, star, i, n, prev, vertex, longSide);
        prev = vertex;
        longSide = !longSide;
        currentAngle += starAngleStep(star, i, n) * star.sign;
    }
    close();
}

void Path::addPolygon(float points, float radius, float roundness, float startAngle, float cx, float cy,
                      PathDirection dir)
{
    if (!(std::fabs(points) <= FLT_MAX) || points < 1) return;
    // The fractional part of points is dropped, so 5.7 draws a pentagon.
    int count = toInt32(std::floor(points));
    float anglePerPoint = 6.283184f / std::floor(points);
    if (points > 1024) {
        count = 1024;
        anglePerPoint = 0.006135922f;
    }
    const PointF centre(cx, cy);
    float currentAngle = (startAngle - 90.0f) * kPi / 180.0f;
    const float sign = dir == PathDirection::Clockwise ? 1.0f : -1.0f;
    roundness /= 100.0f;

    const PointF first = onCircle(radius, currentAngle);
    currentAngle += anglePerPoint * sign;
    const bool rounded = std::fabs(roundness) > kEpsilon;
    // After count steps the last vertex lands back on the first one, so close() adds at most a
    // short line.
    reserve(rounded ? size_t(count) * 3 + 2 : size_t(count) + 2, size_t(count) + 3);
    moveTo(first + centre);

    PointF prev = first;
    for (int i = 0; i < count; ++i) {
        const PointF vertex = onCircle(radius, currentAngle);
        if (rounded) {
            const float cp1Angle = std::atan2(prev.y, prev.x) - 1.570796f * sign;
            const float cp2Angle = std::atan2(vertex.y, vertex.x) - 1.570796f * sign;
            // Both handles have the same length, a quarter of radius times roundness,
            // perpendicular to each vertex's radius.
            const float l = radius * roundness * 0.25f;
            cubicTo(prev - PointF(std::cos(cp1Angle), std::sin(cp1Angle)) * l + centre,
                    vertex + PointF(std::cos(cp2Angle), std::sin(cp2Angle)) * l + centre, vertex + centre);
        } else {
            lineTo(vertex + centre);
        }
        prev = vertex;
        currentAngle += anglePerPoint * sign;
    }
    close();
}

} // namespace brix
