#include "vector/path_corners.h"

#include <algorithm>
#include <cmath>

namespace brix {

namespace {

constexpr float kEpsilon = 1e-4f;
// Handle length of a cubic approximating a quarter circle, as a share of
// the radius.
constexpr float kKappa = 0.5522848f;

bool near(PointF a, PointF b) { return std::fabs(a.x - b.x) < kEpsilon && std::fabs(a.y - b.y) < kEpsilon; }

float distance(PointF a, PointF b) { return std::hypot(b.x - a.x, b.y - a.y); }

PointF towards(PointF from, PointF to, float share) { return from + (to - from) * share; }

struct Segment {
    PointF start, c1, c2, end;
    bool straight = true;
};

// Reads the segments of one contour in order, with the closing line a closed
// contour implies when it does not end where it starts.
class SegmentReader {
public:
    SegmentReader(const Path& path, size_t element, size_t point) : mPath(path), mElement(element), mPoint(point)
    {
        mStart = mPen = path.points()[point];
        ++mElement;
        ++mPoint;
    }

    PointF start() const { return mStart; }

    // The next segment; straight segments without length (a closing line
    // over a rounding error) are passed over, so that they hide no corner.
    bool next(Segment& s)
    {
        while (read(s)) {
            if (!s.straight || !near(s.start, s.end)) return true;
        }
        return false;
    }

private:
    bool read(Segment& s)
    {
        const PathElement* e = mPath.elements();
        const PointF* p = mPath.points();
        const size_t points = mPath.pointCount();
        if (mElement < mPath.elementCount() && e[mElement] == PathElement::LineTo && mPoint < points) {
            s = Segment{mPen, mPen, p[mPoint], p[mPoint], true};
            ++mPoint;
        } else if (mElement < mPath.elementCount() && e[mElement] == PathElement::CubicTo && mPoint + 2 < points) {
            s = Segment{mPen, p[mPoint], p[mPoint + 1], p[mPoint + 2], false};
            s.straight = near(s.c1, s.start) && near(s.c2, s.end);
            mPoint += 3;
        } else if (!mClosingDone && closed() && !near(mPen, mStart)) {
            s = Segment{mPen, mPen, mStart, mStart, true};
            mClosingDone = true;
            mPen = mStart;
            return true;
        } else {
            return false;
        }
        ++mElement;
        mPen = s.end;
        return true;
    }

public:
    bool closed() const
    {
        size_t i = mElement;
        while (i < mPath.elementCount() &&
               (mPath.elements()[i] == PathElement::LineTo || mPath.elements()[i] == PathElement::CubicTo))
            ++i;
        return i < mPath.elementCount() && mPath.elements()[i] == PathElement::Close;
    }

    // Element and point indices just past this contour.
    size_t elementEnd() const
    {
        size_t i = mElement;
        if (i < mPath.elementCount() && mPath.elements()[i] == PathElement::Close) ++i;
        return i;
    }
    size_t pointEnd() const { return mPoint; }

private:
    const Path& mPath;
    size_t mElement, mPoint;
    PointF mStart, mPen;
    bool mClosingDone = false;
};

// The cut points of the corner where `in` ends and `out` starts; false when
// the corner stays sharp.
bool cornerCuts(const Segment& in, const Segment& out, float radius, PointF& a, PointF& b)
{
    if (!in.straight || !out.straight) return false;
    const float lengthIn = distance(in.start, in.end), lengthOut = distance(out.start, out.end);
    const float cut = std::min({radius, lengthIn / 2, lengthOut / 2});
    if (cut < kEpsilon) return false;
    a = towards(in.end, in.start, cut / lengthIn);
    b = towards(out.start, out.end, cut / lengthOut);
    return true;
}

void appendCorner(Path& out, PointF a, PointF corner, PointF b)
{
    out.cubicTo(towards(a, corner, kKappa), towards(b, corner, kKappa), b);
}

// Draws `s` from wherever the pen is (its start, or the cut after the
// corner before it) to `to` (its end, or the cut before the next corner).
void appendSegment(Path& out, const Segment& s, PointF to)
{
    if (s.straight) out.lineTo(to);
    else out.cubicTo(s.c1, s.c2, s.end);
}

void roundContour(SegmentReader& reader, float radius, Path& out)
{
    const bool closed = reader.closed();
    Segment first, current, next;
    if (!reader.next(first)) {
        out.moveTo(reader.start());
        if (closed) out.close();
        return;
    }
    // A closed contour's last segment meets its first at the start point.
    PointF startCutA, startCutB;
    bool startRounded = false;
    if (closed) {
        SegmentReader ahead = reader;
        Segment last = first, s;
        while (ahead.next(s)) last = s;
        startRounded = cornerCuts(last, first, radius, startCutA, startCutB);
    }
    out.moveTo(startRounded ? startCutB : first.start);
    current = first;
    for (;;) {
        const bool hasNext = reader.next(next);
        PointF a, b;
        if (hasNext) {
            const bool rounded = cornerCuts(current, next, radius, a, b);
            appendSegment(out, current, rounded ? a : current.end);
            if (rounded) appendCorner(out, a, current.end, b);
            current = next;
            continue;
        }
        appendSegment(out, current, startRounded ? startCutA : current.end);
        if (startRounded) appendCorner(out, startCutA, current.end, startCutB);
        break;
    }
    if (closed) out.close();
}

} // namespace

void roundCorners(const Path& in, float radius, Path& out)
{
    out.reset();
    if (!(radius > 0) || !std::isfinite(radius)) {
        out = in;
        return;
    }
    out.reserve(in.pointCount() * 2 + 1, in.elementCount() * 2 + 1);
    const PathElement* elements = in.elements();
    size_t e = 0, p = 0;
    while (e < in.elementCount()) {
        if (elements[e] != PathElement::MoveTo) {
            // A path always starts its contours with a move; anything else
            // is skipped element by element.
            p += elements[e] == PathElement::CubicTo ? 3 : elements[e] == PathElement::LineTo ? 1 : 0;
            ++e;
            continue;
        }
        if (p >= in.pointCount()) break;
        SegmentReader reader(in, e, p);
        roundContour(reader, radius, out);
        e = reader.elementEnd();
        p = reader.pointEnd();
    }
}

} // namespace brix
