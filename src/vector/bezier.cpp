/*
 * Measures and splits cubic Bézier curves. CurveMeasure builds, once per curve, a table of
 * parameter values and the arc length up to each by adaptive Gauss-Legendre quadrature of the
 * curve's speed, and tAtLength searches that table and then refines with Newton steps. The Bezier
 * methods build a CurveMeasure where they need lengths and split by de Casteljau's construction.
 */
#include "vector/bezier.h"

#include <algorithm>
#include <cmath>

namespace brix {

namespace {

// Eight-point Gauss-Legendre nodes and weights on -1 ... 1.
constexpr double kNodes[4] = {0.1834346424956498, 0.5255324099163290, 0.7966664774136267, 0.9602898564975363};
constexpr double kWeights[4] = {0.3626837833783620, 0.3137066458778873, 0.2223810344533745, 0.1012285362903763};

bool allFinite(const Bezier& b)
{
    return std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2) &&
           std::isfinite(b.x3) && std::isfinite(b.y3) && std::isfinite(b.x4) && std::isfinite(b.y4);
}

// Length of the control polygon: what a curve with non-finite points
// measures (infinite, or NaN when a coordinate is NaN).
double polygonLength(const Bezier& b)
{
    return double(distance(b.pt1(), b.pt2())) + distance(b.pt2(), b.pt3()) + distance(b.pt3(), b.pt4());
}

} // namespace

float distance(PointF from, PointF to) { return float(std::hypot(double(to.x) - from.x, double(to.y) - from.y)); }

CurveMeasure::CurveMeasure(const Bezier& curve) : mCurve(curve)
{
    mParams[0] = 0;
    mLengths[0] = 0;
    // With a non-finite point the quadrature means nothing, so the curve is one piece from 0 to 1
    // with its control polygon's length.
    if (!allFinite(curve)) {
        mCount = 1;
        mParams[1] = 1;
        mLengths[1] = polygonLength(curve);
        return;
    }
    // Entry 0 is the curve's start; measure appends one entry per accepted piece, in increasing
    // parameter.
    measure(0, 1, integrate(0, 1), 0);
}

double CurveMeasure::speed(double t) const
{
    const Bezier& b = mCurve;
    const double mt = 1 - t;
    const double k1 = mt * mt, k2 = 2 * mt * t, k3 = t * t;
    const double dx = k1 * (double(b.x2) - b.x1) + k2 * (double(b.x3) - b.x2) + k3 * (double(b.x4) - b.x3);
    const double dy = k1 * (double(b.y2) - b.y1) + k2 * (double(b.y3) - b.y2) + k3 * (double(b.y4) - b.y3);
    // The derivative is 3 times the quadratic Bézier on the control points' differences; this is
    // its magnitude.
    return 3 * std::sqrt(dx * dx + dy * dy);
}

double CurveMeasure::integrate(double a, double b) const
{
    const double half = (b - a) * 0.5, mid = (a + b) * 0.5;
    double sum = 0;
    // Each node is used at mid − half·x and mid + half·x, mapping −1…1 onto a…b; the weights of
    // one side sum to 1, so a constant speed v gives v·(b − a).
    for (int i = 0; i < 4; ++i) sum += kWeights[i] * (speed(mid - half * kNodes[i]) + speed(mid + half * kNodes[i]));
    return sum * half;
}

void CurveMeasure::measure(double a, double b, double whole, int depth)
{
    const double mid = (a + b) * 0.5;
    const double left = integrate(a, mid), right = integrate(mid, b);
    // The halves are far more accurate than the whole; their disagreement
    // bounds the error of the whole. Float coordinates carry about seven
    // digits, so very long curves are measured relative to their size.
    const double tolerance = std::max(1e-5, (left + right) * 1e-9);
    // A piece is accepted, with its end and running length appended, when the halves agree with
    // the whole or the depth limit is reached; otherwise the left half is measured before the
    // right, which keeps the table in order. A curve 1e6 long gets tolerance 1e-3.
    if (depth >= kMaxDepth || !(std::fabs(left + right - whole) > tolerance)) {
        const double start = mLengths[mCount];
        ++mCount;
        mParams[mCount] = b;
        mLengths[mCount] = start + left + right;
        return;
    }
    measure(a, mid, left, depth + 1);
    measure(mid, b, right, depth + 1);
}

float CurveMeasure::tAtLength(double l) const
{
    const double total = length();
    if (!(l > 0)) return 0;
    if (!(l < total)) return 1;
    int i = 1;
    while (i < mCount && mLengths[i] < l) ++i;
    double lo = mParams[i - 1], hi = mParams[i];
    const double base = mLengths[i - 1], span = mLengths[i] - base;
    // Newton steps on the arc length within the piece, kept inside a
    // shrinking bracket (bisection where a step would leave it).
    double t = span > 0 ? lo + (hi - lo) * (l - base) / span : lo;
    for (int step = 0; step < 40; ++step) {
        // Length from the piece's start to t, less the wanted length: positive means t lies past
        // the target.
        const double error = base + integrate(mParams[i - 1], t) - l;
        if (std::fabs(error) < 1e-6 * std::max(1.0, total * 1e-3)) break;
        if (error > 0) hi = t;
        else lo = t;
        const double v = speed(t);
        double next = v > 0 ? t - error / v : (lo + hi) * 0.5;
        if (!(next > lo && next < hi)) next = (lo + hi) * 0.5;
        if (next == t) break;
        t = next;
    }
    return float(t);
}

PointF CurveMeasure::directionAt(float t) const
{
    PointF d = mCurve.derivative(t);
    // Where the derivative vanishes, as when a control point meets its end point, the chord gives
    // the direction; (1, 0) is returned when that too is zero or not finite.
    if (d.x == 0 && d.y == 0) d = PointF(mCurve.x4 - mCurve.x1, mCurve.y4 - mCurve.y1);
    const double len = std::hypot(double(d.x), double(d.y));
    if (!(len > 0) || !std::isfinite(len)) return PointF(1, 0);
    return PointF(float(d.x / len), float(d.y / len));
}

PointF Bezier::pointAt(float t) const
{
    Bezier left, right;
    splitAt(t, &left, &right);
    return left.pt4();
}

float Bezier::length() const { return float(CurveMeasure(*this).length()); }

namespace {

// Whether length l reaches the end of a curve of length total.
inline bool reachesEnd(float l, float total) { return l > total || std::fabs(l - total) < 1e-6f; }

} // namespace

float CurveMeasure::tAtLength(float l, float total) const { return reachesEnd(l, total) ? 1.0f : tAtLength(double(l)); }

float Bezier::tAtLength(float l, float total) const
{
    // At the end nothing need be measured.
    return reachesEnd(l, total) ? 1.0f : CurveMeasure(*this).tAtLength(double(l));
}

void Bezier::splitAt(float t, Bezier* left, Bezier* right) const
{
    const float ax = x1 + t * (x2 - x1), ay = y1 + t * (y2 - y1);
    const float bx = x2 + t * (x3 - x2), by = y2 + t * (y3 - y2);
    const float cx = x3 + t * (x4 - x3), cy = y3 + t * (y4 - y3);
    const float dx = ax + t * (bx - ax), dy = ay + t * (by - ay);
    const float ex = bx + t * (cx - bx), ey = by + t * (cy - by);
    // q is the point at t; a to e are the intermediate de Casteljau points, which become the
    // halves' control points.
    const float qx = dx + t * (ex - dx), qy = dy + t * (ey - dy);
    *left = {x1, y1, ax, ay, dx, dy, qx, qy};
    *right = {qx, qy, ex, ey, cx, cy, x4, y4};
}

void Bezier::splitAtLength(float l, Bezier* left, Bezier* right) const
{
    const CurveMeasure measure(*this);
    const double total = measure.length();
    splitAt(l > total || std::fabs(l - total) < 1e-6 ? 1.0f : measure.tAtLength(l), left, right);
}

Bezier Bezier::onInterval(float t0, float t1) const
{
    if (t0 == 0.0f && t1 == 1.0f) return *this;
    Bezier left, right, part, rest;
    splitAt(t0, &left, &right);
    // The right half is parametrised afresh from 0 to 1, so t1 maps to (t1 − t0)/(1 − t0): t0 =
    // 0.25 and t1 = 0.75 split it at 2/3.
    right.splitAt((t1 - t0) / (1.0f - t0), &part, &rest);
    return part;
}

PointF Bezier::derivative(float t) const
{
    const float mt = 1.0f - t;
    // Power form of the derivative: the weights are −(1−t)², (1−t)(1−3t), t(2−3t) and t², all
    // times 3.
    const float k1 = -(mt * mt);
    const float k2 = 3 * t * t - 4 * t + 1;
    const float k3 = 2 * t - 3 * t * t;
    const float k4 = t * t;
    return {3 * (k1 * x1 + k2 * x2 + k3 * x3 + k4 * x4), 3 * (k1 * y1 + k2 * y2 + k3 * y3 + k4 * y4)};
}

float Bezier::angleAt(float t) const
{
    // Out-of-range t gives 0; the angle is in degrees, within atan2's range.
    if (t < 0 || t > 1) return 0;
    const PointF d = derivative(t);
    return std::atan2(d.y, d.x) * 180.0f / 3.141592f;
}

} // namespace brix
