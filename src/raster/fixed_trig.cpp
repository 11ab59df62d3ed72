#include "raster/fixed_trig.h"

#include "base/saturate.h"

namespace brix {
namespace fixed {

namespace {

// round(atan(2^-i) in degrees * 65536) for i = 1 ... 22.
constexpr int32_t kArctanTable[22] = {1740967, 919879, 466945, 234379, 117304, 58666, 29335, 14668, 7334, 3667, 1833,
                                      917,     458,    229,    115,    57,     29,    14,    7,     4,    2,    1};

// Start of the unit vector; the rotation's gain brings it to 2^24.
constexpr int64_t kUnitStart = 0xDBD95B;
// 2^32 / CORDIC gain.
constexpr uint64_t kGainScale = 0xDBD95B16ULL;

// Coordinates are carried in 64 bits: a normalised vector grows by the
// CORDIC gain and would leave the 32-bit range.
struct Wide {
    int64_t x, y;
};

uint64_t magnitude(int64_t v) { return v < 0 ? uint64_t(-v) : uint64_t(v); }

int32_t countLeadingZeros(uint32_t v) { return __builtin_clz(v); }

// Scales the vector so that its largest coordinate has its top bit at bit 29;
// returns the shift (positive: shifted left).
int32_t normalise(Wide& v)
{
    const uint32_t bits = uint32_t(magnitude(v.x)) | uint32_t(magnitude(v.y)) | 1u;
    const int32_t shift = countLeadingZeros(bits) - 2;
    if (shift > 0) {
        v.x = int64_t(uint64_t(v.x) << shift);
        v.y = int64_t(uint64_t(v.y) << shift);
    } else {
        v.x >>= -shift;
        v.y >>= -shift;
    }
    return shift;
}

int64_t downscale(int64_t v)
{
    const int64_t r = int64_t(((magnitude(v) * kGainScale) >> 32) + 1);
    return v < 0 ? -r : r;
}

int32_t denormalise(int64_t v, int32_t shift)
{
    if (shift > 0) return clampToInt32((v + (int64_t(1) << (shift - 1)) + (v < 0 ? -1 : 0)) >> shift);
    return clampToInt32(v * (int64_t(1) << -shift));
}

void pseudoRotate(Wide& v, Angle theta)
{
    int64_t x = v.x, y = v.y;
    int64_t t = theta;
    while (t < -AnglePi4) {
        const int64_t tmp = y;
        y = -x;
        x = tmp;
        t += AnglePi2;
    }
    while (t > AnglePi4) {
        const int64_t tmp = -y;
        y = x;
        x = tmp;
        t -= AnglePi2;
    }
    // The direction of each step is a sign mask rather than a branch: the
    // signs are unpredictable and a mispredicted step costs more than the
    // step itself.
    for (int i = 1; i <= 22; ++i) {
        const int64_t b = int64_t(1) << (i - 1);
        const int64_t dx = (y + b) >> i, dy = (x + b) >> i;
        const int64_t m = t >> 63; // all ones when t < 0
        x -= (dx ^ m) - m;
        y += (dy ^ m) - m;
        t -= (int64_t(kArctanTable[i - 1]) ^ m) - m;
    }
    v = Wide{x, y};
}

// Turns the vector onto the positive x axis; x becomes the (scaled) radius
// and the angle turned through is returned.
Angle polarise(Wide& v)
{
    int64_t x = v.x, y = v.y;
    int64_t theta;
    if (y > x) {
        if (y > -x) {
            theta = AnglePi2;
            const int64_t tmp = y;
            y = -x;
            x = tmp;
        } else {
            theta = y > 0 ? AnglePi : -AnglePi;
            x = -x;
            y = -y;
        }
    } else if (y < -x) {
        theta = -AnglePi2;
        const int64_t tmp = -y;
        y = x;
        x = tmp;
    } else {
        theta = 0;
    }
    for (int i = 1; i <= 22; ++i) {
        const int64_t b = int64_t(1) << (i - 1);
        const int64_t dx = (y + b) >> i, dy = (x + b) >> i;
        const int64_t m = -int64_t(y > 0); // all ones when y > 0
        x -= (dx ^ m) - m;
        y += (dy ^ m) - m;
        theta -= (int64_t(kArctanTable[i - 1]) ^ m) - m;
    }
    theta = theta >= 0 ? ((theta + 16) & ~int64_t(31)) : -((-theta + 16) & ~int64_t(31));
    v = Wide{x, y};
    return Angle(theta);
}

Wide rotatedUnit(Angle a)
{
    Wide v{kUnitStart, 0};
    pseudoRotate(v, a);
    return v;
}

} // namespace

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

Fixed cos(Angle a)
{
    const Wide v = rotatedUnit(a);
    return Fixed((v.x + 128) >> 8);
}

Fixed sin(Angle a) { return cos(Angle(int64_t(AnglePi2) - a)); }

Fixed tan(Angle a)
{
    const Wide v = rotatedUnit(a);
    return divFix(int32_t(v.y), int32_t(v.x));
}

Vector unit(Angle a)
{
    const Wide v = rotatedUnit(a);
    return Vector{int32_t((v.x + 128) >> 8), int32_t((v.y + 128) >> 8)};
}

Angle atan2(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0) return 0;
    Wide v{dx, dy};
    normalise(v);
    return polarise(v);
}

int32_t length(Vector v)
{
    if (v.x == 0) return clampToInt32(int64_t(magnitude(v.y)));
    if (v.y == 0) return clampToInt32(int64_t(magnitude(v.x)));
    Wide w{v.x, v.y};
    const int32_t shift = normalise(w);
    polarise(w);
    const int64_t r = downscale(w.x);
    if (shift > 0) return clampToInt32((r + (int64_t(1) << (shift - 1))) >> shift);
    return clampToInt32(r * (int64_t(1) << -shift));
}

Vector rotate(Vector v, Angle a)
{
    if (a == 0 || (v.x == 0 && v.y == 0)) return v;
    Wide w{v.x, v.y};
    const int32_t shift = normalise(w);
    pseudoRotate(w, a);
    return Vector{denormalise(downscale(w.x), shift), denormalise(downscale(w.y), shift)};
}

Vector fromPolar(int32_t len, Angle a) { return rotate(Vector{len, 0}, a); }

} // namespace fixed
} // namespace brix
