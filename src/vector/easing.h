// A cubic Bezier timing curve from (0, 0) to (1, 1): maps linear progress
// through a keyframe interval to eased progress. Solved for the parameter
// whose x is the input with an 11-entry sample table, then Newton steps or
// bisection; immutable after init, with no destructor work (arena-placed
// without a footer).
#pragma once

namespace brix {

class EasingCurve {
public:
    EasingCurve() = default;
    EasingCurve(float cx1, float cy1, float cx2, float cy2) { init(cx1, cy1, cx2, cy2); }

    // Control point 1 is the keyframe's out tangent, control point 2 its in
    // tangent. The table is filled only for non-linear curves.
    void init(float cx1, float cy1, float cx2, float cy2);
    // Eased progress at x (inputs outside 0 ... 1 extrapolate).
    float value(float x) const;

    bool isLinear() const { return x1 == y1 && x2 == y2; }

    float x1 = 0, y1 = 0;
    float x2 = 0, y2 = 0;
    float samples[11] = {};

private:
    float parameterForX(float x) const;
};

// Many thousands live in a composition's arena; keep them compact.
static_assert(sizeof(EasingCurve) == 60, "four control values and eleven samples");

} // namespace brix
