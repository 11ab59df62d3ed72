#include "vector/bezier.h"

#include <algorithm>
#include <cmath>

namespace brix {

namespace {

// Deep enough for any curve a few thousand pixels across to reach the 0.01
// flatness; only absurd coordinates hit it.
constexpr int kMaxLengthDepth = 16;
constexpr int kMaxLengthSteps = 100500;

void halve(const Bezier& b, Bezier* left, Bezier* right)
{
    const float m12x = (b.x1 + b.x2) * 0.5f, m12y = (b.y1 + b.y2) * 0.5f;
    const float m23x = (b.x2 + b.x3) * 0.5f, m23y = (b.y2 + b.y3) * 0.5f;
    const float m34x = (b.x3 + b.x4) * 0.5f, m34y = (b.y3 + b.y4) * 0.5f;
    const float m123x = (m12x + m23x) * 0.5f, m123y = (m12y + m23y) * 0.5f;
    const float m234x = (m23x + m34x) * 0.5f, m234y = (m23y + m34y) * 0.5f;
    const float midx = (m123x + m234x) * 0.5f, midy = (m123y + m234y) * 0.5f;
    *left = {b.x1, b.y1, m12x, m12y, m123x, m123y, midx, midy};
    *right = {midx, midy, m234x, m234y, m34x, m34y, b.x4, b.y4};
}

float lengthAtDepth(const Bezier& b, int depth)
{
    const float len = approxDistance(b.x2 - b.x1, b.y2 - b.y1) + approxDistance(b.x3 - b.x2, b.y3 - b.y2) +
                      approxDistance(b.x4 - b.x3, b.y4 - b.y3);
    const float chord = approxDistance(b.x4 - b.x1, b.y4 - b.y1);
    const float excess = len - chord;
    // A non-finite excess (infinite or NaN control points) keeps the polygon
    // estimate instead of subdividing forever. Past 10000 px float rounding
    // alone exceeds the 0.01 flatness, so the tolerance grows with the length
    // there; shorter curves are measured to 0.01 exactly.
    const double tolerance = std::max(0.01, double(len) * 1e-6);
    if (double(excess) > tolerance && std::isfinite(excess) && depth < kMaxLengthDepth) {
        Bezier left, right;
        halve(b, &left, &right);
        return lengthAtDepth(left, depth + 1) + lengthAtDepth(right, depth + 1);
    }
    return len;
}

} // namespace

float approxDistance(float dx, float dy)
{
    const float a = std::fabs(dx), b = std::fabs(dy);
    return a > b ? a + 0.375f * b : b + 0.375f * a;
}

PointF Bezier::pointAt(float t) const
{
    Bezier left, right;
    splitAt(t, &left, &right);
    return left.pt4();
}

float Bezier::length() const { return lengthAtDepth(*this, 0); }

float Bezier::tAtLength(float l, float total) const
{
    if (l > total || std::fabs(l - total) < 1e-6f) return 1.0f;
    float t = 0.5f, lastBigger = 1.0f;
    int lastBiggerStep = -1;
    for (int i = 0; i < kMaxLengthSteps; ++i) {
        Bezier left, right;
        splitAt(t, &left, &right);
        const float len = left.length();
        if (std::fabs(len - l) < 0.01f) return t;
        float nextT, nextBigger = lastBigger;
        if (len < l) {
            nextT = t + (lastBigger - t) * 0.5f;
        } else {
            // Back at the bound set at lastBiggerStep: the search returns to
            // the state it had then and repeats with this period until the
            // steps run out, so whole periods are skipped (same result).
            if (t == lastBigger && lastBiggerStep >= 0) {
                const int period = i - lastBiggerStep;
                i += (kMaxLengthSteps - 1 - i) / period * period;
            }
            lastBiggerStep = i;
            nextBigger = t;
            nextT = t - t * 0.5f;
        }
        // The step is a pure function of (t, lastBigger): once a step leaves
        // both unchanged every further step would too, and the result is t.
        if (nextT == t && nextBigger == lastBigger) return t;
        t = nextT;
        lastBigger = nextBigger;
    }
    return t;
}

void Bezier::splitAt(float t, Bezier* left, Bezier* right) const
{
    const float ax = x1 + t * (x2 - x1), ay = y1 + t * (y2 - y1);
    const float bx = x2 + t * (x3 - x2), by = y2 + t * (y3 - y2);
    const float cx = x3 + t * (x4 - x3), cy = y3 + t * (y4 - y3);
    const float dx = ax + t * (bx - ax), dy = ay + t * (by - ay);
    const float ex = bx + t * (cx - bx), ey = by + t * (cy - by);
    const float qx = dx + t * (ex - dx), qy = dy + t * (ey - dy);
    *left = {x1, y1, ax, ay, dx, dy, qx, qy};
    *right = {qx, qy, ex, ey, cx, cy, x4, y4};
}

void Bezier::splitAtLength(float l, Bezier* left, Bezier* right) const
{
    splitAt(tAtLength(l, length()), left, right);
}

Bezier Bezier::onInterval(float t0, float t1) const
{
    if (t0 == 0.0f && t1 == 1.0f) return *this;
    Bezier left, right, part, rest;
    splitAt(t0, &left, &right);
    right.splitAt((t1 - t0) / (1.0f - t0), &part, &rest);
    return part;
}

PointF Bezier::derivative(float t) const
{
    const float mt = 1.0f - t;
    const float k1 = -(mt * mt);
    const float k2 = 3 * t * t - 4 * t + 1;
    const float k3 = 2 * t - 3 * t * t;
    const float k4 = t * t;
    return {3 * (k1 * x1 + k2 * x2 + k3 * x3 + k4 * x4), 3 * (k1 * y1 + k2 * y2 + k3 * y3 + k4 * y4)};
}

float Bezier::angleAt(float t) const
{
    if (t < 0 || t > 1) return 0;
    const PointF d = derivative(t);
    return std::atan2(d.y, d.x) * 180.0f / 3.141592f;
}

} // namespace brix
