// Conversions from untrusted floating-point values to integers.
//
// Converting a double that is out of range for the target type is undefined
// behaviour in C++, and documents come from strangers: every number that comes
// from a document and becomes an integer goes through these helpers.
#pragma once

#include <cstdint>
#include <limits>

namespace brix {

// Truncates towards zero like a cast; NaN gives 0, values beyond the target
// range give its minimum or maximum.
template <typename Int>
constexpr Int saturateCast(double v)
{
    static_assert(std::numeric_limits<Int>::is_integer, "integer target");
    if (!(v == v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    // max() + 1 is a power of two and therefore exact as a double.
    // NOLINTNEXTLINE(bugprone-integer-division): halving max() is exact here
    constexpr double hiExclusive = static_cast<double>(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (v <= lo) return std::numeric_limits<Int>::min();
    if (v >= hiExclusive) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}

inline int32_t toInt32(double v) { return saturateCast<int32_t>(v); }
inline int64_t toInt64(double v) { return saturateCast<int64_t>(v); }
inline uint32_t toUint32(double v) { return saturateCast<uint32_t>(v); }

// Clamps a 64-bit value into the 32-bit signed range.
constexpr int32_t clampToInt32(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v));
}

} // namespace brix
