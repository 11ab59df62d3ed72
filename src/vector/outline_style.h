// How an outline is filled and stroked: the fill rule, and the caps and joins
// of a stroke. The rasteriser and the stroker take them, and so does path
// offsetting, which grows an outline with the same kinds of corners.
#pragma once

#include <cstdint>

namespace brix {

enum class FillRule : uint8_t { EvenOdd = 0, Winding = 1 };
enum class CapStyle : uint8_t { Flat = 0, Square = 1, Round = 2 };
enum class JoinStyle : uint8_t { Miter = 0, Bevel = 1, Round = 2 };

} // namespace brix
