// The colour stops of a gradient at a frame.
#pragma once

#include <cstdint>

#include "base/list.h"
#include "model/animated_value.h"
#include "paint/gradient.h"

namespace brix {

struct GradientModel;

// Refills the stop list from the gradient's values at a frame: colour stops
// with the opacity at their position, and stops where the opacity bends
// between them with the colour there (components clamped to 0..1). The
// list is left as it was when the gradient has no values at that frame. A
// gradient without colour stops gives one opaque white stop.
void stopsAt(const GradientModel& gradient, FrameTime frame, List<GradientStop>& stops);

} // namespace brix
