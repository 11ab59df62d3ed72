// A vector outline: drawing elements (move, line, cubic, close) with a
// parallel list of points, in shared copy-on-write storage so that paths pass
// between render items, the dasher, the trimmer and the rasteriser without
// copying. Also the shape builders (arcs, ovals, rectangles, rounded
// rectangles, stars and polygons).
//
// Storage allocation never throws: a path whose storage cannot grow becomes
// empty, and stays empty until it is reset.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/ref_ptr.h"
#include "vector/geometry.h"
#include "vector/matrix.h"

namespace brix {

enum class PathElement : uint8_t { MoveTo = 0, LineTo = 1, CubicTo = 2, Close = 3 };

// Winding of the closed shapes built by Path; only Clockwise (1) selects
// clockwise, every other value builds counter-clockwise.
enum class PathDirection : uint8_t { CounterClockwise = 0, Clockwise = 1 };

class Path {
public:
    Path();
    Path(const Path& other);
    Path(Path&& other) noexcept;
    Path& operator=(const Path& other);
    Path& operator=(Path&& other) noexcept;
    ~Path();

    void moveTo(PointF p);
    void moveTo(float x, float y) { moveTo(PointF(x, y)); }
    void lineTo(PointF p);
    void lineTo(float x, float y) { lineTo(PointF(x, y)); }
    void cubicTo(PointF c1, PointF c2, PointF e);
    void close();
    void reset();
    void reserve(size_t pointCount, size_t elementCount);

    // Appends other's contours, each point mapped by matrix when one is given.
    void addPath(const Path& other, const Matrix* matrix = nullptr);
    void transform(const Matrix& matrix);

    // Cached total arc length.
    float length() const;
    uint32_t segments() const;
    bool isEmpty() const;

    const PointF* points() const;
    size_t pointCount() const;
    // The box of the points (curves lie inside their control points): all
    // zero without points; false, the box unspecified, when a point is not
    // finite.
    bool pointBox(RectF& box) const;
    const PathElement* elements() const;
    size_t elementCount() const;

    void arcTo(const RectF& bounds, float startAngle, float sweepLength, bool forceMoveTo);
    void addOval(const RectF& rect, PathDirection dir = PathDirection::Clockwise);
    void addCircle(float cx, float cy, float radius, PathDirection dir = PathDirection::Clockwise);
    void addRect(const RectF& rect, PathDirection dir = PathDirection::Clockwise);
    void addRoundRect(const RectF& rect, float rx, float ry, PathDirection dir = PathDirection::Clockwise);
    void addRoundRect(const RectF& rect, float roundness, PathDirection dir = PathDirection::Clockwise);
    void addPolystar(float points, float innerRadius, float outerRadius, float innerRoundness, float outerRoundness,
                     float startAngle, float cx, float cy, PathDirection dir = PathDirection::Clockwise);
    void addPolygon(float points, float radius, float roundness, float startAngle, float cx, float cy,
                    PathDirection dir = PathDirection::Clockwise);

    // Storage identity, for holders that skip work when a path is unchanged.
    bool sharesStorageWith(const Path& other) const { return mData == other.mData; }
    // References to this path's storage (the shared empty storage holds one
    // of its own).
    int32_t useCount() const;

    struct Data;

private:
    // The storage, made unique first; nullptr when it cannot be (the path
    // is then empty).
    Data* writable();
    // Grows the arrays for n more points and m more elements; on failure the
    // path empties itself and refuses further appends until reset.
    bool ensureRoom(Data* d, size_t n, size_t m);
    void appendMove(Data* d, PointF p);

    RefPtr<Data> mData;
};

} // namespace brix
