// Rounded corners for any path: every corner between two straight segments
// becomes a curve of the given radius.
#pragma once

#include "vector/path.h"

namespace brix {

// Writes `in` to `out` with each corner where two straight segments meet
// (lines, or cubics whose control points lie on their ends) replaced by a
// quarter-circle-like cubic. The cut along each side is the radius, but at
// most half of either side, so neighbouring corners never overlap. Curved
// segments and the ends of open contours are kept as they are. A radius that
// is not positive and finite copies the path.
void roundCorners(const Path& in, float radius, Path& out);

} // namespace brix
