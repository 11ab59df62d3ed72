// One cubic Bezier segment: measured arc length, the inverse (parameter at a
// length), splitting and sub-curves.
#pragma once

#include "vector/geometry.h"

namespace brix {

// Euclidean distance between two points (computed in double).
float distance(PointF from, PointF to);

struct Bezier {
    float x1 = 0, y1 = 0; // start
    float x2 = 0, y2 = 0; // first control
    float x3 = 0, y3 = 0; // second control
    float x4 = 0, y4 = 0; // end

    static Bezier fromPoints(PointF p1, PointF p2, PointF p3, PointF p4)
    {
        return {p1.x, p1.y, p2.x, p2.y, p3.x, p3.y, p4.x, p4.y};
    }

    PointF pt1() const { return {x1, y1}; }
    PointF pt2() const { return {x2, y2}; }
    PointF pt3() const { return {x3, y3}; }
    PointF pt4() const { return {x4, y4}; }

    PointF pointAt(float t) const;
    // Arc length (see CurveMeasure).
    float length() const;
    // Parameter at which the length from the start reaches l; total is this
    // curve's length (l at or beyond it gives 1).
    float tAtLength(float l, float total) const;
    void splitAt(float t, Bezier* left, Bezier* right) const;
    void splitAtLength(float l, Bezier* left, Bezier* right) const;
    Bezier onInterval(float t0, float t1) const;
    PointF derivative(float t) const;
    // Direction of the derivative in degrees; 0 outside 0 ... 1.
    float angleAt(float t) const;

    bool operator==(const Bezier& o) const
    {
        return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2 && x3 == o.x3 && y3 == o.y3 && x4 == o.x4 &&
               y4 == o.y4;
    }
};

// The arc length of one curve, measured once and kept for repeated
// look-ups (a dasher asks for many parameters along the same curve). The
// curve is cut into pieces until Gauss-Legendre quadrature of the speed
// agrees between a piece and its halves to well below a thousandth of a
// pixel; the number of pieces is bounded, so huge or hostile curves cost the
// same as ordinary ones.
class CurveMeasure {
public:
    explicit CurveMeasure(const Bezier& curve);

    // NaN or infinite when a coordinate is.
    double length() const { return mLengths[mCount]; }
    // Parameter in 0 ... 1 at which the length from the start reaches l.
    float tAtLength(double l) const;
    // The same, and 1 at or past `total`, the length the caller holds for
    // the curve (which may differ from length() by rounding).
    float tAtLength(float l, float total) const;
    // Unit direction of travel at t (the chord, or +x, where the speed
    // vanishes).
    PointF directionAt(float t) const;

    static constexpr int kMaxDepth = 8;

private:
    double speed(double t) const;
    double integrate(double a, double b) const;
    void measure(double a, double b, double whole, int depth);

    Bezier mCurve;
    int mCount = 0; // pieces
    double mParams[(1 << kMaxDepth) + 1];
    double mLengths[(1 << kMaxDepth) + 1]; // length from 0 to each piece end
};

} // namespace brix
