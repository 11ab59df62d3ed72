// Points, sizes and rectangles in floating point and in integers.
#pragma once

#include <cstdint>

namespace brix {

// Componentwise float arithmetic; == compares exactly, so a NaN coordinate makes a point unequal
// to itself.
struct PointF {
    float x = 0, y = 0;

    constexpr PointF() = default;
    constexpr PointF(float px, float py) : x(px), y(py) {}

    constexpr PointF operator+(PointF o) const { return {x + o.x, y + o.y}; }
    constexpr PointF operator-(PointF o) const { return {x - o.x, y - o.y}; }
    // Scales both coordinates by one factor; there is no point-by-point product.
    constexpr PointF operator*(float s) const { return {x * s, y * s}; }
    // The compound forms change the point in place and return it for chaining.
    PointF& operator+=(PointF o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    PointF& operator-=(PointF o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    PointF& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    constexpr bool operator==(PointF o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(PointF o) const { return !(*this == o); }
};

struct Point {
    int32_t x = 0, y = 0;
    constexpr bool operator==(Point o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(Point o) const { return !(*this == o); }
};

struct SizeF {
    float width = 0, height = 0;
    constexpr bool operator==(SizeF o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(SizeF o) const { return !(*this == o); }
};

struct Size {
    int32_t width = 0, height = 0;
    constexpr bool operator==(Size o) const { return width == o.width && height == o.height; }
    constexpr bool operator!=(Size o) const { return !(*this == o); }
};

struct RectF {
    float left = 0, top = 0, right = 0, bottom = 0;

    constexpr RectF() = default;
    // From (x, y, width, height); the far edges are sums in float.
    constexpr RectF(float x, float y, float w, float h) : left(x), top(y), right(x + w), bottom(y + h) {}
    // Takes the four edges as given, with no width arithmetic.
    static constexpr RectF fromEdges(float l, float t, float r, float b)
    {
        RectF rc;
        rc.left = l;
        rc.top = t;
        rc.right = r;
        rc.bottom = b;
        return rc;
    }

    // Width and height are differences of edges, negative when the edges are crossed.
    constexpr float width() const { return right - left; }
    constexpr float height() const { return bottom - top; }
    // A rectangle with NaN edges is not empty.
    constexpr bool empty() const { return left >= right || top >= bottom; }
    // Midpoint as left plus half the width: (0, 0, 10, 4) gives (5, 2).
    constexpr PointF center() const { return {left + width() * 0.5f, top + height() * 0.5f}; }
    constexpr bool operator==(const RectF& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Right and bottom are exclusive.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;

    constexpr Rect() = default;
    // Edges from origin and size in int32_t: Rect(2, 3, 4, 5) has right 6 and bottom 8, so columns
    // 2 to 5 are inside.
    constexpr Rect(int32_t x, int32_t y, int32_t w, int32_t h) : left(x), top(y), right(x + w), bottom(y + h) {}
    static constexpr Rect fromEdges(int32_t l, int32_t t, int32_t r, int32_t b)
    {
        Rect rc;
        rc.left = l;
        rc.top = t;
        rc.right = r;
        rc.bottom = b;
        return rc;
    }

    constexpr int32_t x() const { return left; }
    constexpr int32_t y() const { return top; }
    constexpr int32_t width() const { return right - left; }
    constexpr int32_t height() const { return bottom - top; }
    // Zero or negative width or height is empty.
    constexpr bool empty() const { return left >= right || top >= bottom; }
    constexpr bool operator==(const Rect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const Rect& o) const { return !(*this == o); }
};

// The common part of two rectangles; an empty rectangle when they do not meet.
constexpr Rect intersectRects(const Rect& a, const Rect& b)
{
    // Largest near edges and smallest far edges: (0, 0, 10, 10) and (5, 5, 10, 10) meet in edges
    // 5, 5, 10, 10. Disjoint inputs give a default Rect rather than crossed edges.
    const Rect r = Rect::fromEdges(a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                                   a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom);
    return r.empty() ? Rect() : r;
}

// The smallest rectangle holding both; an empty one does not count.
constexpr Rect uniteRects(const Rect& a, const Rect& b)
{
    // Empty inputs are skipped; when both are empty the default Rect comes back instead of either
    // one.
    if (a.empty()) return b.empty() ? Rect() : b;
    if (b.empty()) return a;
    // Smallest near edges and largest far edges: (0, 0, 2, 2) and (5, 5, 1, 1) give edges 0, 0, 6,
    // 6.
    return Rect::fromEdges(a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                           a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom);
}

} // namespace brix
