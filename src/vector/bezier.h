// One cubic Bezier segment: arc length by subdivision with a square-root-free
// distance estimate, the inverse (parameter at a length), splitting and
// sub-curves.
#pragma once

#include "vector/geometry.h"

namespace brix {

// The straight-line distance estimate used for every length in the vector
// geometry: a + 0.375 b with a the larger and b the smaller of |dx| and |dy|.
float approxDistance(float dx, float dy);
inline float approxDistance(PointF from, PointF to) { return approxDistance(to.x - from.x, to.y - from.y); }

struct Bezier {
    float x1 = 0, y1 = 0;  // start
    float x2 = 0, y2 = 0;  // first control
    float x3 = 0, y3 = 0;  // second control
    float x4 = 0, y4 = 0;  // end

    static Bezier fromPoints(PointF p1, PointF p2, PointF p3, PointF p4)
    {
        return {p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y};
    }

    PointF pt1() const { return {x1, y1}; }
    PointF pt2() const { return {x2, y2}; }
    PointF pt3() const { return {x3, y3}; }
    PointF pt4() const { return {x4, y4}; }

    PointF pointAt(float t) const;
    // Approximate arc length: subdivides until the control polygon is within
    // 0.01 of the chord (at most 16 halvings deep).
    float length() const;
    // Parameter at which the length from the start reaches l; total is this
    // curve's length.
    float tAtLength(float l, float total) const;
    void splitAt(float t, Bezier* left, Bezier* right) const;
    void splitAtLength(float l, Bezier* left, Bezier* right) const;
    Bezier onInterval(float t0, float t1) const;
    PointF derivative(float t) const;
    // Direction of the derivative in degrees; 0 outside 0 ... 1.
    float angleAt(float t) const;

    bool operator==(const Bezier& o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && x3 == o.x3 && y3 == o.y3 &&
               x4 == o.x4 && y4 == o.y4;
    }
};

} // namespace brix
