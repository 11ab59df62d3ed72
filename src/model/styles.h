// How outlines are filled and stroked: shared by the model, the render tree
// and the rasteriser.
#pragma once

#include <cstdint>

namespace brix {

enum class FillRule : uint8_t { EvenOdd = 0, Winding = 1 };
enum class CapStyle : uint8_t { Flat = 0, Square = 1, Round = 2 };
enum class JoinStyle : uint8_t { Miter = 0, Bevel = 1, Round = 2 };

// Document codes: "r" 2 is even-odd, anything else winding; "lc" 1 flat,
// 2 round, anything else square; "lj" 1 miter, 2 round, anything else bevel.
constexpr FillRule fillRuleFromCode(int32_t code) { return code == 2 ? FillRule::EvenOdd : FillRule::Winding; }
constexpr CapStyle capStyleFromCode(int32_t code)
{
    return code == 1 ? CapStyle::Flat : code == 2 ? CapStyle::Round : CapStyle::Square;
}
constexpr JoinStyle joinStyleFromCode(int32_t code)
{
    return code == 1 ? JoinStyle::Miter : code == 2 ? JoinStyle::Round : JoinStyle::Bevel;
}

} // namespace brix
