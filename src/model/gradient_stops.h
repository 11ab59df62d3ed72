// The colour stops of a gradient at a frame.
#pragma once

#include <cstdint>

#include "model/list.h"
#include "paint/gradient.h"

namespace brix {

struct GradientModel;

// The opacity at position x from (position, opacity) pairs: interpolated
// within the first pair whose position is at or after x; the last pair's
// opacity past it (and everywhere with a single pair); 0 without pairs.
float opacityAt(float x, const float* pairs, uint32_t count);

// Refills the stop list from the gradient's values at a frame: colour stops
// with their alpha from the opacity stops (components clamped to 0..1). The
// list is left as it was when the gradient has no values at that frame. A
// gradient without colour stops gives one opaque white stop.
void stopsAt(const GradientModel& gradient, int32_t frame, List<GradientStop>& stops);

} // namespace brix
