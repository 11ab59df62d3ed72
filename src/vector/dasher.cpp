#include "vector/dasher.h"

#include <cmath>

#include "vector/bezier.h"

namespace brix {

namespace {

constexpr float kZero = 1e-6f;
// Pieces this short at the end of a segment are dropped.
constexpr float kMinPiece = 0.1f;

} // namespace

Dasher::Dasher(const float* list, size_t count)
    : mPattern(list), mPairCount(static_cast<uint32_t>(count / 2 > UINT32_MAX ? UINT32_MAX : count / 2))
{
    if (count & 1) mOffset = list[count - 1];
    // The same zero test as advance(): a pattern whose every dash is within
    // 1e-6 of zero counts as having no dashes, so advance() always finds an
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
    if (mInvalid || (mNoDashes && mNoGaps)) return path;
    if (mNoDashes || path.isEmpty()) return Path();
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
    } else if (mNoDashes || path.isEmpty()) {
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
        case PathElement::LineTo:
            line(pts[i]);
            i += 1;
            break;
        case PathElement::CubicTo:
            cubic(pts[i], pts[i + 1], pts[i + 2]);
            i += 3;
            break;
        case PathElement::Close:
            break;  // the closing edge is already a line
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
    if (std::fabs(mCurrentLength) <= kZero) advance();
}

void Dasher::advance()
{
    for (;;) {
        if (mInGap) {
            mInGap = false;
            mIndex = (mIndex + 1) % mPairCount;
            mCurrentLength = dash(mIndex);
        } else {
            mInGap = true;
            mCurrentLength = gap(mIndex);
        }
        if (std::fabs(mCurrentLength) > kZero) break;
    }
    mStartNewSegment = true;
}

void Dasher::line(PointF p)
{
    float len = approxDistance(mCurrentPoint, p);
    if (len <= mCurrentLength) {
        mCurrentLength -= len;
        if (!mInGap) emitLine(p);
    } else {
        while (len > mCurrentLength && !mFull) {
            const float u = approxDistance(mCurrentPoint, p);
            // u reaches 0 only through rounding at the very end of the line.
            const PointF q = u > 0 ? PointF(mCurrentPoint.x + mCurrentLength * (p.x - mCurrentPoint.x) / u,
                                            mCurrentPoint.y + mCurrentLength * (p.y - mCurrentPoint.y) / u)
                                   : mCurrentPoint;
            len -= mCurrentLength;
            if (!mInGap) emitLine(q);
            advance();
            mCurrentPoint = q;
        }
        if (len > kMinPiece) {
            mCurrentLength -= len;
            if (!mInGap) emitLine(p);
        }
    }
    if (mCurrentLength < kMinPiece) advance();
    mCurrentPoint = p;
}

void Dasher::cubic(PointF c1, PointF c2, PointF e)
{
    Bezier b = Bezier::fromPoints(mCurrentPoint, c1, c2, e);
    float len = b.length();
    if (len <= mCurrentLength) {
        mCurrentLength -= len;
        if (!mInGap) emitCubic(c1, c2, e);
    } else {
        while (len > mCurrentLength && !mFull) {
            len -= mCurrentLength;
            Bezier left, right;
            b.splitAtLength(mCurrentLength, &left, &right);
            if (!mInGap) emitCubic(left.pt2(), left.pt3(), left.pt4());
            advance();
            b = right;
            mCurrentPoint = b.pt1();
        }
        if (len > kMinPiece) {
            mCurrentLength -= len;
            if (!mInGap) emitCubic(b.pt2(), b.pt3(), b.pt4());
        }
    }
    if (mCurrentLength < kMinPiece) advance();
    mCurrentPoint = e;
}

void Dasher::beginPiece()
{
    if (mStartNewSegment) {
        mResult->moveTo(mCurrentPoint);
        mStartNewSegment = false;
    }
}

void Dasher::emitLine(PointF p)
{
    if (mFull) return;
    beginPiece();
    mResult->lineTo(p);
    mFull = mResult->pointCount() > kMaxOutputPoints;
}

void Dasher::emitCubic(PointF c1, PointF c2, PointF e)
{
    if (mFull) return;
    beginPiece();
    mResult->cubicTo(c1, c2, e);
    mFull = mResult->pointCount() > kMaxOutputPoints;
}

} // namespace brix
