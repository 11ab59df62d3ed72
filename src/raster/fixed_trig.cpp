#include "raster/fixed_trig.h"

#include <cmath>

#include "base/saturate.h"

namespace brix {
namespace fixed {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Radians per 16.16 degree.
constexpr double kRadiansPerUnit = kPi / (180.0 * 65536.0);

uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(-v) : uint64_t(v); }

// Cosine and sine of an angle. Whole quarter turns are taken off in integers
// first: multiples of 90 degrees come out exact, and turning by a further
// half turn exactly negates both factors.
struct CosSin {
    double c, s;
};

CosSin cosSin(Angle a)
{
    int64_t t = int64_t(a) % Angle2Pi;
    int quarter = 0;
    if (t < 0) t += Angle2Pi;
    // t in [0, 360): bring it into [-45, 45] and count the quarters taken.
    quarter = int((t + AnglePi4) / AnglePi2);
    t -= int64_t(quarter) * AnglePi2;
    const double r = double(t) * kRadiansPerUnit;
    const double c = std::cos(r), s = std::sin(r);
    switch (quarter & 3) {
    case 0: return CosSin{c, s};
    case 1: return CosSin{-s, c};
    case 2: return CosSin{-c, -s};
    default: return CosSin{s, -c};
    }
}

} // namespace

int32_t nearest(double v) { return toInt32(v + (v < 0 ? -0.5 : 0.5)); }

Fixed mulFix(int32_t a, int32_t b)
{
    const bool negative = (a < 0) != (b < 0);
    const uint64_t r = (magnitude(a) * magnitude(b) + 0x8000) >> 16;
    return clampToInt32(negative ? -int64_t(r) : int64_t(r));
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c)
{
    const bool negative = ((a < 0) != (b < 0)) != (c < 0);
    if (c == 0) return negative ? -0x7FFFFFFF : 0x7FFFFFFF;
    const uint64_t ac = magnitude(c);
    const uint64_t r = (magnitude(a) * magnitude(b) + ac / 2) / ac;
    return clampToInt32(negative ? -int64_t(r) : int64_t(r));
}

Fixed divFix(int32_t a, int32_t b)
{
    const bool negative = (a < 0) != (b < 0);
    if (b == 0) return a >= 0 ? 0x7FFFFFFF : -0x7FFFFFFF;
    const uint64_t ab = magnitude(b);
    const uint64_t r = ((magnitude(a) << 16) + ab / 2) / ab;
    return clampToInt32(negative ? -int64_t(r) : int64_t(r));
}

Angle angleDiff(Angle a1, Angle a2)
{
    // 64 bits and a remainder instead of repeated steps: angles far outside
    // one turn neither overflow nor loop long.
    int64_t d = (int64_t(a2) - a1) % Angle2Pi;
    if (d <= -AnglePi) d += Angle2Pi;
    else if (d > AnglePi) d -= Angle2Pi;
    return Angle(d);
}

Fixed cos(Angle a) { return nearest(cosSin(a).c * 65536.0); }

Fixed sin(Angle a) { return nearest(cosSin(a).s * 65536.0); }

Fixed tan(Angle a)
{
    const CosSin v = cosSin(a);
    if (v.c == 0) return v.s >= 0 ? 0x7FFFFFFF : -0x7FFFFFFF;
    return nearest(v.s / v.c * 65536.0);
}

Vector unit(Angle a)
{
    const CosSin v = cosSin(a);
    return Vector{nearest(v.c * 65536.0), nearest(v.s * 65536.0)};
}

Direction direction(Angle a)
{
    const CosSin v = cosSin(a);
    return Direction{v.c, v.s};
}

Angle atan2(int32_t dx, int32_t dy) { return angleOf(dx, dy); }

Angle angleOf(double dx, double dy)
{
    if (!(dx == dx) || !(dy == dy)) return 0;
    if (dy == 0) return dx >= 0 ? 0 : -AnglePi;
    const double units = std::atan2(dy, dx) / kRadiansPerUnit;
    // Angles are kept on a grid of 1/2048 degree: directions that differ by
    // less than that count as one and make no corner.
    const int64_t theta = int64_t(units + (units < 0 ? -0.5 : 0.5));
    return Angle(theta >= 0 ? ((theta + 16) & ~int64_t(31)) : -((-theta + 16) & ~int64_t(31)));
}

bool withinQuarterTurn(Vector a, Vector b)
{
    // Directions whose cosine is above 1/1000 lie more than 3700 units
    // inside a quarter turn of each other; putting each on the grid moves
    // their difference by less than 40, so their angles need not be taken.
    const double dot = double(a.x) * b.x + double(a.y) * b.y;
    const double aa = double(a.x) * a.x + double(a.y) * a.y, bb = double(b.x) * b.x + double(b.y) * b.y;
    if (dot > 0 && dot * dot > 1e-6 * aa * bb) return true;
    const Angle d = angleDiff(atan2(a.x, a.y), atan2(b.x, b.y));
    return d >= -AnglePi2 && d <= AnglePi2;
}

int32_t length(Vector v)
{
    if (v.x == 0) return clampToInt32(int64_t(magnitude(v.y)));
    if (v.y == 0) return clampToInt32(int64_t(magnitude(v.x)));
    const double x = v.x, y = v.y;
    return nearest(std::sqrt(x * x + y * y));
}

Vector rotate(Vector v, Angle a)
{
    if (a == 0 || (v.x == 0 && v.y == 0)) return v;
    const CosSin r = cosSin(a);
    const double x = v.x, y = v.y;
    return Vector{nearest(x * r.c - y * r.s), nearest(x * r.s + y * r.c)};
}

Vector fromPolar(int32_t len, Angle a)
{
    if (a == 0 || len == 0) return Vector{len, 0};
    const CosSin r = cosSin(a);
    return Vector{nearest(len * r.c), nearest(len * r.s)};
}

} // namespace fixed
} // namespace brix
