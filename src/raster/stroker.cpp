/*
 * Builds the outline of a stroke from an Outline: each contour becomes two borders offset by the
 * radius, one on each side, with joins at corners and caps at open ends. parseOutline walks the
 * contours, and strokeContour sends each run of points to lineTo, conicTo or cubicTo. Those
 * methods keep the pen state in shared members (mCenter, mAngleIn, mLineLength, mFirstPoint), let
 * processCorner add joins, and append to mBorders. endSubPath caps or closes each contour. Calls
 * go set, then parseOutline, then getCounts, then exportTo, because exportTo writes only the
 * borders that counts() marked valid.
 */
#include "raster/stroker.h"

#include <cmath>
#include <cstdlib>
#include <new>

#include "base/saturate.h"

namespace brix {

using fixed::Angle;
using fixed::AnglePi;
using fixed::AnglePi2;
using fixed::Direction;
using fixed::Fixed;
using fixed::Vector;

namespace {

// Stroke points saturate at +-2^20 pixels (26.6), far outside any clip but
// small enough that sums of a few of them cannot overflow.
constexpr int64_t kMaxStrokeCoord = int64_t(1) << 26;

int32_t saturateCoord(int64_t v)
{
    return int32_t(v < -kMaxStrokeCoord ? -kMaxStrokeCoord : (v > kMaxStrokeCoord ? kMaxStrokeCoord : v));
}

// add saturates to the stroke range, while diff only clamps to int32_t, so the difference of two
// saturated points (at most 2^27) stays exact.
Vector add(Vector a, Vector b) { return Vector{saturateCoord(int64_t(a.x) + b.x), saturateCoord(int64_t(a.y) + b.y)}; }

Vector diff(Vector a, Vector b) { return Vector{clampToInt32(int64_t(a.x) - b.x), clampToInt32(int64_t(a.y) - b.y)}; }

// True for -1, 0 and 1, which is within one 26.6 unit; a leg or point this close is treated as
// degenerate.
bool isSmall(int64_t v) { return v > -2 && v < 2; }
bool isSmall(Vector d) { return isSmall(d.x) && isSmall(d.y); }

Angle atan2Of(Vector d) { return fixed::atan2(d.x, d.y); }

// Side 0 gives +a quarter turn and side 1 gives -a quarter turn, so border 0 lies to the left of
// the direction of travel and border 1 to the right.
Angle rotationOf(int side) { return AnglePi2 - side * AnglePi; }

// Used for border 1, whose offsets mirror those of border 0 through the centre line.
Vector negated(Vector v) { return Vector{-clampToInt32(int64_t(v.x)), -clampToInt32(int64_t(v.y))}; }

// Along curves, directions of travel are unit vectors rather than angles:
// deciding where to split and where to add a corner compares two directions
// through their dot product (the cosine of the turn between them), and the
// control points are offset along their sum; no trigonometry is needed.
Direction directionOf(Vector d)
{
    // Precondition: d is not zero, or this divides by zero; callers pass only legs that isSmall
    // rejected.
    const double x = d.x, y = d.y;
    const double inverse = 1.0 / std::sqrt(x * x + y * y);
    return Direction{x * inverse, y * inverse};
}

// Both are unit vectors, so the dot product is the cosine of the angle between them; 1 means no
// turn.
double cosineBetween(Direction a, Direction b) { return a.x * b.x + a.y * b.y; }

// Halfway between two directions; half a turn apart, a quarter turn to the
// left of the first.
Direction bisector(Direction a, Direction b)
{
    const double x = a.x + b.x, y = a.y + b.y;
    const double n2 = x * x + y * y;
    // For example, a = (1, 0) and b = (-1, 0) sum to zero, and the result is (0, 1).
    if (n2 < 1e-20) return Direction{-a.y, a.x};
    const double inverse = 1.0 / std::sqrt(n2);
    return Direction{x * inverse, y * inverse};
}

// Saturates: the magnitude of INT32_MIN is not representable.
int32_t absOf(int32_t v) { return v < 0 ? (v == INT32_MIN ? INT32_MAX : -v) : v; }

// Halves of one subdivision step, with 64-bit sums.
int32_t half(int64_t u, int64_t v) { return int32_t((u + v) >> 1); }
// These are the de Casteljau midpoints, with weights 1,2,1 over 4 for a conic and 1,3,3,1 over 8
// for a cubic. The shift rounds down, so eighth(0, 0, 0, 8) is 1 and quarter(0, 1, 0) is 0.
int32_t quarter(int64_t u, int64_t v, int64_t w) { return int32_t((u + 2 * v + w) >> 2); }
int32_t eighth(int64_t u, int64_t v, int64_t w, int64_t z) { return int32_t((u + 3 * v + 3 * w + z) >> 3); }

// base[0..2] = (end, control, start) becomes two arcs at base[0..2] and
// base[2..4]; the half nearer the start ends up on top (base[2..4]).
void splitConic(Vector* base)
{
    // The start is saved first because base[2] is overwritten below. For example, end (0,0),
    // control (4,4) and start (8,0) give base[1] = (2,2), base[2] = (4,2) and base[3] = (6,2).
    base[4] = base[2];
    const Vector p0 = base[0], p1 = base[1], p2 = base[4];
    base[3] = Vector{half(p1.x, p2.x), half(p1.y, p2.y)};
    base[2] = Vector{quarter(p0.x, p1.x, p2.x), quarter(p0.y, p1.y, p2.y)};
    base[1] = Vector{half(p0.x, p1.x), half(p0.y, p1.y)};
}

// base[0..3] = (end, control 2, control 1, start) becomes base[0..3] and
// base[3..6], the half nearer the start on top.
void splitCubic(Vector* base)
{
    // All four are read first because the writes below overlap base[1..3].
    const Vector a0 = base[0], a1 = base[1], a2 = base[2], a3 = base[3];
    base[6] = a3;
    base[5] = Vector{half(a2.x, a3.x), half(a2.y, a3.y)};
    base[4] = Vector{quarter(a1.x, a2.x, a3.x), quarter(a1.y, a2.y, a3.y)};
    base[3] = Vector{eighth(a0.x, a1.x, a2.x, a3.x), eighth(a0.y, a1.y, a2.y, a3.y)};
    base[2] = Vector{quarter(a0.x, a1.x, a2.x), quarter(a0.y, a1.y, a2.y)};
    base[1] = Vector{half(a0.x, a1.x), half(a0.y, a1.y)};
}

struct StrokerHolder {
    Stroker stroker;
};

// Tangent directions of a curve piece (stack order: end first); a degenerate
// leg takes its neighbour's direction, a point the incoming direction.
struct CurveDirections {
    Direction in, mid, out;
};

// d1 is the leg from the start to the control and d2 the leg from the control to the end. mid is
// set to in and only matters for cubics.
CurveDirections conicDirections(const Vector* a, Direction incoming)
{
    const Vector d1 = diff(a[1], a[2]), d2 = diff(a[0], a[1]);
    const bool small1 = isSmall(d1), small2 = isSmall(d2);
    Direction in, out;
    if (small1 && small2) {
        in = out = incoming;
    } else if (small1) {
        in = out = directionOf(d2);
    } else if (small2) {
        in = out = directionOf(d1);
    } else {
        in = directionOf(d1);
        out = directionOf(d2);
    }
    return CurveDirections{in, in, out};
}

CurveDirections cubicDirections(const Vector* a, Direction incoming)
{
    // d1, d2 and d3 are the legs start→c1, c1→c2 and c2→end, taken from the end-first stack.
    const Vector d1 = diff(a[2], a[3]), d2 = diff(a[1], a[2]), d3 = diff(a[0], a[1]);
    const bool s1 = isSmall(d1), s2 = isSmall(d2), s3 = isSmall(d3);
    Direction in, mid, out;
    if (s1 && s2 && s3) {
        in = mid = out = incoming;
    } else if (s1 && s2) {
        in = mid = out = directionOf(d3);
    } else if (s1 && s3) {
        in = mid = out = directionOf(d2);
    } else if (s1) {
        in = mid = directionOf(d2);
        out = directionOf(d3);
    } else if (s2 && s3) {
        in = mid = out = directionOf(d1);
    } else if (s2) {
        in = directionOf(d1);
        out = directionOf(d3);
        // Only the middle leg is degenerate, so mid splits the turn between in and out. Both
        // control offsets then share it.
        mid = bisector(in, out);
    } else if (s3) {
        in = directionOf(d1);
        mid = out = directionOf(d2);
    } else {
        in = directionOf(d1);
        mid = directionOf(d2);
        out = directionOf(d3);
    }
    return CurveDirections{in, mid, out};
}

// Only the low two bits give the point kind; higher tag bits are ignored.
int tagOf(const Outline& o, int32_t i) { return o.tags[i] & 3; }

// Divides with truncation toward zero: (-3 + 0) / 2 is -1, where half() would give -2. It is used
// for the on-curve points implied between consecutive conic controls.
Vector midpoint(Vector a, Vector b)
{
    return Vector{int32_t((int64_t(a.x) + b.x) / 2), int32_t((int64_t(a.y) + b.y) / 2)};
}

} // namespace

Stroker& rasterStroker()
{
    // Each thread gets its own stroker. reset() keeps the border arrays, so their capacity is
    // reused from one outline to the next.
    static thread_local StrokerHolder holder;
    return holder.stroker;
}

// --- borders ---

StrokeBorder::~StrokeBorder()
{
    // Both arrays come from realloc, so free is their matching release.
    std::free(points);
    std::free(tags);
}

void StrokeBorder::reset()
{
    // Only the counters and flags are cleared; points, tags and capacity stay for reuse.
    count = 0;
    start = -1;
    movable = false;
    valid = false;
    failed = false;
}

bool StrokeBorder::reserve(uint32_t extra)
{
    if (failed) return false;
    // The sum is 64-bit so count + extra cannot wrap.
    const uint64_t needed = uint64_t(count) + extra;
    if (needed <= capacity) return true;
    // Capping at INT32_MAX / 2 points keeps count convertible to int32_t in counts(). Once failed
    // is set, every later reserve returns false until reset().
    if (needed > uint64_t(INT32_MAX / 2)) {
        failed = true;
        return false;
    }
    uint64_t grown = capacity;
    while (grown < needed) grown += grown / 2 + 16;
    // needed is already at most the cap, so the clamped size is still enough.
    if (grown > uint64_t(INT32_MAX / 2)) grown = INT32_MAX / 2;
    void* p = std::realloc(points, size_t(grown) * sizeof(Vector));
    if (!p) {
        failed = true;
        return false;
    }
    points = static_cast<Vector*>(p);
    // capacity is updated only after both arrays have grown. A failure of the tags array leaves
    // the old capacity and marks the border failed.
    void* t = std::realloc(tags, size_t(grown));
    if (!t) {
        failed = true;
        return false;
    }
    tags = static_cast<uint8_t*>(t);
    capacity = uint32_t(grown);
    return true;
}

void StrokeBorder::append(Vector p, uint8_t tag)
{
    if (!reserve(1)) return;
    // Stored points are saturated to the stroke range, as add() results are.
    points[count] = Vector{saturateCoord(p.x), saturateCoord(p.y)};
    tags[count] = tag;
    ++count;
}

void StrokeBorder::appendReversed(const StrokeBorder& other, uint32_t from)
{
    if (other.failed) {
        failed = true;
        return;
    }
    // Nothing is appended when from is at or past other's end. A failed reserve sets failed on
    // this border.
    if (from >= other.count || !reserve(other.count - from)) return;
    // i-- > from visits count-1 down to from; with count 5 and from 2 that is 4, 3, 2.
    for (uint32_t i = other.count; i-- > from;) {
        points[count] = other.points[i];
        // The marks of other's contour are cleared so that the copied points stay inside this
        // border's current contour, which close() marks.
        tags[count] = uint8_t(other.tags[i] & ~(BorderTagBegin | BorderTagEnd));
        ++count;
    }
}

void StrokeBorder::lineTo(Vector p, bool makeMovable)
{
    if (failed) return;
    // A movable last point is provisional, the offset end of a line segment. The next point
    // replaces it, which lets insideCorner pull it to the intersection of two offset lines.
    if (movable && count > 0) {
        points[count - 1] = Vector{saturateCoord(p.x), saturateCoord(p.y)};
    } else {
        // A point next to the last one of the same contour adds nothing,
        // but the first point of a contour is always added.
        if (int64_t(count) > start && count > 0 && isSmall(diff(points[count - 1], p))) return;
        append(p, BorderTagOn);
    }
    movable = makeMovable;
}

void StrokeBorder::conicTo(Vector control, Vector to)
{
    // The control gets tag 0, neither on nor cubic, which exportTo maps to OutlineTagConic.
    append(control, 0);
    append(to, BorderTagOn);
    movable = false;
}

void StrokeBorder::cubicTo(Vector c1, Vector c2, Vector to)
{
    append(c1, BorderTagCubic);
    append(c2, BorderTagCubic);
    append(to, BorderTagOn);
    movable = false;
}

void StrokeBorder::moveTo(Vector p)
{
    // An unfinished contour is closed unreversed before the new one starts.
    if (start >= 0) close(false);
    start = int32_t(count);
    movable = false;
    lineTo(p, false);
}

void StrokeBorder::close(bool reverse)
{
    // With no contour open, or after a failure, only the contour state is dropped.
    if (start < 0 || failed) {
        start = -1;
        movable = false;
        return;
    }
    const uint32_t s = uint32_t(start);
    // A contour of zero or one point is discarded by rewinding count to its start.
    if (count <= s + 1) {
        count = s;
    } else {
        // The last point carries the adjusted start position.
        --count;
        points[s] = points[count];
        tags[s] = tags[count];
        if (reverse) {
            // Points s+1 to count-1 are reversed and the first stays. With s = 0 and count = 5,
            // points 1↔4 and 2↔3 swap. Border 1 of a closed contour then runs against border 0, so
            // the ring between them gets a consistent non-zero winding.
            for (uint32_t lo = s + 1, hi = count - 1; lo < hi; ++lo, --hi) {
                const Vector p = points[lo];
                points[lo] = points[hi];
                points[hi] = p;
                const uint8_t t = tags[lo];
                tags[lo] = tags[hi];
                tags[hi] = t;
            }
        }
        // A one-point contour gets both marks on the same point and counts as one contour in
        // counts().
        tags[s] |= BorderTagBegin;
        tags[count - 1] |= BorderTagEnd;
    }
    start = -1;
    movable = false;
}

// Every point must lie inside a Begin…End span, and spans must not nest; any other arrangement
// returns false.
bool StrokeBorder::counts(int32_t& outPoints, int32_t& outContours)
{
    outPoints = outContours = 0;
    valid = false;
    if (failed) return false;
    int32_t contours = 0;
    bool inContour = false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t tag = tags[i];
        if (tag & BorderTagBegin) {
            if (inContour) return false;
            inContour = true;
        } else if (!inContour) {
            return false;
        }
        if (tag & BorderTagEnd) {
            inContour = false;
            ++contours;
        }
    }
    if (inContour) return false;
    outPoints = int32_t(count);
    outContours = contours;
    valid = true;
    return true;
}

// --- stroker ---

void Stroker::set(int32_t radius, int32_t cap, int32_t join, Fixed miterLimit)
{
    mRadius = radius;
    mCap = cap;
    mJoin = mSavedJoin = join;
    // The miter limit is raised to at least 1.0 in 16.16.
    mMiterLimit = miterLimit < 0x10000 ? 0x10000 : miterLimit;
    mBorders[0].reset();
    mBorders[1].reset();
}

void Stroker::beginSubPath(Vector to, bool open)
{
    // While mFirstPoint is true the borders have no contour for this sub-path. The first segment
    // that draws anything calls subpathStart.
    mFirstPoint = true;
    mCenter = to;
    mSubpathOpen = open;
    mSubpathStart = to;
    mAngleIn = 0;
    // turnsBack runs for bevel and miter joins, and for round joins only on open contours with
    // butt caps.
    mHandleWideStrokes = mJoin != StrokeJoinRound || (open && mCap == StrokeCapButt);
}

void Stroker::subpathStart(Angle startAngle, int32_t lineLength)
{
    // The offset is a quarter turn left of the start direction: border 0 gets +d and border 1 gets
    // -d.
    const Vector d = fixed::fromPolar(mRadius, startAngle + AnglePi2);
    mBorders[0].moveTo(add(mCenter, d));
    mBorders[1].moveTo(add(mCenter, Vector{-d.x, -d.y}));
    mSubpathAngle = startAngle;
    // The angle and length are kept for the closing join, or the start cap, in endSubPath.
    mSubpathLineLength = lineLength;
    mFirstPoint = false;
}

void Stroker::lineTo(Vector to)
{
    const Vector delta = diff(to, mCenter);
    // Only an exactly zero move is dropped; a one-unit line is still stroked.
    if (delta.x == 0 && delta.y == 0) return;
    const int32_t lineLength = fixed::length(delta);
    const Angle angle = atan2Of(delta);
    const Vector offset = fixed::fromPolar(mRadius, angle + AnglePi2);
    if (mFirstPoint) {
        subpathStart(angle, lineLength);
    } else {
        mAngleOut = angle;
        processCorner(lineLength);
    }
    // The ends are movable so that the next corner can slide them to the inside intersection.
    mBorders[0].lineTo(add(to, offset), true);
    mBorders[1].lineTo(add(to, negated(offset)), true);
    mAngleIn = angle;
    mCenter = to;
    // insideCorner compares mLineLength, the incoming segment's length, with the intersection's
    // reach.
    mLineLength = lineLength;
}

void Stroker::processCorner(int32_t lineLength)
{
    const Angle turn = fixed::angleDiff(mAngleIn, mAngleOut);
    if (turn == 0) return;
    // A negative turn puts the inside of the corner on border 1; otherwise it is on border 0.
    const int inside = turn < 0 ? 1 : 0;
    insideCorner(inside, lineLength);
    outsideCorner(1 - inside, lineLength);
}

void Stroker::insideCorner(int side, int32_t lineLength)
{
    StrokeBorder& border = mBorders[side];
    const Angle rotate = rotationOf(side);
    const Angle theta = fixed::angleDiff(mAngleIn, mAngleOut) / 2;
    bool intersect = false;
    Vector sigma;
    // An intersection is tried only when the previous point can still move, the new segment has a
    // length (0 means a curve), and the half turn is within the bound.
    if (border.movable && lineLength != 0 && theta <= 0x59C000 && theta >= -0x59C000) {
        sigma = fixed::unit(theta);
        // minLength = radius·tan θ is how far along each segment the two offset lines meet. Both
        // segments must be at least that long, or the meeting point would fall past one of them.
        const int32_t minLength = absOf(fixed::mulDiv(mRadius, sigma.y, sigma.x));
        intersect = minLength != 0 && mLineLength >= minLength && lineLength >= minLength;
    }
    Vector point;
    if (intersect) {
        // The meeting point lies radius / cos θ out along the bisector of the two directions.
        point = add(fixed::fromPolar(fixed::divFix(mRadius, sigma.x), mAngleIn + theta + rotate), mCenter);
    } else {
        // Without an intersection the border steps to the start of the next offset line, and the
        // previous point is pinned.
        point = add(fixed::fromPolar(mRadius, mAngleOut + rotate), mCenter);
        border.movable = false;
    }
    border.lineTo(point, false);
}

void Stroker::outsideCorner(int side, int32_t lineLength)
{
    StrokeBorder& border = mBorders[side];
    if (mJoin == StrokeJoinRound) {
        arc(side);
        return;
    }
    const Angle rotate = rotationOf(side);
    const Vector bevelPoint = add(fixed::fromPolar(mRadius, mAngleOut + rotate), mCenter);
    if (mJoin == StrokeJoinBevel) {
        border.movable = false;
        border.lineTo(bevelPoint, false);
        return;
    }
    Angle theta = fixed::angleDiff(mAngleIn, mAngleOut) / 2;
    // When the path doubles back, the half turn is a quarter turn with no sign; the sign is chosen
    // from the side so the miter points outward.
    if (theta == AnglePi2) theta = -rotate;
    const Angle phi = mAngleIn + theta + rotate;
    // sigma = limit·(cos θ, sin θ), so sigma.x ≥ 1.0 means the miter length radius / cos θ is
    // within limit·radius. For example, a limit of 2 and θ of 45° give 1.414, so a full miter
    // 1.414·radius long.
    const Vector sigma = fixed::fromPolar(mMiterLimit, theta);
    // The variable miter also takes a full miter for a nearly zero half turn, where sigma.y is
    // near zero and the clipped branch would divide by it.
    if (sigma.x >= 0x10000 || (mJoin == StrokeJoinMiterVariable && absOf(theta) <= 57)) {
        const int32_t length = fixed::mulDiv(mRadius, mMiterLimit, sigma.x);
        border.lineTo(add(fixed::fromPolar(length, phi), mCenter), false);
        // A zero lineLength means the join leads into a curve, so the bevel point is added where
        // the next piece starts.
        if (lineLength == 0) border.lineTo(bevelPoint, false);
    } else if (mJoin != StrokeJoinMiterVariable) {
        border.movable = false;
        border.lineTo(bevelPoint, false);
    } else {
        // Clipped miter: cut the corner square to its direction at the limit.
        Vector middle = fixed::fromPolar(fixed::mulFix(mRadius, mMiterLimit), phi);
        // coef = (1 - sigma.x) / sigma.y scales the perpendicular d, which reaches from the
        // clipped tip at limit·radius out to the two sides of the miter.
        const Fixed coef = fixed::divFix(0x10000 - sigma.x, sigma.y);
        const Vector d{fixed::mulFix(middle.y, coef), fixed::mulFix(-middle.x, coef)};
        middle = add(middle, mCenter);
        border.lineTo(add(middle, d), false);
        border.lineTo(add(middle, Vector{-d.x, -d.y}), false);
        if (lineLength == 0) border.lineTo(bevelPoint, false);
    }
}

void Stroker::arc(int side)
{
    StrokeBorder& border = mBorders[side];
    const Angle rotate = rotationOf(side);
    Angle total = fixed::angleDiff(mAngleIn, mAngleOut);
    // A half turn has no sign, so it is chosen from the side: -a half turn for side 0 and +a half
    // turn for side 1, so that the arc goes round the outside.
    if (total == AnglePi) total = -2 * rotate;
    const Angle startAngle = mAngleIn + rotate;
    int32_t n = 0;
    while (int64_t(absOf(total)) > int64_t(n) * AnglePi2) ++n;
    if (n == 0) {
        border.movable = false;
        return;
    }
    // coef = 4/3·tan(step/4) with step = total/n, the usual cubic approximation of a circular arc.
    Fixed coef = fixed::tan(total / (4 * n));
    coef += coef / 3;
    const Vector a0 = fixed::fromPolar(mRadius, startAngle);
    // The first control is the arc's start point pushed along the tangent, which is the radius
    // vector turned a quarter turn left.
    Vector a1 = add(Vector{fixed::mulFix(-a0.y, coef), fixed::mulFix(a0.x, coef)}, a0);
    a1 = add(a1, mCenter);
    for (int32_t i = 1; i <= n; ++i) {
        Vector a3 = fixed::fromPolar(mRadius, startAngle + Angle((int64_t(i) * total) / n));
        // The second control is the end point pushed back along its tangent.
        Vector a2{fixed::mulFix(a3.y, coef), fixed::mulFix(-a3.x, coef)};
        a3 = add(a3, mCenter);
        a2 = add(a2, a3);
        border.cubicTo(a1, a2, a3);
        // The next arc's first control is a2 reflected through a3, so the tangent stays continuous
        // across arcs.
        a1 = Vector{saturateCoord(2 * int64_t(a3.x) - a2.x), saturateCoord(2 * int64_t(a3.y) - a2.y)};
    }
    border.movable = false;
}

void Stroker::cap(Angle angle)
{
    // A round cap is a half-turn arc from angle to angle + a half turn. Caps write only to border
    // 0, which holds the whole open stroke once endSubPath has appended border 1.
    if (mCap == StrokeCapRound) {
        mAngleIn = angle;
        mAngleOut = angle + AnglePi;
        arc(0);
        return;
    }
    const Vector m = fixed::fromPolar(mRadius, angle);
    const Vector middle = mCap == StrokeCapSquare ? add(mCenter, m) : mCenter;
    // d is on the left of middle and the second point mirrors it through middle. A butt cap sits
    // at the centre; a square cap is pushed a radius further out.
    const Vector d = add(middle, Vector{-m.y, m.x});
    mBorders[0].lineTo(d, false);
    mBorders[0].lineTo(Vector{saturateCoord(2 * int64_t(middle.x) - d.x), saturateCoord(2 * int64_t(middle.y) - d.y)},
                       false);
}

void Stroker::roundCornerAt(Vector center, Angle angle)
{
    // Corners inside a curve are always round. Passing lineLength 0 stops insideCorner from
    // looking for an intersection, and the join chosen in set() is restored afterwards.
    mCenter = center;
    mAngleOut = angle;
    mJoin = StrokeJoinRound;
    processCorner(0);
    mJoin = mSavedJoin;
}

bool Stroker::turnsBack(StrokeBorder& border, Vector arcStart, Vector arcEnd, Vector end, Vector& start,
                        Vector& corner) const
{
    // If the border's chord (start→end) points more than a quarter turn away from the centre
    // curve's chord, the offset has turned back on itself.
    if (!mHandleWideStrokes || border.count == 0) return false;
    start = border.points[border.count - 1];
    if (fixed::withinQuarterTurn(diff(arcEnd, arcStart), diff(end, start))) return false;
    const Angle alpha1 = atan2Of(diff(end, start));
    const Angle beta = atan2Of(diff(arcStart, start));
    const Angle gamma = atan2Of(diff(arcEnd, end));
    const int32_t blen = fixed::length(diff(end, start));
    const int32_t sinA = absOf(fixed::sin(alpha1 - gamma));
    const int32_t sinB = absOf(fixed::sin(beta - gamma));
    // By the law of sines, alen is the distance from start along beta to where that line meets the
    // line through end at angle gamma.
    const int32_t alen = fixed::mulDiv(blen, sinA, sinB);
    corner = add(fixed::fromPolar(alen, beta), start);
    return true;
}

void Stroker::joinCurvePiece(bool& firstPiece, Vector pieceStart, Direction incoming, Direction in,
                             double toleranceCosine)
{
    if (firstPiece) {
        firstPiece = false;
        // The first piece either starts the sub-path or makes the join with the previous segment,
        // with lineLength 0.
        const Angle inAngle = fixed::angleOf(in.x, in.y);
        if (mFirstPoint) {
            subpathStart(inAngle, 0);
        } else {
            mAngleOut = inAngle;
            processCorner(0);
        }
    } else if (cosineBetween(incoming, in) < toleranceCosine) {
        roundCornerAt(pieceStart, fixed::angleOf(in.x, in.y));
    }
}

namespace {

// The offset of a control point of a piece, on the left border: out along
// the bisector of the legs around it, by the radius stretched for the half
// turn between them (1 / cos of it, where |from + to| = 2 cos). The cosine is
// rounded to 16.16 and the stretched radius to a whole 26.6 unit before it is
// turned, as they always were: control points that move by a unit can change
// how the rasteriser flattens the curve.
Vector controlOffset(Direction from, Direction to, int32_t radius)
{
    // n = |from + to| = 2·cos(half turn), so n·0x8000 is that cosine in 16.16. Equal directions
    // give n = 2, a distance of exactly radius, and an offset of radius to the left of them. A
    // right angle gives n ≈ 1.414 and a distance of about 1.414·radius.
    const double x = from.x + to.x, y = from.y + to.y;
    const double n2 = x * x + y * y;
    // Half a turn apart: the stretch is unbounded, straight back from `from`.
    if (n2 < 1e-20) return Vector{fixed::nearest(-from.x * INT32_MAX), fixed::nearest(-from.y * INT32_MAX)};
    const double n = std::sqrt(n2);
    const double distance = fixed::divFix(radius, fixed::nearest(n * 0x8000));
    // (-y, x) / n is the left normal of the bisector.
    return Vector{fixed::nearest(-y / n * distance), fixed::nearest(x / n * distance)};
}

// A conic (one control) or a cubic (two, the one nearer the start first),
// drawn forwards or, reversed, back from the end.
void addCurve(StrokeBorder& border, int degree, const Vector* controls, Vector to, bool reversed)
{
    // A reversed cubic swaps its controls because it is walked from its end; a conic's single
    // control needs no swap.
    if (degree == 2) border.conicTo(controls[0], to);
    else if (reversed) border.cubicTo(controls[1], controls[0], to);
    else border.cubicTo(controls[0], controls[1], to);
}

} // namespace

void Stroker::strokePiece(const Vector* a, int degree, Direction in, Direction mid, Direction out, Angle outAngle)
{
    // Offsets on the left border (side 0); the right border's are their
    // negatives.
    Vector offsets[2];
    offsets[0] = controlOffset(in, degree == 2 ? out : mid, mRadius);
    if (degree == 3) offsets[1] = controlOffset(mid, out, mRadius);
    // The end point is turned from the angle (on its grid) as the points of
    // lines and joins are, so that it meets them exactly.
    const Vector endOffset = fixed::fromPolar(mRadius, outAngle + AnglePi2);
    for (int side = 0; side < 2; ++side) {
        StrokeBorder& border = mBorders[side];
        Vector controls[2];
        for (int k = 0; k < degree - 1; ++k)
            controls[k] = add(side == 0 ? offsets[k] : negated(offsets[k]), a[degree - 1 - k]);
        const Vector end = add(side == 0 ? endOffset : negated(endOffset), a[0]);
        Vector start, corner;
        // a[degree] is the piece's start and a[0] its end, so this compares the centre chord with
        // the border's chord.
        if (turnsBack(border, a[degree], a[0], end, start, corner)) {
            border.movable = false;
            // The border goes to the corner and to end, then walks the curve backwards to start
            // and returns to end. This loop round the negative sector replaces the reversed
            // offset.
            border.lineTo(corner, false);
            border.lineTo(end, false);
            addCurve(border, degree, controls, start, true);
            border.lineTo(end, false);
            continue;
        }
        addCurve(border, degree, controls, end, false);
    }
}

void Stroker::endCurve(Vector to)
{
    // mLineLength is 0 so that the next line's inside corner does not try an intersection with the
    // curve's offset.
    mCenter = to;
    mLineLength = 0;
}

namespace {

// How a curve is cut into pieces flat enough to offset. Pieces sit on a
// stack, end point first; splitting one pushes its half nearer the start.
struct ConicPieces {
    static constexpr int kDegree = 2;
    static constexpr int kLimit = 30;
    // Splitting stops at arcIndex kLimit, so the highest stack index touched is 32 here and 36 for
    // cubics, both below kStackSize.
    static constexpr int kStackSize = 2 * 16 + 2 + 2;
    static constexpr double kJoinToleranceCosine = 0.9914448613738104; // cos(7.5 degrees)
    static CurveDirections directions(const Vector* a, Direction incoming) { return conicDirections(a, incoming); }
    // Turning by 30 degrees or more.
    static bool tooBent(const CurveDirections& g) { return cosineBetween(g.in, g.out) <= 0.8660254037844387; }
    static void split(Vector* a) { splitConic(a); }
};

struct CubicPieces {
    static constexpr int kDegree = 3;
    static constexpr int kLimit = 32;
    static constexpr int kStackSize = 3 * 16 + 4 + 3;
    static constexpr double kJoinToleranceCosine = 0.9951847266721969; // cos(5.625 degrees)
    static CurveDirections directions(const Vector* a, Direction incoming) { return cubicDirections(a, incoming); }
    // Either leg turning by 22.5 degrees or more.
    static bool tooBent(const CurveDirections& g)
    {
        constexpr double kCosine = 0.9238795325112867;
        return cosineBetween(g.in, g.mid) <= kCosine || cosineBetween(g.mid, g.out) <= kCosine;
    }
    static void split(Vector* a) { splitCubic(a); }
};

} // namespace

template <class Pieces>
void Stroker::strokeCurve(Vector* stack, Vector to)
{
    // The stack top is at arcIndex. A split pushes the start half above the current piece, and a
    // stroked piece pops kDegree points, so pieces are stroked from the curve's start toward its
    // end.
    constexpr int kDegree = Pieces::kDegree;
    int arcIndex = 0;
    bool firstPiece = true;
    Direction incoming = fixed::direction(mAngleIn);
    while (arcIndex >= 0) {
        Vector* a = stack + arcIndex;
        const CurveDirections d = Pieces::directions(a, incoming);
        // A piece is split until it is flat enough or the depth limit is reached; past the limit,
        // bent pieces are stroked anyway.
        if (arcIndex < Pieces::kLimit && Pieces::tooBent(d)) {
            // Before the sub-path has started, mAngleIn holds no real direction. The curve's own
            // start direction is used instead, for degenerate pieces and for the first join.
            if (mFirstPoint) incoming = d.in;
            Pieces::split(a);
            arcIndex += kDegree;
            continue;
        }
        joinCurvePiece(firstPiece, a[kDegree], incoming, d.in, Pieces::kJoinToleranceCosine);
        // The piece's out angle becomes the pen direction; strokePiece turns the end offset from
        // it, and the next join starts from it.
        mAngleIn = fixed::angleOf(d.out.x, d.out.y);
        strokePiece(a, kDegree, d.in, d.mid, d.out, mAngleIn);
        arcIndex -= kDegree;
        incoming = d.out;
    }
    endCurve(to);
}

void Stroker::conicTo(Vector control, Vector to)
{
    // A curve whose points all lie within one unit moves the pen without drawing, unlike a short
    // line.
    if (isSmall(diff(mCenter, control)) && isSmall(diff(control, to))) {
        mCenter = to;
        return;
    }
    Vector stack[ConicPieces::kStackSize];
    stack[0] = to;
    stack[1] = control;
    stack[2] = mCenter;
    strokeCurve<ConicPieces>(stack, to);
}

void Stroker::cubicTo(Vector control1, Vector control2, Vector to)
{
    if (isSmall(diff(mCenter, control1)) && isSmall(diff(control1, control2)) && isSmall(diff(control2, to))) {
        mCenter = to;
        return;
    }
    Vector stack[CubicPieces::kStackSize];
    stack[0] = to;
    stack[1] = control2;
    stack[2] = control1;
    stack[3] = mCenter;
    strokeCurve<CubicPieces>(stack, to);
}

void Stroker::dot(Vector at, Angle angle)
{
    // A butt cap ends exactly at the point: nothing to draw.
    if (mCap == StrokeCapButt) return;
    // An open sub-path with no segment: subpathStart puts one point on each border, and endSubPath
    // adds a cap facing angle and one facing back. Round caps make a full circle of two half arcs.
    beginSubPath(at, true);
    subpathStart(angle, 0);
    mAngleIn = angle;
    endSubPath();
}

void Stroker::endSubPath()
{
    if (mSubpathOpen) {
        StrokeBorder& right = mBorders[0];
        StrokeBorder& left = mBorders[1];
        // The cap at the end joins border 0 to border 1 across the end of the stroke.
        cap(mAngleIn);
        // Border 1 is walked back onto border 0 so that one contour goes
        // round the whole open stroke.
        if (left.start >= 0) {
            right.appendReversed(left, uint32_t(left.start));
            // Border 1's contour is left empty; the next moveTo or close on it then discards it.
            left.count = uint32_t(left.start);
        }
        right.movable = false;
        left.movable = false;
        // The start cap is drawn from the sub-path's start, facing back along its first direction.
        mCenter = mSubpathStart;
        cap(mSubpathAngle + AnglePi);
        right.close(false);
        return;
    }
    // A closed contour draws its closing line if needed, then makes the join between the last
    // direction and the first, reusing the first segment's length for the intersection test.
    if (mCenter != mSubpathStart) lineTo(mSubpathStart);
    mAngleOut = mSubpathAngle;
    const Angle turn = fixed::angleDiff(mAngleIn, mAngleOut);
    if (turn != 0) {
        const int inside = turn < 0 ? 1 : 0;
        insideCorner(inside, mSubpathLineLength);
        outsideCorner(1 - inside, mSubpathLineLength);
    }
    mBorders[0].close(false);
    mBorders[1].close(true);
}

Stroker::Segments Stroker::strokeConics(const Outline& o, int32_t& i, int32_t limit, Vector contourStart)
{
    // c holds the pending control. Consecutive controls imply an on-curve point at their midpoint.
    Vector c = o.points[i++];
    for (;;) {
        // Running past limit closes the contour with a last conic to its start.
        if (i > limit) {
            conicTo(c, contourStart);
            return Segments::Closed;
        }
        const int next = tagOf(o, i);
        if (next == OutlineTagOn) {
            conicTo(c, o.points[i++]);
            return Segments::More;
        }
        // A cubic tag right after a conic control makes the contour invalid.
        if (next != OutlineTagConic) return Segments::Invalid;
        conicTo(c, midpoint(c, o.points[i]));
        c = o.points[i++];
    }
}

Stroker::Segments Stroker::strokeCubic(const Outline& o, int32_t& i, int32_t limit, Vector contourStart)
{
    // A cubic needs two cubic-tagged controls in a row within the contour.
    if (tagOf(o, i) != OutlineTagCubic || i + 1 > limit || tagOf(o, i + 1) != OutlineTagCubic) {
        return Segments::Invalid;
    }
    const Vector c1 = o.points[i], c2 = o.points[i + 1];
    i += 2;
    // When no end point is left after the two controls, the cubic closes to the contour's start.
    if (i > limit) {
        cubicTo(c1, c2, contourStart);
        return Segments::Closed;
    }
    cubicTo(c1, c2, o.points[i++]);
    return Segments::More;
}

int32_t Stroker::strokeContour(const Outline& o, int32_t contour, int32_t first, int32_t last)
{
    // A contour is open only when the flags array exists and covers this index; otherwise it is
    // closed.
    const bool open = o.contourOpen && uint32_t(contour) < o.contourCapacity && o.contourOpen[contour] != 0;
    const int firstTag = tagOf(o, first);
    if (firstTag != OutlineTagOn && firstTag != OutlineTagConic) return -2;
    Vector start = o.points[first];
    int32_t limit = last;
    int32_t i = first + 1;
    // For example, points [C0, P1, C2] with C2 off the curve start at midpoint(C0, C2), and C0 is
    // read as the first control. If the last point is on the curve, it is the start and is left
    // out of the walk.
    if (firstTag == OutlineTagConic) {
        // A contour that starts off the curve starts at its last point, or
        // between its last and first control points.
        if (tagOf(o, last) == OutlineTagOn) {
            start = o.points[last];
            --limit;
        } else {
            start = midpoint(o.points[first], o.points[last]);
        }
        i = first;
    }
    beginSubPath(start, open);
    Segments run = Segments::More;
    while (i <= limit && run == Segments::More) {
        const int tag = tagOf(o, i);
        if (tag == OutlineTagOn) {
            lineTo(o.points[i++]);
        } else if (tag == OutlineTagConic) {
            run = strokeConics(o, i, limit, start);
        } else {
            run = strokeCubic(o, i, limit, start);
        }
    }
    if (run == Segments::Invalid) return -2;
    // If every segment was degenerate, the sub-path never started and nothing is closed.
    if (!mFirstPoint) endSubPath();
    return 0;
}

int32_t Stroker::parseOutline(const Outline* outline)
{
    mBorders[0].reset();
    mBorders[1].reset();
    if (!outline) return -1;
    const Outline& o = *outline;
    // An empty outline is not an error, and the borders are already reset.
    if (o.pointCount <= 0 || o.contourCount <= 0) return 0;
    if (!o.points || !o.tags || !o.contourEnds) return -1;
    int32_t first = 0;
    for (int32_t n = 0; n < o.contourCount; ++n) {
        const int32_t last = o.contourEnds[n];
        if (last >= o.pointCount) return -2;
        // A one-point contour becomes a dot, facing its stored angle or 0.
        if (last == first) {
            const Angle angle = o.contourAngles && uint32_t(n) < o.contourCapacity ? o.contourAngles[n] : 0;
            dot(o.points[first], angle);
        }
        if (last > first && strokeContour(o, n, first, last) != 0) return -2;
        first = last + 1;
    }
    return 0;
}

void Stroker::getCounts(int32_t& points, int32_t& contours)
{
    int32_t p0, c0, p1, c1;
    const bool ok0 = mBorders[0].counts(p0, c0);
    const bool ok1 = mBorders[1].counts(p1, c1);
    // Both borders go out together or not at all.
    if (!ok0 || !ok1 || int64_t(p0) + p1 > INT32_MAX / 2) {
        // Both are marked invalid so exportTo appends nothing.
        mBorders[0].valid = mBorders[1].valid = false;
        points = contours = 0;
        return;
    }
    points = p0 + p1;
    contours = c0 + c1;
}

void Stroker::exportTo(Outline& outline) const
{
    for (const StrokeBorder& border : mBorders) {
        if (!border.valid) continue;
        for (uint32_t i = 0; i < border.count; ++i) {
            const uint8_t t = border.tags[i];
            // Border tags map back to outline tags: on, else cubic, else conic.
            const uint8_t tag = (t & BorderTagOn)      ? OutlineTagOn
                                : (t & BorderTagCubic) ? OutlineTagCubic
                                                       : OutlineTagConic;
            // Export stops at the first point or contour end the outline cannot take.
            if (!outline.appendPoint(border.points[i], tag)) return;
            if (t & BorderTagEnd) {
                if (uint32_t(outline.contourCount) >= outline.contourCapacity) return;
                outline.contourEnds[outline.contourCount++] = outline.pointCount - 1;
            }
        }
    }
}

} // namespace brix
