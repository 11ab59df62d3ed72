// Outline modifiers that move the points of every contour: pucker/bloat and
// zig-zag. Both work in the outline's own coordinates.
#pragma once

#include <cstddef>

#include "vector/path.h"

namespace brix {

// Points a zig-zag may produce for one outline (within what the rasteriser
// takes); ridges are reduced to fit.
constexpr size_t kMaxZigZagPoints = 30000;

// amount in percent: positive pulls every vertex towards its contour's
// centre (the mean of its vertices; 100 reaches it) and pushes the tangents
// out, negative the reverse.
Path puckerBloat(const Path& path, float amount);

// Splits every segment into ridges + 1 equal pieces and moves the points in
// turn `size` inwards and outwards along the outline's normal, starting
// inwards at the first vertex; smooth points get tangents along the outline.
Path zigZag(const Path& path, float ridges, float size, bool smooth);

} // namespace brix
