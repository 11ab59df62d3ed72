#include "vector/path_boolean.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <clipper.hpp>

#include "vector/bezier.h"

namespace brix {
namespace {

namespace cl = ClipperLib;

// Integer units per device pixel, and the flattening tolerance in pixels.
constexpr double kScale = 256.0;
constexpr float kTolerance = 0.1f;
// Device coordinates are clamped to this magnitude (pixels) so that scaled
// values stay in the library's fast 64-bit range, offsets included.
constexpr float kMaxCoordinate = float(1 << 20);
constexpr int kMaxCurveSteps = 256;

cl::IntPoint toInt(PointF p)
{
    const auto clampOne = [](float v) {
        if (!(v == v)) return 0.0; // NaN
        return double(std::min(std::max(v, -kMaxCoordinate), kMaxCoordinate));
    };
    return cl::IntPoint(cl::cInt(std::llround(clampOne(p.x) * kScale)), cl::cInt(std::llround(clampOne(p.y) * kScale)));
}

// Segments a cubic needs for its flattening to stay within the tolerance.
int curveSteps(PointF p0, PointF p1, PointF p2, PointF p3)
{
    const float ax = p0.x - 2 * p1.x + p2.x, ay = p0.y - 2 * p1.y + p2.y;
    const float bx = p1.x - 2 * p2.x + p3.x, by = p1.y - 2 * p2.y + p3.y;
    const float d = std::sqrt(std::max(ax * ax + ay * ay, bx * bx + by * by));
    const float n = std::ceil(std::sqrt(0.75f * d / kTolerance));
    if (!(n >= 1)) return 1;
    return n > float(kMaxCurveSteps) ? kMaxCurveSteps : int(n);
}

// Appends the contours of a mapped outline as polygons, and whether each is
// closed to `closed` when given; false when the running vertex count passes
// the budget.
bool flatten(const MatrixPath& input, cl::Paths& out, size_t& vertices, std::vector<bool>* closed = nullptr)
{
    const Path& path = *input.path;
    const PointF* pts = path.points();
    const PathElement* elements = path.elements();
    const size_t count = path.elementCount();
    const Matrix* m = input.matrix;
    const auto map = [m](PointF p) { return m ? m->map(p) : p; };
    cl::Path* contour = nullptr;
    PointF current;
    size_t pi = 0;
    for (size_t i = 0; i < count; ++i) {
        switch (elements[i]) {
        case PathElement::MoveTo:
            current = map(pts[pi++]);
            out.emplace_back();
            if (closed) closed->push_back(false);
            contour = &out.back();
            contour->push_back(toInt(current));
            ++vertices;
            break;
        case PathElement::LineTo:
            current = map(pts[pi++]);
            if (contour) contour->push_back(toInt(current));
            ++vertices;
            break;
        case PathElement::CubicTo: {
            const PointF c1 = map(pts[pi]), c2 = map(pts[pi + 1]), e = map(pts[pi + 2]);
            pi += 3;
            const int steps = curveSteps(current, c1, c2, e);
            vertices += size_t(steps);
            if (vertices > kMaxBooleanVertices) return false;
            const Bezier b = Bezier::fromPoints(current, c1, c2, e);
            if (contour)
                for (int s = 1; s <= steps; ++s) contour->push_back(toInt(b.pointAt(float(s) / float(steps))));
            current = e;
            break;
        }
        case PathElement::Close:
            if (closed && !closed->empty()) closed->back() = true;
            break;
        }
        if (vertices > kMaxBooleanVertices) return false;
    }
    return true;
}

void toPath(const cl::Paths& polygons, Path& result)
{
    result.reset();
    size_t points = 0;
    for (const cl::Path& p : polygons) points += p.size();
    result.reserve(points, points + polygons.size());
    for (const cl::Path& p : polygons) {
        if (p.size() < 3) continue;
        for (size_t i = 0; i < p.size(); ++i) {
            const PointF q(float(double(p[i].X) / kScale), float(double(p[i].Y) / kScale));
            if (i == 0) result.moveTo(q);
            else result.lineTo(q);
        }
        result.close();
    }
}

cl::ClipType clipTypeOf(PathCombine op)
{
    switch (op) {
    case PathCombine::Difference: return cl::ctDifference;
    case PathCombine::Intersection: return cl::ctIntersection;
    case PathCombine::Xor: return cl::ctXor;
    default: return cl::ctUnion;
    }
}

} // namespace

bool combinePaths(const MatrixPath* inputs, size_t count, PathCombine op, Path& result)
{
    result.reset();
    if (op == PathCombine::Collect) {
        for (size_t i = 0; i < count; ++i) result.addPath(*inputs[i].path, inputs[i].matrix);
        return true;
    }
    size_t vertices = 0;
    cl::Paths accumulated;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
        cl::Paths operand;
        if (!flatten(inputs[i], operand, vertices)) return false;
        if (first) {
            // The starting shape is cleaned by its own fill rule.
            cl::Clipper clipper;
            clipper.AddPaths(operand, cl::ptSubject, true);
            clipper.Execute(cl::ctUnion, accumulated, cl::pftNonZero, cl::pftNonZero);
            first = false;
            continue;
        }
        cl::Clipper clipper;
        clipper.AddPaths(accumulated, cl::ptSubject, true);
        clipper.AddPaths(operand, cl::ptClip, true);
        cl::Paths next;
        clipper.Execute(clipTypeOf(op), next, cl::pftNonZero, cl::pftNonZero);
        accumulated.swap(next);
    }
    toPath(accumulated, result);
    return true;
}

bool offsetPath(const MatrixPath& input, float amount, JoinStyle join, float miterLimit, Path& result)
{
    result.reset();
    size_t vertices = 0;
    cl::Paths polygons;
    std::vector<bool> closed;
    if (!flatten(input, polygons, vertices, &closed)) return false;
    if (!(std::fabs(amount) > 0)) {
        toPath(polygons, result);
        return true;
    }
    const double delta = double(std::min(std::max(amount, -kMaxCoordinate), kMaxCoordinate)) * kScale;
    // Round corners get at most about a hundred points per full turn
    // however large the offset.
    const double arcTolerance = std::max(kTolerance * kScale, std::fabs(delta) * 5e-4);
    const cl::JoinType joinType = join == JoinStyle::Round   ? cl::jtRound
                                  : join == JoinStyle::Miter ? cl::jtMiter
                                                             : cl::jtSquare;
    cl::ClipperOffset offsetter(std::isfinite(miterLimit) && miterLimit > 1 ? double(miterLimit) : 1.0, arcTolerance);
    // Closed contours are made consistent first so that holes shrink as the
    // outer shape grows; an open one becomes the band around it, with round
    // ends when the corners are round.
    cl::Paths closedPolygons, cleaned;
    for (size_t i = 0; i < polygons.size(); ++i) {
        if (closed[i]) closedPolygons.push_back(polygons[i]);
        else offsetter.AddPath(polygons[i], joinType, join == JoinStyle::Round ? cl::etOpenRound : cl::etOpenButt);
    }
    {
        cl::Clipper clipper;
        clipper.AddPaths(closedPolygons, cl::ptSubject, true);
        clipper.Execute(cl::ctUnion, cleaned, cl::pftNonZero, cl::pftNonZero);
    }
    offsetter.AddPaths(cleaned, joinType, cl::etClosedPolygon);
    cl::Paths solution;
    offsetter.Execute(solution, delta);
    toPath(solution, result);
    return true;
}

} // namespace brix
