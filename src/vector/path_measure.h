// Cuts a path down to the part between two fractions of its length, with the
// dasher and a four-entry pattern, so that trimming follows the same arc
// lengths and the same per-contour restart as dashing.
#pragma once

#include "vector/path.h"

namespace brix {

class PathMeasure {
public:
    // Fractions of the length, clamped to 0 ... 1; end may be below start,
    // and the cut then wraps around the contour's start.
    float start = 0;
    float end = 1;

    // The cut piece, the input itself (nothing cut) or the empty path.
    Path trim(const Path& input);

private:
    Path mResult; // storage reused from call to call
};

} // namespace brix
