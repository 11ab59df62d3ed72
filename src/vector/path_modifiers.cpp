#include "vector/path_modifiers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vector/bezier.h"

namespace brix {
namespace {

// One contour as cubic segments (lines become cubics with their control
// points on their ends), with the closing line made explicit.
struct Contour {
    std::vector<Bezier> segments;
    bool closed = false;
};

std::vector<Contour> contoursOf(const Path& path)
{
    std::vector<Contour> contours;
    const PointF* pts = path.points();
    const PathElement* elements = path.elements();
    const size_t count = path.elementCount();
    PointF start, current;
    size_t pi = 0;
    Contour* contour = nullptr;
    // Segments of no extent (or only rounding's) carry no direction: left out.
    const auto add = [&](const Bezier& b) {
        const float tolerance = 1e-4f * (1 + std::fabs(b.x1) + std::fabs(b.y1));
        const auto near = [&](PointF p) { return std::fabs(p.x - b.x1) + std::fabs(p.y - b.y1) <= tolerance; };
        if (contour && !(near(b.pt2()) && near(b.pt3()) && near(b.pt4()))) contour->segments.push_back(b);
    };
    const auto closeContour = [&]() {
        if (!contour) return;
        add(Bezier::fromPoints(current, current, start, start));
        contour->closed = true;
        current = start;
    };
    for (size_t i = 0; i < count; ++i) {
        switch (elements[i]) {
        case PathElement::MoveTo:
            start = current = pts[pi++];
            contours.emplace_back();
            contour = &contours.back();
            break;
        case PathElement::LineTo: {
            const PointF p = pts[pi++];
            add(Bezier::fromPoints(current, current, p, p));
            current = p;
            break;
        }
        case PathElement::CubicTo: {
            const PointF c1 = pts[pi], c2 = pts[pi + 1], e = pts[pi + 2];
            pi += 3;
            add(Bezier::fromPoints(current, c1, c2, e));
            current = e;
            break;
        }
        case PathElement::Close:
            closeContour();
            contour = nullptr;
            break;
        }
    }
    return contours;
}

PointF normalized(PointF v)
{
    const float l = std::sqrt(v.x * v.x + v.y * v.y);
    return l > 1e-12f ? v * (1.0f / l) : PointF(0, 0);
}

// Direction of travel at t, from nearby points so that control points lying
// on the ends do not leave it undefined.
PointF directionAt(const Bezier& b, float t)
{
    const float t0 = std::max(t - 1e-3f, 0.0f), t1 = std::min(t + 1e-3f, 1.0f);
    PointF d = normalized(b.pointAt(t1) - b.pointAt(t0));
    if (d == PointF(0, 0)) d = normalized(b.pt4() - b.pt1());
    return d;
}

// Twice the signed area of the contour's control polygon: its orientation.
float signedArea(const Contour& c)
{
    float area = 0;
    for (const Bezier& b : c.segments) area += b.x1 * b.y4 - b.x4 * b.y1;
    return area;
}

} // namespace

Path puckerBloat(const Path& path, float amount)
{
    if (!std::isfinite(amount)) return path;
    const float k = amount / 100.0f;
    Path out;
    for (const Contour& c : contoursOf(path)) {
        if (c.segments.empty()) continue;
        // Vertices move towards the middle of their bounding box (not their
        // mean, which drifts towards wherever vertices crowd): the authoring
        // tool's own pictures of uneven shapes agree only with this.
        PointF low = c.segments.front().pt1(), high = low;
        const auto include = [&](PointF p) {
            low = PointF(std::min(low.x, p.x), std::min(low.y, p.y));
            high = PointF(std::max(high.x, p.x), std::max(high.y, p.y));
        };
        for (const Bezier& b : c.segments) include(b.pt4());
        const PointF centre = (low + high) * 0.5f;
        const auto vertex = [&](PointF p) { return p + (centre - p) * k; };
        const auto tangent = [&](PointF p) { return p - (centre - p) * k; };
        out.moveTo(vertex(c.segments.front().pt1()));
        for (const Bezier& b : c.segments) out.cubicTo(tangent(b.pt2()), tangent(b.pt3()), vertex(b.pt4()));
        if (c.closed) out.close();
    }
    return out;
}

namespace {

struct RidgePoint {
    PointF at, direction;
    float piece; // length of the pieces around the point
};

// The travel direction at a ridge point; a vertex (the first point of a
// segment that follows another) moves along the bisector of its two
// segments.
PointF ridgeDirection(const Contour& c, size_t segment, bool atVertex, float t)
{
    const PointF d = directionAt(c.segments[segment], t);
    if (!atVertex || (!c.closed && segment == 0)) return d;
    const Bezier& before = c.segments[segment == 0 ? c.segments.size() - 1 : segment - 1];
    const PointF bisector = normalized(directionAt(before, 1.0f) + d);
    return bisector != PointF(0, 0) ? bisector : d;
}

// The points the ridges of a contour pass through, before they move off it:
// each segment cut into pieces of equal length.
void ridgePointsOf(const Contour& c, size_t pieces, std::vector<RidgePoint>& points)
{
    points.clear();
    for (size_t s = 0; s < c.segments.size(); ++s) {
        const Bezier& b = c.segments[s];
        const float length = b.length();
        const float piece = length / float(pieces);
        for (size_t k = 0; k < pieces; ++k) {
            const float t = k == 0 ? 0.0f : b.tAtLength(length * float(k) / float(pieces), length);
            points.push_back({b.pointAt(t), ridgeDirection(c, s, k == 0, t), piece});
        }
    }
    if (!c.closed) {
        const Bezier& last = c.segments.back();
        points.push_back({last.pt4(), directionAt(last, 1.0f), last.length() / float(pieces)});
    }
}

// The ridges through the points, moved alternately to either side by size;
// outward is the side the second point moves to.
void addRidges(Path& out, const std::vector<RidgePoint>& points, bool closed, float size, float outward, bool smooth)
{
    const auto moved = [&](size_t i) {
        const RidgePoint& p = points[i];
        const float sign = (i % 2 == 0 ? -1.0f : 1.0f) * outward;
        return p.at + PointF(p.direction.y, -p.direction.x) * (size * sign);
    };
    out.moveTo(moved(0));
    const size_t n = points.size();
    const size_t steps = closed ? n : n - 1;
    for (size_t i = 1; i <= steps; ++i) {
        const size_t j = i % n;
        const PointF to = moved(j);
        if (!smooth) {
            // The closing line is the close itself.
            if (j != 0) out.lineTo(to);
            continue;
        }
        const RidgePoint& a = points[i - 1];
        const RidgePoint& b = points[j];
        const PointF from = moved(i - 1);
        out.cubicTo(from + a.direction * (a.piece * 0.5f), to - b.direction * (b.piece * 0.5f), to);
    }
    if (closed) out.close();
}

} // namespace

Path zigZag(const Path& path, float ridges, float size, bool smooth)
{
    if (!std::isfinite(ridges) || !std::isfinite(size)) return path;
    const std::vector<Contour> contours = contoursOf(path);
    size_t segments = 0;
    for (const Contour& c : contours) segments += c.segments.size();
    if (segments == 0) return path;
    const size_t pointsPerPiece = smooth ? 3 : 1;
    const size_t budgetPieces = std::max<size_t>(1, kMaxZigZagPoints / (segments * pointsPerPiece));
    const size_t pieces = std::min<size_t>(size_t(std::max(0.0f, std::min(ridges, 1e6f))) + 1, budgetPieces);

    Path out;
    std::vector<RidgePoint> points;
    for (const Contour& c : contours) {
        if (c.segments.empty()) continue;
        // Outward is to the left of travel for a clockwise contour in y-down
        // coordinates; the first point moves inwards.
        const float outward = signedArea(c) >= 0 ? 1.0f : -1.0f;
        ridgePointsOf(c, pieces, points);
        addRidges(out, points, c.closed, size, outward, smooth);
    }
    return out;
}

} // namespace brix
