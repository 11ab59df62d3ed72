// Boolean operations and offsetting on outlines, done on their flattened
// polygons by a polygon clipping library. Work is done in the coordinates of
// each outline's matrix (device pixels, so that the flattening tolerance is a
// fraction of a pixel) and comes back as straight-line contours.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vector/matrix.h"
#include "vector/outline_style.h"
#include "vector/path.h"

namespace brix {

// Vertices of flattened input one operation accepts: beyond it the operation
// refuses (the outlines stay as they were) rather than spend unbounded time.
constexpr size_t kMaxBooleanVertices = size_t(1) << 17;

struct MatrixPath {
    const Path* path;
    const Matrix* matrix;
};

// How outlines are folded together: Collect keeps every outline as it is;
// the others are set operations on the filled areas.
enum class PathCombine : uint8_t { Collect, Union, Difference, Intersection, Xor };

// Folds the outlines left to right with `op` (the first is the starting
// shape), each outline filled by the non-zero
// rule. The result is in device coordinates. False when the input is over
// the vertex budget.
bool combinePaths(const MatrixPath* inputs, size_t count, PathCombine op, Path& result);

// Grows the filled area of `input` by `amount` device pixels (shrinks it
// when negative) with the given corners; the result is in device
// coordinates. False when over the vertex budget.
bool offsetPath(const MatrixPath& input, float amount, JoinStyle join, float miterLimit, Path& result);

} // namespace brix
