// Trigonometry for the stroker: 16.16 fixed-point factors, angles in 16.16
// degrees on a grid of 1/2048 degree, rotation and polarisation of integer
// vectors. Computed in floating point and rounded half away from zero, so a
// direction turned by a half turn gives exactly the negated vector.
#pragma once

#include <cstdint>

namespace brix {
namespace fixed {

using Fixed = int32_t; // 16.16, 0x10000 = 1.0
using Angle = int32_t; // degrees in 16.16

constexpr Angle AnglePi = 0xB40000;
constexpr Angle AnglePi2 = 0x5A0000;
constexpr Angle AnglePi4 = 0x2D0000;
constexpr Angle Angle2Pi = 0x1680000;

struct Vector {
    int32_t x = 0, y = 0;
    constexpr bool operator==(Vector o) const { return x == o.x && y == o.y; }
    constexpr bool operator!=(Vector o) const { return !(*this == o); }
};

// Results that do not fit 32 bits saturate.
Fixed mulFix(int32_t a, int32_t b);              // a * b / 0x10000, rounded half away from zero
int32_t mulDiv(int32_t a, int32_t b, int32_t c); // a * b / c, rounded; c = 0 gives +-0x7FFFFFFF
Fixed divFix(int32_t a, int32_t b);              // a * 0x10000 / b, rounded; b = 0 gives +-0x7FFFFFFF
Angle angleDiff(Angle a1, Angle a2);             // a2 - a1 folded into (-180, 180]
Fixed cos(Angle a);
Fixed sin(Angle a);
Fixed tan(Angle a);
Vector unit(Angle a);                // (cos a, sin a) in 16.16
Angle atan2(int32_t dx, int32_t dy); // 0 for (0, 0)
int32_t length(Vector v);
Vector rotate(Vector v, Angle a);
Vector fromPolar(int32_t length, Angle a);
// Whether the angles of a and b on the grid (as atan2 gives them) lie at
// most a quarter turn apart.
bool withinQuarterTurn(Vector a, Vector b);

// Floating-point companions for callers that go on computing with a
// direction instead of turning it into points at once.
struct Direction {
    double x = 1, y = 0; // unit length
};
Direction direction(Angle a);        // (cos a, sin a)
Angle angleOf(double dx, double dy); // atan2 on the angle grid; 0 for (0, 0)
int32_t nearest(double v);           // rounded half away from zero, saturated

} // namespace fixed
} // namespace brix
