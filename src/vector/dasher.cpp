/*
 * Cuts each contour of a path into the dash pieces of a repeating (dash, gap) pattern and appends
 * them to an output path. walk() wraps each line or cubic in a Segment that carries its length,
 * and hands it to segment(), which spends the current dash or gap length against it; advance()
 * then steps to the next entry. move() restarts the pattern at each contour, applying the offset.
 * mResult points at the output only during walk(), mStartNewSegment decides whether a piece opens
 * with a moveTo, and mFull stops the walk once the output is too large.
 */
#include "vector/dasher.h"

#include <algorithm>
#include <cmath>

#include "vector/bezier.h"

namespace brix {

namespace {

// Lengths within this of zero count as zero, both in the constructor's pattern flags and in
// advance().
constexpr float kZero = 1e-6f;
// A dash or gap ending this close past a segment's end ends at the segment's
// end, so that rounding in the accumulated lengths neither loses a
// zero-length dash at a contour's end nor starts a sliver on the next
// segment.
constexpr double kEndTolerance = 1e-3;

} // namespace

// The segment being walked: a line (p0 to p1) or a cubic with its measure.
struct Dasher::Segment {
    PointF p0, p1;
    const Bezier* curve = nullptr;
    const CurveMeasure* measure = nullptr;
    double length = 0;

    // Only valid for cubics. At or past the end it yields exactly 1 rather than the measure's
    // lookup, so the last piece ends at the curve's true end.
    float tAt(double d) const { return d >= length ? 1.0f : measure->tAtLength(d); }
    PointF pointAt(double d) const
    {
        if (curve) return d >= length ? curve->pt4() : curve->pointAt(tAt(d));
        if (d >= length || !(length > 0)) return d > 0 ? p1 : p0;
        const double f = d / length;
        return PointF(float(p0.x + (double(p1.x) - p0.x) * f), float(p0.y + (double(p1.y) - p0.y) * f));
    }
    PointF directionAt(double d) const
    {
        if (curve) return measure->directionAt(tAt(d));
        if (!(length > 0)) return PointF(1, 0);
        return PointF(float((double(p1.x) - p0.x) / length), float((double(p1.y) - p0.y) / length));
    }
};

Dasher::Dasher(const float* list, size_t count, ZeroLengthDashes zeroLength)
    : mPattern(list),
      mPairCount(static_cast<uint32_t>(count / 2 > UINT32_MAX ? UINT32_MAX : count / 2)),
      mKeepZeroLength(zeroLength == ZeroLengthDashes::Dot)
{
    if (count & 1) mOffset = list[count - 1];
    // The same zero test as advance(): a pattern whose every gap is within
    // 1e-6 of zero counts as having no gaps, so advance() always finds an
    // entry to stop at.
    for (uint32_t i = 0; i < mPairCount; ++i) {
        const float d = dash(i), g = gap(i);
        if (!(d >= 0 && g >= 0 && std::isfinite(d) && std::isfinite(g))) mInvalid = true;
        if (std::fabs(d) > kZero) mNoDashes = false;
        if (std::fabs(g) > kZero) mNoGaps = false;
    }
}

Path Dasher::dashed(const Path& path)
{
    // Order matters: an invalid or all-zero pattern returns the path unchanged, no dashes with
    // dots dropped returns nothing, no gaps returns the whole path, and a non-finite length
    // returns nothing.
    if (mInvalid || (mNoDashes && mNoGaps)) return path;
    if ((mNoDashes && !mKeepZeroLength) || path.isEmpty()) return Path();
    if (mNoGaps) return path;
    if (!std::isfinite(path.length())) return Path();
    Path out;
    walk(path, out);
    return out;
}

void Dasher::dashedInto(const Path& path, Path& result)
{
    if (mInvalid) {
        result = path;
    } else if ((mNoDashes && (!mKeepZeroLength || mNoGaps)) || path.isEmpty()) {
        result.reset();
    } else if (mNoGaps) {
        result = path;
    } else if (!std::isfinite(path.length())) {
        result.reset();
    } else {
        result.reset();
        walk(path, result);
    }
}

void Dasher::walk(const Path& path, Path& out)
{
    mResult = &out;
    out.reserve(path.pointCount(), path.elementCount());
    mIndex = 0;
    mCurrentPoint = PointF();
    mCurrentLength = 0;
    mInGap = false;
    mStartNewSegment = true;
    mFull = false;

    const PointF* pts = path.points();
    const PathElement* elements = path.elements();
    size_t i = 0;
    for (size_t e = 0; e < path.elementCount() && !mFull; ++e) {
        switch (elements[e]) {
        case PathElement::MoveTo:
            move(pts[i]);
            i += 1;
            break;
        case PathElement::LineTo: {
            Segment s;
            s.p0 = mCurrentPoint;
            s.p1 = pts[i];
            s.length = std::hypot(double(s.p1.x) - s.p0.x, double(s.p1.y) - s.p0.y);
            segment(s);
            mCurrentPoint = pts[i];
            i += 1;
            break;
        }
        case PathElement::CubicTo: {
            // The curve and its measure live only for this element; the Segment points at them,
            // which holds because segment() is done before they leave scope.
            const Bezier curve = Bezier::fromPoints(mCurrentPoint, pts[i], pts[i + 1], pts[i + 2]);
            const CurveMeasure measure(curve);
            Segment s;
            s.p0 = curve.pt1();
            s.p1 = curve.pt4();
            s.curve = &curve;
            s.measure = &measure;
            s.length = measure.length();
            segment(s);
            mCurrentPoint = pts[i + 2];
            i += 3;
            break;
        }
        case PathElement::Close: break; // the closing edge is already a line
        }
    }
    mResult = nullptr;
}

void Dasher::move(PointF p)
{
    mInGap = false;
    mStartNewSegment = true;
    mCurrentPoint = p;
    mIndex = 0;
    if (std::fabs(mOffset) < kZero) {
        mCurrentLength = dash(0);
    } else {
        float total = 0;
        for (uint32_t i = 0; i < mPairCount; ++i) total += dash(i) + gap(i);
        // The offset is folded into one pattern period. For pattern (4, 2) and offset -1: total 6,
        // o becomes 5, passes the 4-long dash leaving 1, and lands in the gap with 1 left.
        float o = std::fmod(mOffset, total);
        if (o < 0) o += total;
        for (uint32_t i = 0; i < mPairCount; ++i) {
            if (o < dash(i)) {
                mIndex = i;
                mCurrentLength = dash(i) - o;
                mInGap = false;
                break;
            }
            o -= dash(i);
            if (o < gap(i)) {
                mIndex = i;
                mCurrentLength = gap(i) - o;
                mInGap = true;
                break;
            }
            o -= gap(i);
        }
    }
    // A zero-length first dash is drawn by the first segment, at its start.
    if (std::fabs(mCurrentLength) <= kZero && (mInGap || !mKeepZeroLength)) advance();
}

void Dasher::advance()
{
    // Alternates dash to gap and gap to next dash, wrapping the index, until an entry longer than
    // kZero; a kept zero-length dash also stops it. It ends because walk() runs only when some gap
    // exceeds kZero.
    for (;;) {
        if (mInGap) {
            mInGap = false;
            mIndex = (mIndex + 1) % mPairCount;
            mCurrentLength = dash(mIndex);
            if (mKeepZeroLength) break;
        } else {
            mInGap = true;
            mCurrentLength = gap(mIndex);
        }
        if (std::fabs(mCurrentLength) > kZero) break;
    }
    mStartNewSegment = true;
}

void Dasher::segment(const Segment& s)
{
    double pos = 0;
    while (!mFull) {
        const double rest = s.length - pos;
        // The current entry runs past this segment, so a dash draws the segment's rest and the
        // remainder carries over: for length 10, pos 7 and 5 left, 7 ... 10 is emitted and 2
        // carries on.
        if (mCurrentLength > rest + kEndTolerance) {
            // A dash begun within the tolerance of the end starts on the
            // next segment instead (or not at all at a contour's end).
            if (!mInGap && (rest > kEndTolerance || (rest > 0 && !mStartNewSegment))) emitPiece(s, pos, s.length);
            mCurrentLength -= rest;
            return;
        }
        const double end = std::min(pos + double(mCurrentLength), s.length);
        if (!mInGap) {
            if (std::fabs(mCurrentLength) > kZero) emitPiece(s, pos, end);
            else emitDot(s, pos);
        }
        pos = end;
        advance();
    }
}

void Dasher::emitPiece(const Segment& s, double from, double to)
{
    if (mFull) return;
    if (!s.curve) {
        beginPiece(s.pointAt(from));
        mResult->lineTo(s.pointAt(to));
    } else {
        // A piece starting at the segment's start uses t = 0 exactly, and one ending at t = 1
        // takes the curve's own end point, so consecutive pieces meet without rounding gaps.
        const float t0 = from > 0 ? s.tAt(from) : 0.0f, t1 = s.tAt(to);
        const Bezier piece = s.curve->onInterval(t0, t1);
        beginPiece(piece.pt1());
        mResult->cubicTo(piece.pt2(), piece.pt3(), t1 == 1.0f ? s.curve->pt4() : piece.pt4());
    }
    mFull = mResult->pointCount() > kMaxOutputPoints;
}

void Dasher::emitDot(const Segment& s, double at)
{
    if (mFull) return;
    // With h = 1/256, direction (1, 0) at (5, 5) gives a piece from (5 - 1/256, 5) to (5 + 1/256,
    // 5); the next piece then opens a new subpath.
    const PointF q = s.pointAt(at), d = s.directionAt(at);
    const float h = kDotLength / 2;
    mResult->moveTo(PointF(q.x - d.x * h, q.y - d.y * h));
    mResult->lineTo(PointF(q.x + d.x * h, q.y + d.y * h));
    mStartNewSegment = true;
    mFull = mResult->pointCount() > kMaxOutputPoints;
}

void Dasher::beginPiece(PointF start)
{
    // A dash continuing from the previous segment appends to the open subpath without a moveTo.
    if (mStartNewSegment) {
        mResult->moveTo(start);
        mStartNewSegment = false;
    }
}

} // namespace brix
